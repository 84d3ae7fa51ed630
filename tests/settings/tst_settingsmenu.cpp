// The settings menu: its form as a tree, the one checked entry and the page signals, the version
// lines and the session tool tip, the support link, the entry icons and the English texts.
#include "FormWalk.h"
#include "SandboxTestMain.h"

#include "app/ServerParameters.h"
#include "app/Settings.h"
#include "ui/main/SettingsWidget.h"
#include "ui/main/ToolTipLabel.h"
#include "ui/widgets/QZDLabel.h"

#include "ui_SettingsWidget.h"

#include <QDesktopServices>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QToolTip>
#include <QTranslator>

namespace {

// In the order of the layout, rows 1 to 4 of the form, and index for index with Signals. The icon
// test also relies on the first and last names being different entries.
const QStringList Entries = {QStringLiteral("account"), QStringLiteral("security"),
                             QStringLiteral("choiceOfLanguage"), QStringLiteral("calls")};
using PageSignal = void (SettingsWidget::*)();
// Parallel to Entries: the numbers in the "emitted" column are indexes into this array, so 1
// stands for openSecurityWidget. A new entry needs a line in both lists and a higher loop bound in
// entries().
const PageSignal Signals[] = {
    &SettingsWidget::openAccountWidget, &SettingsWidget::openSecurityWidget,
    &SettingsWidget::openChoiceOfLanguageWidget, &SettingsWidget::openCallSettingsWidget};

// The name must be the object name of a button in the form: findChild gives null for any other,
// and the callers use the result unchecked.
QPushButton *entry(const SettingsWidget &menu, const QString &name)
{
    return menu.findChild<QPushButton *>(name);
}

// The page the support link asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    // Has to be a slot, because QDesktopServices finds its handler method by name at run time.
    void open(const QUrl &url) { urls << url; }

public:
    QList<QUrl> urls;
};

} // namespace

class TestSettingsMenu : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void tree_data();
    void tree();
    void formOnANamedWidget();
    void entries_data();
    void entries();
    void versions_data();
    void versions();
    void toolTipShowsTheSession_data();
    void toolTipShowsTheSession();
    void faqOpensTheSupportPage();
    void entryIconsFollowTheCheckedState();
    void styleSheetPicturesExist();
    void englishTexts();
};

// Qt Test runs this after every data row, not just after every test function. It resets the
// process-wide state that the tests change, so no row depends on the one before it.
void TestSettingsMenu::cleanup()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("3.8.7"));
    // Without this the row "announced" would leave 2.14.0 behind, and the next row of versions()
    // would fail its first check, which expects an unknown server version.
    ServerParameters::instance()->fromJson(QJsonObject());
    KorvainSettings::Settings::instance()->setSessionId(QString());
    QToolTip::hideText();
}

// One row for each object of the form, with its parent, layout, index in that layout, source text,
// alignment and properties. Index 5 of verticalLayout has no row: it is the spacer, which
// formOnANamedWidget() checks.
void TestSettingsMenu::tree_data()
{
    using namespace FormWalk;
    addColumns();
    const int centre = Qt::AlignCenter;
    const int selectable = Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse;
    const QVariantMap menuEntry = props({{"minimumHeight", 60},
                                         {"focusPolicy", int(Qt::NoFocus)},
                                         {"checkable", true},
                                         {"checked", false},
                                         {"flat", true},
                                         {"autoExclusive", false}});
    // A copy that differs in one property. Only "account" starts checked, which is why clicking it
    // first in entries() emits nothing.
    QVariantMap checkedEntry = menuEntry;
    checkedEntry.insert(QStringLiteral("checked"), true);

    row("SettingsWidget", "SettingsWidget", "", "", -1, QStringLiteral("Form"), 0,
        props({{"size", QSize(418, 391)}}));
    // The count of 8 is the title, four entries, the spacer, the link and the nested layout, at
    // indexes 0 to 7.
    row("verticalLayout", "QVBoxLayout", "SettingsWidget", "", -1, QVariant(), 0,
        props({{"spacing", 0}, {"margins", margins(0, 0, 0, 15)}, {"count", 8}}));
    row("titleLabel", "QLabel", "SettingsWidget", "verticalLayout", 0, QStringLiteral("Настройки"),
        0,
        props({{"minimumHeight", 55},
               {"maximumHeight", 55},
               {"textFormat", int(Qt::RichText)},
               {"alignment", centre}}));
    row("account", "QPushButton", "SettingsWidget", "verticalLayout", 1, QStringLiteral("Аккаунт"),
        0, checkedEntry);
    row("security", "QPushButton", "SettingsWidget", "verticalLayout", 2,
        QStringLiteral("Безопасность"), 0, menuEntry);
    row("choiceOfLanguage", "QPushButton", "SettingsWidget", "verticalLayout", 3,
        QStringLiteral("Язык"), 0, menuEntry);
    row("calls", "QPushButton", "SettingsWidget", "verticalLayout", 4, QStringLiteral("Звонки"), 0,
        menuEntry);
    row("faq", "QZDLabel", "SettingsWidget", "verticalLayout", 6, QStringLiteral("F.A.Q."), 0,
        props({{"frameShape", int(QFrame::NoFrame)}, {"alignment", centre}, {"indent", 0}}));
    row("verticalLayout_2", "QVBoxLayout", "SettingsWidget", "verticalLayout", 7, QVariant(), 0,
        props({{"margins", margins(-1, 6, -1, -1)}, {"count", 2}}));
    // The %1 is still in the text because tree() never calls updateVersion(), which fills it in.
    row("korvainVersion", "ToolTipLabel", "SettingsWidget", "verticalLayout_2", 0,
        QStringLiteral("Версия Korvain: %1"), Qt::AlignHCenter,
        props({{"alignment", centre}, {"textInteractionFlags", selectable}}));
    row("serverVersion", "QLabel", "SettingsWidget", "verticalLayout_2", 1,
        QStringLiteral("Версия сервера: %1"), Qt::AlignHCenter,
        props({{"alignment", centre}, {"textInteractionFlags", selectable}}));
}

void TestSettingsMenu::tree()
{
    SettingsWidget menu;
    FORMWALK_CHECK_ROW(&menu);
}

// setupUi() names the widget only if it has no name yet: "host" keeps its own, while the unnamed
// one becomes "SettingsWidget". Style rules that select by object name depend on this.
void TestSettingsMenu::formOnANamedWidget()
{
    QWidget host;
    host.setObjectName(QStringLiteral("host"));
    Ui_SettingsWidget form;
    form.setupUi(&host);
    QCOMPARE(host.objectName(), QStringLiteral("host"));
    // The link's own font, before any style sheet.
    QVERIFY(form.faq->font().bold());
    QVERIFY(form.faq->font().underline());
    // A spacer is a layout item and not a QObject, so it cannot be found by name and has to be
    // reached through its layout and index.
    FormWalk::checkSpacer(&host, "verticalLayout", 5, QSize(0, 0), QSizePolicy::Minimum,
                          QSizePolicy::Expanding);

    QWidget unnamed;
    Ui_SettingsWidget other;
    other.setupUi(&unnamed);
    QCOMPARE(unnamed.objectName(), QStringLiteral("SettingsWidget"));
}

void TestSettingsMenu::entries_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QList<int>>("emitted"); // indexes into Signals, in order

    QTest::newRow("account again")
        << QStringList{QStringLiteral("account")} << QStringLiteral("account") << QList<int>{};
    QTest::newRow("security") << QStringList{QStringLiteral("security")}
                              << QStringLiteral("security") << QList<int>{1};
    QTest::newRow("language") << QStringList{QStringLiteral("choiceOfLanguage")}
                              << QStringLiteral("choiceOfLanguage") << QList<int>{2};
    QTest::newRow("calls") << QStringList{QStringLiteral("calls")} << QStringLiteral("calls")
                           << QList<int>{3};
    // The second click meets an entry that is already checked: it must stay checked and not ask
    // for its page again, so there is one 1 and not two.
    QTest::newRow("security twice")
        << QStringList{QStringLiteral("security"), QStringLiteral("security")}
        << QStringLiteral("security") << QList<int>{1};
    // Account does emit here, unlike in the first row, because the click on calls has taken its
    // check away.
    QTest::newRow("calls, then back to account")
        << QStringList{QStringLiteral("calls"), QStringLiteral("account")}
        << QStringLiteral("account") << QList<int>{3, 0};
    QTest::newRow("through all") << QStringList{QStringLiteral("choiceOfLanguage"),
                                                QStringLiteral("security"), QStringLiteral("calls"),
                                                QStringLiteral("choiceOfLanguage")}
                                 << QStringLiteral("choiceOfLanguage") << QList<int>{2, 1, 3, 2};
}

void TestSettingsMenu::entries()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, checked);
    QFETCH(QList<int>, emitted);

    SettingsWidget menu;
    QList<int> order;
    // One shared list instead of a spy per signal, so the order across different signals is kept.
    // The index is captured by value, as each connection must record its own number.
    for (int i = 0; i < 4; ++i)
        connect(&menu, Signals[i], &menu, [&order, i] { order << i; });

    // click() toggles and emits before it returns, so the list is complete when the loop ends,
    // with no event loop and no visible window.
    for (const QString &name : clicks)
        entry(menu, name)->click();

    // Looks at all four entries, so it also catches a second checked one. The buttons have
    // autoExclusive off, so Qt's own rule for sibling buttons does not ensure this.
    for (const QString &name : Entries)
        QVERIFY2(entry(menu, name)->isChecked() == (name == checked), qPrintable(name));
    QCOMPARE(order, emitted);
}

void TestSettingsMenu::versions_data()
{
    QTest::addColumn<QString>("application");
    QTest::addColumn<QJsonObject>("announced");
    QTest::addColumn<QString>("korvain");
    QTest::addColumn<QString>("server");

    QTest::newRow("before the server announced")
        << QStringLiteral("v3.8.7") << QJsonObject() << QStringLiteral("Версия Korvain: 3.8.7")
        << QStringLiteral("Версия сервера: неизвестна");
    QTest::newRow("announced") << QStringLiteral("v3.8.7")
                               << QJsonObject{{"SERVER_VERSION", "2.14.0"}}
                               << QStringLiteral("Версия Korvain: 3.8.7")
                               << QStringLiteral("Версия сервера: 2.14.0");
    // Only a leading "v" goes: a bare number is not cut.
    QTest::newRow("bare number") << QStringLiteral("3.8.7") << QJsonObject()
                                 << QStringLiteral("Версия Korvain: 3.8.7")
                                 << QStringLiteral("Версия сервера: неизвестна");
}

void TestSettingsMenu::versions()
{
    QFETCH(QString, application);
    QFETCH(QJsonObject, announced);
    QFETCH(QString, korvain);
    QFETCH(QString, server);

    QCoreApplication::setApplicationVersion(application);
    SettingsWidget menu;
    // Found as a QLabel although the form makes it a ToolTipLabel: findChild also accepts derived
    // classes.
    auto *korvainVersion = menu.findChild<QLabel *>(QStringLiteral("korvainVersion"));
    auto *serverVersion = menu.findChild<QLabel *>(QStringLiteral("serverVersion"));

    // Every activation refreshes: a version announced after the first one shows on the next.
    menu.updateVersion();
    // By now the %1 is gone from the label, so the second refresh can show 2.14.0 only if it
    // starts from the whole pattern again and not from the label's current text.
    QCOMPARE(serverVersion->text(), QStringLiteral("Версия сервера: неизвестна"));
    ServerParameters::instance()->fromJson(announced);
    menu.updateVersion();
    QCOMPARE(korvainVersion->text(), korvain);
    QCOMPARE(serverVersion->text(), server);
}

void TestSettingsMenu::toolTipShowsTheSession_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("shown");

    QTest::newRow("no session") << QString() << QStringLiteral("Неизвестная сессия");
    // 5 + 59 = 64 characters, of which only the first five are shown. The row "short" has three,
    // fewer than the cut, and must appear whole.
    QTest::newRow("64 characters")
        << QStringLiteral("a1B2c").append(QString(59, QLatin1Char('x'))) << QStringLiteral("a1B2c");
    QTest::newRow("short") << QStringLiteral("k2J") << QStringLiteral("k2J");
}

void TestSettingsMenu::toolTipShowsTheSession()
{
    QFETCH(QString, session);
    QFETCH(QString, shown);

    SettingsWidget menu;
    menu.updateVersion();
    menu.updateVersion(); // a second provider replaces the first
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    auto *label = menu.findChild<ToolTipLabel *>(QStringLiteral("korvainVersion"));

    // Read when the tool tip shows, not when the menu was refreshed.
    KorvainSettings::Settings::instance()->setSessionId(QStringLiteral("stale-session"));
    KorvainSettings::Settings::instance()->setSessionId(session);
    // Called by name instead of waiting for a hover. In the same thread the call is direct, so the
    // tip's text can be read on the next line; an unknown method name would make it return false.
    QVERIFY(QMetaObject::invokeMethod(label, "showToolTip"));
    QCOMPARE(QToolTip::text(), shown);
}

void TestSettingsMenu::faqOpensTheSupportPage()
{
    UrlCatcher catcher;
    // Takes over https links for the whole process, so no browser opens. The catcher has to
    // outlive this registration.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    SettingsWidget menu;
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QTest::mouseClick(menu.findChild<QZDLabel *>(QStringLiteral("faq")), Qt::LeftButton);
    // Done before the comparison, because a failing QCOMPARE returns at once and would leave the
    // handler pointing at a destroyed catcher.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    QCOMPARE(catcher.urls,
             QList<QUrl>{QUrl(QStringLiteral("https://support.example.org/support"))});
}

// Judges the icons by the pixels drawn, so it covers the style sheet, the pictures and the checked
// state together.
void TestSettingsMenu::entryIconsFollowTheCheckedState()
{
    SettingsWidget menu;
    menu.resize(418, 391);
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));

    // The icon sits after 35 px of padding: grey on the white entry, white on the blue one.
    const auto iconPixels = [](QPushButton *button) {
        const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QList<QColor> colours;
        // Samples 24 columns and 22 rows around the middle: in an image 60 pixels high, y runs
        // from 19 to 40. These are image pixels, which match widget coordinates only at a device
        // pixel ratio of 1.
        for (int x = 36; x < 60; ++x)
            for (int y = image.height() / 2 - 11; y < image.height() / 2 + 11; ++y)
                colours << QColor(image.pixel(x, y));
        return colours;
    };
    const auto has = [](const QList<QColor> &colours, std::function<bool(const QColor &)> test) {
        return std::any_of(colours.cbegin(), colours.cend(), test);
    };
    const auto white = [](const QColor &c) {
        return c.red() > 235 && c.green() > 235 && c.blue() > 235;
    };
    // Allows 11 steps either way for smoothed edges, so red may be 143 to 165. That is far below
    // the 235 that white must exceed, so no pixel counts as both.
    const auto greyIcon = [](const QColor &c) { // #9aa3ad
        return qAbs(c.red() - 0x9a) < 12 && qAbs(c.green() - 0xa3) < 12 &&
               qAbs(c.blue() - 0xad) < 12;
    };

    for (const QString &name : Entries) {
        QPushButton *button = entry(menu, name);
        // Skips only account in the first pass, which the form has already checked.
        if (!button->isChecked())
            button->click();
        QVERIFY2(has(iconPixels(button), white), qPrintable(name + QLatin1String(" checked")));
        // The white test alone would not tell the states apart, since an unchecked entry has a
        // white background. The missing grey shows that the icon was really swapped.
        QVERIFY2(!has(iconPixels(button), greyIcon), qPrintable(name + QLatin1String(" checked")));
        // Another entry takes the check away.
        entry(menu, name == Entries.first() ? Entries.last() : Entries.first())->click();
        // The entry clicked just before is calls when account is under test, and account for the
        // other three, so it is never the same button.
        QVERIFY(!button->isChecked());
        QVERIFY2(has(iconPixels(button), greyIcon), qPrintable(name));
    }
}

void TestSettingsMenu::styleSheetPicturesExist()
{
    SettingsWidget menu;
    const QString sheet = menu.styleSheet();
    QVERIFY(sheet.contains(QLatin1String("#choiceOfLanguage")));
    // Captures everything up to the first closing bracket, so the paths in the sheet must be
    // written without quotes to load as they stand.
    const QRegularExpression url(QStringLiteral(R"(url\(([^)]+)\))"));
    int pictures = 0;
    for (auto it = url.globalMatch(sheet); it.hasNext(); ++pictures) {
        const QString path = it.next().captured(1);
        QVERIFY2(!QImage(path).isNull(), qPrintable(path));
    }
    // Keeps the loop from passing on a sheet without pictures. It counts uses, so a path that
    // appears twice counts twice.
    QCOMPARE(pictures, 8);
}

void TestSettingsMenu::englishTexts()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/en.qm")));
    // Must come before the menu is built, because the form's texts are translated while it is set
    // up.
    QCoreApplication::installTranslator(&translator);
    QCoreApplication::setApplicationVersion(QStringLiteral("v3.8.7"));
    SettingsWidget menu;
    menu.updateVersion();
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QVERIFY(QMetaObject::invokeMethod(
        menu.findChild<ToolTipLabel *>(QStringLiteral("korvainVersion")), "showToolTip"));
    // Copied now, as the checks run after the translator has been removed.
    const QString tip = QToolTip::text();
    QCoreApplication::removeTranslator(&translator);

    // No server version was announced and cleanup() left the session empty, so both fallback texts
    // are covered in English too.
    const QList<QPair<const char *, QString>> expected = {
        {"titleLabel", QStringLiteral("Settings")},
        {"account", QStringLiteral("Account")},
        {"security", QStringLiteral("Security")},
        {"choiceOfLanguage", QStringLiteral("Language")},
        {"calls", QStringLiteral("Calls")},
        {"faq", QStringLiteral("FAQ")},
        {"korvainVersion", QStringLiteral("Korvain version: 3.8.7")},
        {"serverVersion", QStringLiteral("Server version: unknown")},
    };
    for (const auto &pair : expected)
        QCOMPARE(FormWalk::shownText(menu.findChild<QWidget *>(QLatin1String(pair.first))),
                 pair.second);
    QCOMPARE(menu.windowTitle(), QStringLiteral("Form"));
    QCOMPARE(tip, QStringLiteral("Unknown session"));
}

// The moc file is included below because classes with Q_OBJECT are defined in this source file and
// not in a header.
KORVAIN_SANDBOXED_TEST_MAIN(TestSettingsMenu)
#include "tst_settingsmenu.moc"
