// The interface language page: its form as a tree with its connections, the stored language
// shown on every init, the apply button shown only for a different choice, saving with its
// restart notice, what a saved language changes before the next start, and the English texts.
#include "FormWalk.h"
#include "SandboxTestMain.h"

#include "app/Application.h"
#include "app/Settings.h"
#include "chat/SystemDateDividerMessage.h"
#include "core/web/ServerError.h"
#include "ui/main/ChoiceOfLanguageWidget.h"
#include "ui/main/EmailForInviteDialog.h"
#include "ui/widgets/ModalHooks.h"

#include "ui_ChoiceOfLanguageWidget.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTranslator>

#include <memory>

namespace {

// A stored language; empty: none stored.
void storeLanguage(const QString &language)
{
    // An empty argument removes the key rather than storing an empty string, so the "none" rows
    // start with no setting at all. storedLanguage() then reads back an empty string.
    KorvainSettings::Settings *settings = KorvainSettings::Settings::instance();
    if (language.isEmpty())
        settings->remove(QStringLiteral("language"));
    else
        settings->setLanguage(language);
}

// Reads the raw value under the key, with no mapping to a supported language: a stored "German"
// comes back as "German", and a missing key as an empty string. That lets clicks() compare it
// directly with the row's stored column.
QString storedLanguage()
{
    return KorvainSettings::Settings::instance()->value(QStringLiteral("language")).toString();
}

// A shown page with its three buttons looked up by object name. The page has to be shown, because
// isVisible() is false for every child of a hidden window and the checks on the apply button would
// then prove nothing. The buttons belong to the page and die with it.
struct Page {
    Page()
    {
        page.show();
        rus = page.findChild<QRadioButton *>(QStringLiteral("rus"));
        en = page.findChild<QRadioButton *>(QStringLiteral("en"));
        save = page.findChild<QPushButton *>(QStringLiteral("save"));
    }
    // Maps a name from the data tables to its button. Any name other than "rus" gives the English
    // one, so a misspelt name in a row is not reported.
    QRadioButton *button(const QString &name) const
    {
        return name == QLatin1String("rus") ? rus : en;
    }

    ChoiceOfLanguageWidget page;
    QRadioButton *rus;
    QRadioButton *en;
    QPushButton *save;
};

// The message boxes the page opens, answered with Ok.
struct Notices {
    // The handler captures this, so the object must stay in place while dialogs can open, and only
    // one should exist at a time, since the destructor clears the handler. The tests declare it
    // before the Page, so it is destroyed after it.
    Notices()
    {
        ModalHooks::setDialogAnswerer([this](QDialog &dialog) {
            auto *box = qobject_cast<QMessageBox *>(&dialog);
            // One entry per dialog: title, text, icon number. A dialog that is not a message box
            // adds an empty list, so it still counts and cannot match an expected notice.
            shown << (box ? QStringList{box->windowTitle(), box->text(),
                                        QString::number(int(box->icon()))}
                          : QStringList{});
            return int(QMessageBox::Ok);
        });
    }
    ~Notices() { ModalHooks::setDialogAnswerer(nullptr); }
    QList<QStringList> shown;
};

// Texts made now: a history's date line, a server's error, the language an invitation offers
// first and the page's own button.
QStringList textsMadeNow()
{
    // Everything here is built anew on each call, so the result reflects the setting and
    // translators in force at that moment. The order of the four texts must match the lists in
    // aSavedLanguage_data().
    SystemDateDividerMessage divider(QDateTime(QDate(2026, 3, 5), QTime(14, 7)));
    const std::unique_ptr<QWidget> row(divider.createWidget());
    // The date label is expected as the second item of the row's layout. If another kind of widget
    // sits there, the cast gives null and the text stays empty, so the comparison fails instead of
    // crashing.
    auto *date = qobject_cast<QLabel *>(row->layout()->itemAt(1)->widget());
    ChoiceOfLanguageWidget page;
    EmailForInviteDialog invitation;
    return {date ? date->text() : QString(), serverErrorText(10310),
            invitation.findChild<QComboBox *>(QStringLiteral("language"))->itemText(0),
            page.findChild<QPushButton *>(QStringLiteral("save"))->text()};
}

// Same field order as an entry in Notices::shown. These are the untranslated source texts, so the
// title and text match only while no English translator is installed.
const QStringList RestartNotice = {
    QStringLiteral("Внимание"),
    QStringLiteral("Для того, чтобы изменения вступили в силу, перезапустите приложение"),
    QString::number(int(QMessageBox::Information))};

} // namespace

// Qt Test runs the private slots in the order declared and feeds each test from the slot of the
// same name ending in _data, once per row.
class TestLanguagePage : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test and each data row, even a failed one, so a stored
    // language never leaks into the next. Tests that store nothing first rely on it.
    void cleanup();
    void tree_data();
    void tree();
    void formOnBareWidgets();
    void showsTheStoredLanguage_data();
    void showsTheStoredLanguage();
    void clicks_data();
    void clicks();
    void saving_data();
    void saving();
    void leavingWithoutSavingChangesNothing();
    void aSavedLanguage_data();
    void aSavedLanguage();
    void styleSheetPicturesExist();
    void englishTexts();
};

void TestLanguagePage::cleanup()
{
    storeLanguage(QString());
}

void TestLanguagePage::tree_data()
{
    using namespace FormWalk;
    // The columns must exist before the first row is added. Each row describes one named object of
    // the form, with its parent widget, its layout and its index there; -1 stands for an object
    // that is in no layout.
    addColumns();
    row("ChoiceOfLanguageWidget", "ChoiceOfLanguageWidget", "", "", -1, QStringLiteral("Form"), 0,
        props({{"size", QSize(400, 300)}}));
    row("verticalLayout", "QVBoxLayout", "ChoiceOfLanguageWidget", "", -1, QVariant(), 0,
        props({{"margins", margins(0, 0, 0, -1)}, {"count", 2}}));
    row("header", "QLabel", "ChoiceOfLanguageWidget", "verticalLayout", 0,
        QStringLiteral("Язык приложения"), 0,
        props({{"minimumHeight", 55}, {"alignment", int(Qt::AlignCenter)}}));
    // The count is 4 though only indexes 0, 1 and 3 have rows below: index 2 is the spacer, which
    // formOnBareWidgets() checks.
    row("verticalLayout_2", "QVBoxLayout", "ChoiceOfLanguageWidget", "verticalLayout", 1,
        QVariant(), 0, props({{"spacing", 15}, {"margins", margins(20, 5, 0, 20)}, {"count", 4}}));
    row("rus", "QRadioButton", "ChoiceOfLanguageWidget", "verticalLayout_2", 0,
        QStringLiteral("Русский"), 0, props({{"minimumHeight", 11}, {"autoExclusive", true}}));
    row("en", "QRadioButton", "ChoiceOfLanguageWidget", "verticalLayout_2", 1,
        QStringLiteral("English"), 0, props({{"minimumHeight", 11}, {"autoExclusive", true}}));
    row("save", "QPushButton", "ChoiceOfLanguageWidget", "verticalLayout_2", 3,
        QStringLiteral("Применить"), 0, props({{"maximumWidth", 150}}));
}

void TestLanguagePage::tree()
{
    ChoiceOfLanguageWidget page;
    FORMWALK_CHECK_ROW(&page);
}

void TestLanguagePage::formOnBareWidgets()
{
    // The form's own states, before any page class sets them; its connections need the page.
    QWidget host;
    // Named before setupUi() so that the check below can show that the form keeps a name its host
    // already has.
    host.setObjectName(QStringLiteral("host"));
    Ui_ChoiceOfLanguageWidget form;
    // The host is a plain QWidget without the page's slots, so connections by name fail with a
    // warning. Each call accounts for one such warning, and an expected warning that never comes
    // fails the test, so three lines stand for three connections.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No such slot")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No such slot")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No such slot")));
    form.setupUi(&host);
    QCOMPARE(host.objectName(), QStringLiteral("host"));
    // The form alone starts with Russian checked, while the page shows English when nothing is
    // stored; the page class therefore has to set the buttons itself.
    QVERIFY(form.rus->isChecked());
    QVERIFY(!form.en->isChecked());
    QCOMPARE(form.save->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(form.save->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    FormWalk::checkSpacer(&host, "verticalLayout_2", 2, QSize(20, 40), QSizePolicy::Minimum,
                          QSizePolicy::Expanding);
}

void TestLanguagePage::showsTheStoredLanguage_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("checked");

    // Only "Russian" checks the Russian button. No setting and languages without a button of their
    // own all show English.
    QTest::newRow("none") << QString() << QStringLiteral("en");
    QTest::newRow("English") << QStringLiteral("English") << QStringLiteral("en");
    QTest::newRow("Russian") << QStringLiteral("Russian") << QStringLiteral("rus");
    QTest::newRow("German") << QStringLiteral("German") << QStringLiteral("en");
    QTest::newRow("French") << QStringLiteral("French") << QStringLiteral("en");
}

void TestLanguagePage::showsTheStoredLanguage()
{
    QFETCH(QString, stored);
    QFETCH(QString, checked);

    // At construction, and again on init after the setting changed behind the page.
    storeLanguage(stored);
    Page page;
    QCOMPARE(page.rus->isChecked(), checked == QLatin1String("rus"));
    QCOMPARE(page.en->isChecked(), checked == QLatin1String("en"));
    // The page itself is shown, so a false isVisible() means that the button is hidden, not just
    // its window.
    QVERIFY(!page.save->isVisible());

    // Stores the language of the other button, so init() must flip the choice. For "German",
    // English is checked first; "Russian" is then stored and the Russian button must be checked.
    // The expectations below are therefore the reverse of those above.
    storeLanguage(checked == QLatin1String("rus") ? QStringLiteral("English")
                                                  : QStringLiteral("Russian"));
    page.page.init();
    QCOMPARE(page.rus->isChecked(), checked != QLatin1String("rus"));
    QCOMPARE(page.en->isChecked(), checked == QLatin1String("rus"));
    QVERIFY(!page.save->isVisible());
}

void TestLanguagePage::clicks_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<bool>("saveShown");

    // Nothing is stored here, whatever the row's name says: a missing setting counts as English,
    // so choosing Russian is a change.
    QTest::newRow("English, click Russian")
        << QString() << QStringList{QStringLiteral("rus")} << true;
    // Going back to the stored language has to hide the button again, so the page compares with
    // the setting rather than noting that something was clicked.
    QTest::newRow("English, Russian, English")
        << QStringLiteral("English") << QStringList{QStringLiteral("rus"), QStringLiteral("en")}
        << false;
    QTest::newRow("English, click English")
        << QStringLiteral("English") << QStringList{QStringLiteral("en")} << false;
    QTest::newRow("Russian, click English")
        << QStringLiteral("Russian") << QStringList{QStringLiteral("en")} << true;
    QTest::newRow("Russian, English, Russian")
        << QStringLiteral("Russian") << QStringList{QStringLiteral("en"), QStringLiteral("rus")}
        << false;
    // German reads as 2: the shown English is not what is stored.
    QTest::newRow("German, click English")
        << QStringLiteral("German") << QStringList{QStringLiteral("en")} << true;
    QTest::newRow("French, click Russian")
        << QStringLiteral("French") << QStringList{QStringLiteral("rus")} << true;
}

void TestLanguagePage::clicks()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, clicks);
    QFETCH(bool, saveShown);

    storeLanguage(stored);
    Page page;
    // The click goes near the left edge, at half height, where the radio indicator is. The default
    // is the widget's centre, which can lie outside the area a radio button reacts to when the
    // layout stretches it beyond its text.
    for (const QString &name : clicks)
        QTest::mouseClick(page.button(name), Qt::LeftButton, Qt::NoModifier,
                          QPoint(5, page.button(name)->height() / 2));
    // Needs at least one click in each row, since last() on an empty list is invalid.
    QVERIFY(page.button(clicks.last())->isChecked());
    QCOMPARE(page.save->isVisible(), saveShown);
    // Nothing is stored before "save".
    QCOMPARE(storedLanguage(), stored);
}

void TestLanguagePage::saving_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("click");
    QTest::addColumn<QString>("saved");

    QTest::newRow("to Russian") << QString() << QStringLiteral("rus") << QStringLiteral("Russian");
    QTest::newRow("to English") << QStringLiteral("Russian") << QStringLiteral("en")
                                << QStringLiteral("English");
    // English is already checked here, so the click changes no button state. The page must still
    // offer to save, which a reaction to state changes alone would miss.
    QTest::newRow("German to English")
        << QStringLiteral("German") << QStringLiteral("en") << QStringLiteral("English");
}

void TestLanguagePage::saving()
{
    QFETCH(QString, stored);
    QFETCH(QString, click);
    QFETCH(QString, saved);

    storeLanguage(stored);
    // In place before the click on save, so the notice is answered and recorded when it opens.
    Notices notices;
    Page page;
    page.button(click)->click();
    QVERIFY(page.save->isVisible());
    QTest::mouseClick(page.save, Qt::LeftButton);

    QCOMPARE(storedLanguage(), saved);
    QVERIFY(!page.save->isVisible());
    // Compares the whole list, so a second box or a different title, text or icon fails as well.
    QCOMPARE(notices.shown, QList<QStringList>{RestartNotice});
    QVERIFY(page.button(click)->isChecked());
    // The saved language is now the shown one: clicking it again offers nothing.
    page.button(click)->click();
    // Saving must also move the page's point of comparison: had it kept the old language, this
    // click would bring the button back.
    QVERIFY(!page.save->isVisible());
    // The interface stays in its language until the next start.
    QCOMPARE(page.save->text(), QStringLiteral("Применить"));
}

void TestLanguagePage::leavingWithoutSavingChangesNothing()
{
    storeLanguage(QStringLiteral("English"));
    Page page;
    page.rus->click();
    QVERIFY(page.save->isVisible());
    // init() stands for coming back to the page: it reads the setting again and drops the unsaved
    // choice.
    page.page.init();
    QVERIFY(page.en->isChecked());
    QVERIFY(!page.rus->isChecked());
    QVERIFY(!page.save->isVisible());
    QCOMPARE(storedLanguage(), QStringLiteral("English"));
}

void TestLanguagePage::aSavedLanguage_data()
{
    // The last three columns are the results of textsMadeNow() before saving, after saving in the
    // same run, and after a restart. For Russian with English saved, the middle one is "05 March
    // 2026", "Chat not found", "English" and still "Применить".
    QTest::addColumn<QString>("started");
    QTest::addColumn<QString>("click");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<QStringList>("restarted");
    const QStringList english{"05 March 2026", "Chat not found", "English", "Apply"};
    const QStringList russian{"05 марта 2026", "Чат не найден", "Русский", "Применить"};
    // What reads the setting each time it is made follows at once; the translation waits.
    QTest::newRow("English, Russian saved")
        << QStringLiteral("English") << QStringLiteral("rus") << english
        << russian.mid(0, 3) + QStringList{"Apply"} << russian;
    QTest::newRow("Russian, English saved")
        << QStringLiteral("Russian") << QStringLiteral("en") << russian
        << english.mid(0, 3) + QStringList{"Применить"} << english;
}

// A saved language: a history's date line, a server's error and the language an invitation
// offers first are made in it at once; every translated text keeps the language the run started
// in, as the notice says, until the next start.
void TestLanguagePage::aSavedLanguage()
{
    QFETCH(QString, started);
    QFETCH(QString, click);
    QFETCH(QStringList, before);
    QFETCH(QStringList, saved);
    QFETCH(QStringList, restarted);

    // Must come before the Application is made, because its construction picks the translations
    // from this setting.
    storeLanguage(started);
    Notices notices;
    // A start chooses the translations; it also makes the program's folder the working one.
    const QString workingDirectory = QDir::currentPath();
    auto application = std::make_unique<Application>();
    QCOMPARE(textsMadeNow(), before);
    {
        // The inner scope destroys the page before the Application is reset below.
        Page page;
        page.button(click)->click();
        QTest::mouseClick(page.save, Qt::LeftButton);
        QCOMPARE(notices.shown.size(), 1);
        // The notice is in the language the run started in, not the one just chosen. value(1)
        // gives an empty string when the entry has no text, so an unexpected dialog fails the
        // comparison instead of asserting.
        QCOMPARE(notices.shown.first().value(1),
                 started == QLatin1String("English")
                     ? QStringLiteral("Restart the application for the change to take effect.")
                     : RestartNotice.value(1));
    }
    QVERIFY(storedLanguage() != started);
    QCOMPARE(textsMadeNow(), saved);

    // Reset first: assigning the new object directly would construct it while the old one still
    // exists.
    application.reset();
    application = std::make_unique<Application>();
    QCOMPARE(textsMadeNow(), restarted);
    application.reset();
    // Puts back the folder that making the Application changed, so later tests run where they
    // started.
    QDir::setCurrent(workingDirectory);
}

void TestLanguagePage::styleSheetPicturesExist()
{
    ChoiceOfLanguageWidget page;
    const QString sheet = page.styleSheet();
    QVERIFY(sheet.contains(QLatin1String("#save")));
    // Captures what stands between the brackets of each url(...) in the sheet.
    const QRegularExpression url(QStringLiteral(R"(url\(([^)]+)\))"));
    QStringList paths;
    for (auto it = url.globalMatch(sheet); it.hasNext();)
        paths << it.next().captured(1);
    // The list is exact in order and number, so a picture added to the sheet fails here until it
    // is listed.
    QCOMPARE(paths, (QStringList{QStringLiteral(":/style/newStyle/pics/form/radio-enabled.png"),
                                 QStringLiteral(":/style/newStyle/pics/form/radio-selected.png")}));
    // QImage is null for a missing or unreadable file, whereas a style sheet with a wrong path
    // would simply draw no picture.
    for (const QString &path : paths)
        QVERIFY2(!QImage(path).isNull(), qPrintable(path));
}

void TestLanguagePage::englishTexts()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/en.qm")));
    // Installed before the page is made, because the page takes its texts while it is being built.
    QCoreApplication::installTranslator(&translator);
    Notices notices;
    {
        Page page;
        QCOMPARE(page.page.findChild<QLabel *>(QStringLiteral("header"))->text(),
                 QStringLiteral("Interface language"));
        QCOMPARE(page.save->text(), QStringLiteral("Apply"));
        // Each language is named in itself, so these two texts stay the same under the English
        // translation.
        QCOMPARE(page.rus->text(), QStringLiteral("Русский"));
        QCOMPARE(page.en->text(), QStringLiteral("English"));
        QCOMPARE(page.page.windowTitle(), QStringLiteral("Form"));
        // cleanup() left no language stored, which counts as English, so Russian is a change and
        // the apply button works.
        page.rus->click();
        page.save->click();
    }
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(notices.shown.size(), 1);
    // The texts were copied when the box opened, so they are still English after the translator is
    // removed. mid(0, 2) leaves out the icon, which saving() compares.
    QCOMPARE(
        notices.shown.first().mid(0, 2),
        (QStringList{QStringLiteral("Restart required"),
                     QStringLiteral("Restart the application for the change to take effect.")}));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestLanguagePage)
#include "tst_languagepage.moc"
