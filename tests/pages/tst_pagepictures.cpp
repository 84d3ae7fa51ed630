// The pages in Russian and in English: the language setting picks the translation loaded from the
// resources at the next start, every text of the pages has its English, and a picture of each page
// in each language is written for a person to look at.
#include "SandboxTestMain.h"

#include "app/Settings.h"
#include "common/Helpers.h"
#include "ui/main/ServerEditor.h"
#include "ui/main/ServerEditorDialog.h"
#include "ui/main/ServerSelector.h"
#include "ui/main/Wnd_Auth.h"
#include "ui/main/Wnd_Loading.h"
#include "ui/main/Wnd_PinCode.h"
#include "ui/main/Wnd_Registration.h"
#include "ui/main/Wnd_RegistrationCode.h"
#include "ui/main/Wnd_ResetPwd.h"
#include "ui/widgets/ModalHooks.h"

#include "ui_EmailForInviteDialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTranslator>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using KorvainSettings::Settings;
using Shown = std::function<QStringList()>;
// QtTest keeps the cells of a data table by meta-type, so a function type has to be registered
// before addColumn and QFETCH can carry it. The macro specialises a Qt template and therefore
// stands at global scope, before the unnamed namespace opens.
Q_DECLARE_METATYPE(Shown)

namespace {

// Shared by Frame and by the PIN row of the text test, so that screen is laid out at the same size
// in both.
const QSize PageSize(885, 692);

// What the application does at start-up with the language setting: the translation named after
// the language number from ":/translations/", installed even when nothing loads, and the widgets'
// Russian besides for Russian.
class Translation {
public:
    // The setting is written to the real store and read back, so the store's default and
    // languageFromName are exercised too. The store keeps the value after this object is gone,
    // which is why each test builds its own Translation. Build it before the page under test,
    // since the pages fetch their texts while they are constructed.
    explicit Translation(const QString &setting)
    {
        // A null string removes the key, which reproduces a first start. An empty but non-null
        // string would be stored as a value.
        if (setting.isNull())
            Settings::instance()->remove(QStringLiteral("language"));
        else
            Settings::instance()->setLanguage(setting);
        // The order is tied to the numbers languageFromName returns: 0 is "en", 1 is "ru", 2 is
        // "de". The index is used as it comes, so a language added there needs its name here at
        // the same position.
        const QString names[] = {QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("de"),
                                 QStringLiteral("fr")};
        const int language = languageFromName(Settings::instance()->language());
        fileName = names[language];
        loaded = main.load(fileName, QStringLiteral(":/translations/"));
        // The application keeps a bare pointer to the translator, so it has to be a member that
        // lives until the destructor removes it.
        QCoreApplication::installTranslator(&main);
        // The flag becomes true when the language is Russian, the file loads and the installation
        // succeeds. For "English" the first condition already fails, and the flag keeps its false.
        if (language == 1 &&
            widgets.load(QStringLiteral("widgets_ru"), QStringLiteral(":/translations/")))
            widgetsInstalled = QCoreApplication::installTranslator(&widgets);
    }
    // Removing a translator that was not installed does nothing, so no check of widgetsInstalled
    // is needed. Texts fetched after this point fall back to their source strings.
    ~Translation()
    {
        QCoreApplication::removeTranslator(&main);
        QCoreApplication::removeTranslator(&widgets);
    }

    QString fileName;
    bool loaded = false;
    bool widgetsInstalled = false;

private:
    QTranslator main;
    QTranslator widgets;
};

// One letter of the Cyrillic block is enough: "Вход" gives true, "Log in" gives false. Digits,
// punctuation and an empty string count as free of Russian.
bool hasCyrillic(const QString &text)
{
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return text.contains(cyrillic);
}

// Searches the whole object tree below the page by object name. It takes a QObject so that it
// serves widgets and QML items alike. The name must exist with the type T; the assertion reports a
// miss in debug builds only.
template <typename T> T *child(QObject &page, const char *name)
{
    T *found = page.findChild<T *>(QLatin1String(name));
    Q_ASSERT(found);
    return found;
}

QString labelText(QWidget &page, const char *name)
{
    return child<QLabel>(page, name)->text();
}

void setText(QWidget &page, const char *name, const QString &text)
{
    child<QLineEdit>(page, name)->setText(text);
}

// click() emits its signals before it returns, so callers read the error label on the next line
// without waiting. On a disabled button it does nothing, and the label keeps its earlier text.
void press(QWidget &page, const char *name)
{
    child<QPushButton>(page, name)->click();
}

// Every text a widget tree shows: labels, buttons, placeholders, tool tips, window titles.
QStringList widgetTexts(QWidget &root)
{
    QStringList texts{root.windowTitle()};
    // findChildren leaves out the widget it is called on, so the root is appended by hand to have
    // its own tool tip and text collected.
    QList<QWidget *> widgets = root.findChildren<QWidget *>();
    widgets << &root;
    for (QWidget *widget : widgets) {
        // Empty texts are kept on purpose. The lists of two languages are compared index by index,
        // and a skipped entry would shift all that follow.
        texts << widget->toolTip();
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            texts << button->text();
        else if (auto *edit = qobject_cast<QLineEdit *>(widget))
            texts << edit->placeholderText();
    }
    return texts;
}

// Reads the property by name at run time. A name the item does not have yields an empty string,
// not a failure.
QString qmlText(QQuickWidget &view, const char *name, const char *property = "text")
{
    return child<QQuickItem>(*view.rootObject(), name)->property(property).toString();
}

// Looks up "password" first and then "helpLine" inside it, so a help line elsewhere on the screen
// is not picked by mistake.
QString qmlHelp(QQuickWidget &view)
{
    return child<QQuickItem>(*child<QQuickItem>(*view.rootObject(), "password"), "helpLine")
        ->property("text")
        .toString();
}

// The page on a white window of the main window's size, as the main window shows it.
class Frame : public QWidget {
public:
    explicit Frame(QWidget *page)
    {
        QPalette white = palette();
        white.setColor(QPalette::Window, Qt::white);
        setPalette(white);
        setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // Adding the page to the layout makes the frame its parent and owner. The page is deleted
        // together with the frame and must have been created with new.
        layout->addWidget(page);
        resize(PageSize);
    }
};

} // namespace

class TestPagePictures : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void languageSettingPicksTheTranslation_data();
    void languageSettingPicksTheTranslation();
    void everyTextHasItsEnglish_data();
    void everyTextHasItsEnglish();
    void pictures_data();
    void pictures();

private:
    void save(QWidget &widget, const QString &name);
    QDir outputDir;
};

// QtTest calls this once before the first test, and a failed check here keeps the test functions
// from running. The server and the empty session stay in the store for the whole run, as the tests
// below set just the language and the server list.
void TestPagePictures::initTestCase()
{
    const QByteArray dir = qgetenv("KORVAIN_TEST_BINARY_DIR");
    QVERIFY2(!dir.isEmpty(), "KORVAIN_TEST_BINARY_DIR is not set");
    outputDir = QDir(QString::fromLocal8Bit(dir));
    Settings::instance()->setCurrentServer(QStringLiteral("wss://chat.example.org"));
    Settings::instance()->setSessionId(QString());
}

void TestPagePictures::cleanup()
{
    // The answerer of the "server dialogs" row refers to a local list that is gone once the row
    // ends, so it must not stay installed for the next row.
    ModalHooks::setDialogAnswerer(nullptr);
    // Objects released with deleteLater wait for an event loop that the tests do not enter at this
    // level. Sending their events here frees them between rows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestPagePictures::cleanupTestCase()
{
    // The clear button of the code field fades with a parentless animation that frees itself
    // when it ends.
    QTest::qWait(400);
}

// A failed check marks the test as failed but returns from this helper alone, so the caller goes
// on to the next picture.
void TestPagePictures::save(QWidget &widget, const QString &name)
{
    const QString path = outputDir.filePath(name);
    // Removing the picture of an earlier run first means that the read-back below cannot succeed
    // on an old file.
    QFile::remove(path);
    const QPixmap picture = widget.grab();
    QVERIFY(picture.save(path, "PNG"));
    // Reading the file back proves that it decodes. An unreadable file gives a null image of size
    // 0 by 0, which differs from the grabbed size.
    QCOMPARE(QImage(path).size(), picture.size());
}

void TestPagePictures::languageSettingPicksTheTranslation_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("widgets");
    // The two text columns test the two translators separately: the title comes from the page's
    // own translation, the cancel caption from that of the widgets. With German neither loads, so
    // the Russian source "Вход" stands beside Qt's own English "Cancel".
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("cancel"); // a standard button of the server dialog

    QTest::newRow("never set") << QString() << "en" << true << false << "Log in"
                               << "Cancel";
    QTest::newRow("English") << "English"
                             << "en" << true << false << "Log in"
                             << "Cancel";
    QTest::newRow("System") << "System"
                            << "en" << true << false << "Log in"
                            << "Cancel";
    QTest::newRow("Russian") << "Russian"
                             << "ru" << true << true << "Вход"
                             << "Отмена";
    QTest::newRow("russian") << "russian"
                             << "ru" << true << true << "Вход"
                             << "Отмена";
    // Nothing to load: the Russian source texts stay.
    QTest::newRow("German") << "German"
                            << "de" << false << false << "Вход"
                            << "Cancel";
}

void TestPagePictures::languageSettingPicksTheTranslation()
{
    QFETCH(QString, setting);
    QFETCH(QString, file);
    QFETCH(bool, loaded);
    QFETCH(bool, widgets);
    QFETCH(QString, title);
    QFETCH(QString, cancel);

    // Declared first so that it is destroyed last: the page and the dialog below are built and
    // checked while the translators are installed.
    Translation translation(setting);
    QCOMPARE(translation.fileName, file);
    QCOMPARE(translation.loaded, loaded);
    QCOMPARE(translation.widgetsInstalled, widgets);
    Wnd_Auth page;
    QCOMPARE(labelText(page, "title"), title);
    ServerEditorDialog dialog(nullptr, QString(), QString(), QString(), nullptr);
    QCOMPARE(dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->text(),
             cancel);
}

void TestPagePictures::everyTextHasItsEnglish_data()
{
    QTest::addColumn<Shown>("shown");

    // A row stores a factory, not a page, because the table is filled before a language is chosen.
    // Each call of the resulting function builds a new page under the translation installed at
    // that moment, collects its texts and deletes it.
    auto pageTexts = [](auto make) {
        return Shown([make] {
            std::unique_ptr<QWidget> page(make());
            return widgetTexts(*page);
        });
    };
    QTest::newRow("server selector") << pageTexts([] { return new ServerSelector; });
    QTest::newRow("server editor") << pageTexts([] { return new ServerEditor; });
    QTest::newRow("log-in") << pageTexts([] { return new Wnd_Auth; });
    QTest::newRow("registration code") << pageTexts([] { return new Wnd_RegistrationCode; });
    QTest::newRow("registration") << pageTexts([] { return new Wnd_Registration; });
    QTest::newRow("password reset") << pageTexts([] { return new Wnd_ResetPwd; });
    QTest::newRow("invitation form") << Shown([] {
        QDialog dialog;
        Ui_EmailForInviteDialog form;
        form.setupUi(&dialog);
        return widgetTexts(dialog);
    });

    QTest::newRow("server dialogs") << Shown([] {
        QStringList texts;
        // The answerer acts in place of a user: it notes the texts of the dialog and rejects it,
        // so the server list stays as it was. The same three dialogs then appear in the same order
        // in the second language.
        ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
            texts << widgetTexts(dialog);
            dialog.reject();
            return 0;
        });
        ServerEditor editor;
        press(editor, "addServerButton");
        // The edit and delete buttons act on the selected row, so a row is selected first. With an
        // empty list these two dialogs would not open and their texts would go unchecked.
        child<QListWidget>(editor, "serversListWidget")->setCurrentRow(0);
        press(editor, "editServerButton");
        press(editor, "deleteServerButton");
        return texts;
    });

    QTest::newRow("log-in errors") << Shown([] {
        Wnd_Auth page;
        press(page, "entranceButton");
        QStringList texts{labelText(page, "errLabel")};
        setText(page, "loginEdit", QStringLiteral("ivan"));
        press(page, "entranceButton");
        texts << labelText(page, "errLabel");
        return texts;
    });
    QTest::newRow("code errors") << Shown([] {
        Wnd_RegistrationCode page;
        press(page, "next");
        QStringList texts{labelText(page, "error")};
        // A string of 65 letters, unlike the empty field of the first attempt. The third text
        // comes from calling the refusal handler directly, which needs no server.
        setText(page, "codeEdit", QString(65, QLatin1Char('a')));
        press(page, "next");
        texts << labelText(page, "error");
        page.onRegistrationCodeRejected();
        texts << labelText(page, "error");
        return texts;
    });
    QTest::newRow("registration errors") << Shown([] {
        Wnd_Registration page;
        QStringList texts;
        // Fills all four fields each time, so nothing is left over from the attempt before. The
        // inputs advance step by step: a name of 50 letters, a name alone, two different
        // passwords, the same single letter twice, and a longer matching pair.
        auto attempt = [&](const QString &name, const QString &login, const QString &pass,
                           const QString &confirmation) {
            setText(page, "name", name);
            setText(page, "login", login);
            setText(page, "pwd", pass);
            setText(page, "pwdConfirm", confirmation);
            press(page, "regBtn");
            texts << labelText(page, "errorLabel");
        };
        attempt(QString(50, QLatin1Char('n')), QString(), QString(), QString());
        attempt(QStringLiteral("Ivan"), QString(), QString(), QString());
        attempt(QStringLiteral("Ivan"), QStringLiteral("ivan"), QStringLiteral("a"),
                QStringLiteral("b"));
        attempt(QStringLiteral("Ivan"), QStringLiteral("ivan"), QStringLiteral("a"),
                QStringLiteral("a"));
        attempt(QStringLiteral("Ivan"), QStringLiteral("ivan"), QStringLiteral("pass.word"),
                QStringLiteral("pass.word"));
        for (const char *error : {"login", "email", "password", "name", "invited_by"}) {
            // Clearing first makes sure that the label read below was written by this failure.
            // With the five attempts above, the row yields ten texts.
            page.clearForm();
            page.onRegistrationFailed({QLatin1String(error)});
            texts << labelText(page, "errorLabel");
        }
        return texts;
    });
    QTest::newRow("reset errors") << Shown([] {
        Wnd_ResetPwd page;
        press(page, "sendCode");
        QStringList texts{labelText(page, "requestError")};
        page.onPasswordResetRequestResult(false);
        texts << labelText(page, "requestError");
        // Three attempts follow: nothing filled in, a matching pair of five letters, and a longer
        // pair that differs. With the two request errors and the refused reset, the row collects
        // six texts.
        auto attempt = [&](const QString &code, const QString &pass, const QString &confirm) {
            setText(page, "codeEdit", code);
            setText(page, "passwdEdit", pass);
            setText(page, "confirmEdit", confirm);
            press(page, "savePass");
            texts << labelText(page, "restoreError");
        };
        attempt(QString(), QString(), QString());
        attempt(QStringLiteral("1"), QStringLiteral("short"), QStringLiteral("short"));
        attempt(QStringLiteral("1"), QStringLiteral("longenough"), QStringLiteral("different"));
        page.onPasswordResetResult(false);
        texts << labelText(page, "restoreError");
        return texts;
    });
    QTest::newRow("session tool tips") << Shown([] {
        Wnd_PinCode pin;
        Wnd_Loading loading(true);
        return QStringList{pin.sessionShort(), loading.sessionShort()};
    });
    QTest::newRow("PIN screen") << Shown([] {
        Wnd_PinCode pin;
        pin.resize(PageSize);
        QStringList texts{qmlText(pin, "enterPassLabel"), qmlText(pin, "acceptButton"),
                          qmlText(pin, "logoutButton")};
        // Calls the QML function by name while no PIN has been entered, so the help line shows the
        // answer to an empty entry. The refusal signalled afterwards replaces that text.
        QMetaObject::invokeMethod(pin.rootObject(), "accept");
        texts << qmlHelp(pin);
        emit pin.authFailed();
        texts << qmlHelp(pin);
        return texts;
    });
    QTest::newRow("loading screen") << Shown([] {
        Wnd_Loading loading(true);
        return QStringList{qmlText(loading, "disconnectButton")};
    });
}

void TestPagePictures::everyTextHasItsEnglish()
{
    QFETCH(Shown, shown);
    QStringList russian;
    {
        // The inner block ends the life of the Russian translators before the English one is
        // installed, so they cannot supply a text that the English file lacks.
        Translation translation(QStringLiteral("Russian"));
        russian = shown();
    }
    Translation translation(QStringLiteral("English"));
    const QStringList english = shown();
    QCOMPARE(english.size(), russian.size());
    for (int i = 0; i < english.size(); ++i) {
        // The source texts are Russian, so a string without an English translation shows up as
        // Cyrillic here, and the message prints the string itself.
        QVERIFY2(!hasCyrillic(english[i]), qPrintable(english[i]));
        // Each text shown at all is shown in both languages.
        QCOMPARE(english[i].isEmpty(), russian[i].isEmpty());
    }
    // A row whose texts are all empty would pass the loop above without proving anything, so at
    // least one character is required.
    QVERIFY(!english.join(QString()).isEmpty());
}

void TestPagePictures::pictures_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("ru") << QStringLiteral("Russian");
    QTest::newRow("en") << QStringLiteral("English");
}

void TestPagePictures::pictures()
{
    QFETCH(QString, language);
    Translation translation(language);
    // The row's tag becomes part of the file name, as in "server_selector_ru.png", so the two
    // languages do not overwrite each other's pictures.
    const QString suffix =
        QLatin1Char('_') + QLatin1String(QTest::currentDataTag()) + QStringLiteral(".png");
    Settings::instance()->setValue(QStringLiteral("servers"),
                                   QStringList{QStringLiteral("chat.example.org"),
                                               QStringLiteral("mail.example.com:8443"),
                                               QStringLiteral("relay.example.net/wss")});

    // The frame takes over the page and deletes it when this lambda returns. The pointer a caller
    // holds is therefore valid during the call alone, which is enough for prepare. An empty
    // prepare is skipped, and a failed check leaves this lambda, not the test.
    auto shoot = [&](QWidget *page, const QString &name, const std::function<void()> &prepare) {
        Frame frame(page);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        if (prepare)
            prepare();
        // Layouts settle on posted events; QML screens draw on their next frame and fade their
        // error lines in.
        QTest::qWait(qobject_cast<QQuickWidget *>(page) ? 400 : 50);
        save(frame, name + suffix);
    };

    auto *selector = new ServerSelector;
    shoot(selector, QStringLiteral("server_selector"), [selector] {
        // showError takes a finished text, so the translation is looked up here. Context and
        // source string must match the translation file exactly, or the English picture shows
        // Russian.
        selector->showError(QCoreApplication::translate("WSClient", "Невалидный адрес сервера"));
    });
    auto *editor = new ServerEditor;
    shoot(editor, QStringLiteral("server_editor"),
          [editor] { child<QListWidget>(*editor, "serversListWidget")->setCurrentRow(1); });

    {
        bool accepted = false;
        ServerEditorDialog dialog(
            nullptr, QCoreApplication::translate("ServerEditor", "Редактирование сервера"),
            QCoreApplication::translate("ServerEditor", "Адрес сервера:"),
            QStringLiteral("mail.example.com:8443"), &accepted);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        save(dialog, QStringLiteral("server_dialog") + suffix);
    }

    auto *auth = new Wnd_Auth;
    shoot(auth, QStringLiteral("wnd_auth"), [auth] {
        setText(*auth, "loginEdit", QStringLiteral("ivan"));
        press(*auth, "entranceButton");
    });

    auto *code = new Wnd_RegistrationCode;
    shoot(code, QStringLiteral("wnd_registration_code"), [code] {
        setText(*code, "codeEdit", QStringLiteral("INV-7f3a"));
        press(*code, "next");
    });

    auto *registration = new Wnd_Registration;
    shoot(registration, QStringLiteral("wnd_registration"), [registration] {
        setText(*registration, "name", QStringLiteral("Иван Петров"));
        setText(*registration, "login", QStringLiteral("ivan_p"));
        setText(*registration, "pwd", QStringLiteral("pass.word"));
        setText(*registration, "pwdConfirm", QStringLiteral("pass.word"));
        press(*registration, "regBtn");
    });

    auto *request = new Wnd_ResetPwd;
    shoot(request, QStringLiteral("wnd_reset_request"),
          [request] { request->onPasswordResetRequestResult(false); });
    auto *reset = new Wnd_ResetPwd;
    shoot(reset, QStringLiteral("wnd_reset_save"), [reset] {
        // The successful request comes first, so the page is past that step when the code and the
        // too different fields of the second step are filled in.
        reset->onPasswordResetRequestResult(true);
        setText(*reset, "codeEdit", QStringLiteral("583920"));
        setText(*reset, "passwdEdit", QStringLiteral("short"));
        press(*reset, "savePass");
    });

    {
        QDialog dialog;
        Ui_EmailForInviteDialog form;
        form.setupUi(&dialog);
        // The item data use the same numbers as the name table in Translation: 1 for Russian, 0
        // for English.
        form.language->addItem(QStringLiteral("Русский"), 1);
        form.language->addItem(QStringLiteral("English"), 0);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        save(dialog, QStringLiteral("email_invite_form") + suffix);
    }

    auto *pin = new Wnd_PinCode;
    shoot(pin, QStringLiteral("pincode"), nullptr);
    // Each state gets a new page, because shoot has already deleted the one before.
    auto *refused = new Wnd_PinCode;
    shoot(refused, QStringLiteral("pincode_refused"), [refused] { emit refused->authFailed(); });
    auto *waiting = new Wnd_PinCode;
    shoot(waiting, QStringLiteral("pincode_waiting"), [waiting] {
        // The text is set before accept is called; with an empty field the screen would answer as
        // in the "PIN screen" row instead of starting to wait.
        child<QQuickItem>(*waiting->rootObject(), "password")
            ->setProperty("dataText", QStringLiteral("secret"));
        QMetaObject::invokeMethod(waiting->rootObject(), "accept");
    });
    shoot(new Wnd_Loading(false), QStringLiteral("wnd_loading"), nullptr);
    shoot(new Wnd_Loading(true), QStringLiteral("wnd_loading_disconnect"), nullptr);
}

// The class with Q_OBJECT is declared in a source file, so the generated .moc has to be included
// below it; without that its meta-object would be missing at link time.
KORVAIN_SANDBOXED_TEST_MAIN(TestPagePictures)
#include "tst_pagepictures.moc"
