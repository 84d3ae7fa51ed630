// The log-in, registration-code, registration and password reset pages: their checks in order,
// what they hand on and what reaches the wire through the main window's wiring, their reactions
// to the server's answers (driven by calling the slots the main window connects), and that no
// password, credential or code reaches a log line.
#include "SandboxTestMain.h"

#include "LogCapture.h"
#include "PageWiring.h"
#include "app/ServerParameters.h"
#include "app/Settings.h"
#include "ui/main/ToolTipLabel.h"
#include "ui/widgets/ClickableLabel.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolTip>

namespace {

// Credentials computed independently with Python:
// hashlib.sha512(pw + hashlib.sha256(pw + b"tnb62ue9rhzxwv5yjg").digest()).hexdigest()
const QString SecretPass1 = QStringLiteral("Secret-pass1");
// The password constant and this digest form a pair: changing one without recomputing the other
// breaks the wire tests. The comparison is case-sensitive, so the digest has to stay in the
// lower-case form that hexdigest gives.
const QString SecretPass1Credential = QStringLiteral(
    "fc670f4bdc248891e5cad514ea3779b14aa33dc363e7bae20f908a253fd13e66e6568e4d933c90cc10d2b31be9753"
    "66965bcbb1a2302f885bcca5c1a4529c010");
// Twelve characters, so it clears the reset page's minimum of 8; tests that need another outcome
// vary it or leave a field empty.
const QString NewPass = QStringLiteral("NewPass-2024");
const QString NewPassCredential = QStringLiteral(
    "c3545dc152126b7172bd5208ab72a42c2483e907983d3033873220c2046a72ab2de55f7bd05c7779b0c40f207e71f"
    "5efb6aaa4fd468c00ef3d8969861122ee59");
// Ten characters with a capital, small letters and digits, enough for both the length and the
// character check of the registration page. The tests that expect the form to be handed on depend
// on that.
const QString GoodPass = QStringLiteral("Goodpass12");
const QString GoodPassCredential = QStringLiteral(
    "6d34697f793e362481c11c27bad6778f2540359eac339dc7aabf26eef9d0465d1b1f02d54931a03631f3d5334869"
    "391330815f1b28a7253edc3984d9d21dc428");

// Sixteen characters from the set the code field takes (Latin letters, digits, hyphen), within its
// range of 12 to 64, so it can be typed whole and submitted.
const QString RegistrationCode = QStringLiteral("INV-7f3a9c2e41b8");
// The log test looks for this as a plain substring, so it has to stay long enough not to match an
// unrelated number by chance.
const QString ResetCode = QStringLiteral("583920");

// The password rule as the registration page shows it: the sentence, two blanks, the 32 allowed
// symbols each after a blank, and a closing blank.
const QString PasswordRule = QStringLiteral(
    "Пароль не может быть короче 8 символов и обязательно должен содержать большие буквы, "
    "маленькие буквы и цифры. Используйте только буквы (az, A–Z), цифры и символы"
    "  ` ~ ! @ # $ % ^ & * _ - + = | ( ) { } [ ] : ; \" ' < > , . ? / \\ ");

// Looks through the whole widget tree below the page for an object with this name and of type T,
// or derived from T. The object names are therefore a contract between the pages and these tests:
// a renamed widget, or one of another class, gives null and stops at the assertion in a debug
// build.
template <typename T> T *child(QWidget &page, const char *name)
{
    T *found = page.findChild<T *>(QLatin1String(name));
    Q_ASSERT(found);
    return found;
}

QLineEdit *edit(QWidget &page, const char *name)
{
    return child<QLineEdit>(page, name);
}

// Works for classes derived from QLabel too, since findChild matches by inheritance.
QString text(QWidget &page, const char *name)
{
    return child<QLabel>(page, name)->text();
}

// Goes through QAbstractButton::click(), which needs neither a visible window nor a mouse position
// and does nothing on a disabled button. Slots connected directly have run by the time it returns,
// so the callers can check the result at once.
void click(QWidget &page, const char *name)
{
    child<QPushButton>(page, name)->click();
}

// Key by key, each character through the field's validator; Cyrillic included, which
// QTest::keyClicks cannot type.
void type(QWidget &page, const char *name, const QString &typed)
{
    // Emptying the field first makes the result independent of what it held; an empty string then
    // simply leaves it empty. A character the validator refuses is dropped alone and the following
    // ones still go in: "abc def" in the code field ends as "abcdef". setText would put the whole
    // string in without being held back by the validator.
    QLineEdit *line = edit(page, name);
    line->clear();
    for (const QChar character : typed)
        QTest::sendKeyEvent(QTest::Click, line, Qt::Key_unknown, QString(character),
                            Qt::NoModifier);
}

// A line edit with a validator emits returnPressed only while its content is acceptable, so a test
// that submits with Enter has to fill such a field with a valid value first.
void pressEnter(QWidget &page, const char *name)
{
    QTest::keyClick(edit(page, name), Qt::Key_Return);
}

// Writes to the shared ServerParameters instance, so the limits outlive the test that sets them.
// Tests that submit the registration form call this themselves, before the page is built, and so
// depend neither on the order of the tests nor on when the page reads the limits.
void setLimits(int usernameLength, int loginLength)
{
    QJsonObject config;
    config.insert(QStringLiteral("USERNAME_LENGTH"), usernameLength);
    config.insert(QStringLiteral("LOGIN_LENGTH"), loginLength);
    ServerParameters::instance()->fromJson(config);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot ending in _data
// supplies the rows for the slot of the same name. Each test builds its own pages, so what carries
// over from one to the next is the state of the singletons: the settings, the server parameters
// and the connection.
class TestLoginPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    // Log-in page
    void logInChecks_data();
    void logInChecks();
    void logInReachesTheWire();
    void typingClearsTheError_data();
    void typingClearsTheError();
    void refusedLogInKeepsTheLogin();
    void registeredLoginWaitsForThePassword();
    void leavingClearsTheFields_data();
    void leavingClearsTheFields();
    void eyeShowsThePasswordWhileHeld_data();
    void eyeShowsThePasswordWhileHeld();
    void showingFocusesTheRightField_data();
    void showingFocusesTheRightField();
    void versionToolTipShowsTheSession_data();
    void versionToolTipShowsTheSession();

    // Registration code page
    void codeChecks_data();
    void codeChecks();
    void codeKeepsToItsCharacters_data();
    void codeKeepsToItsCharacters();
    void codeAnswers();
    void codeCancelEmptiesThePage();

    // Registration page
    void registrationChecks_data();
    void registrationChecks();
    void registrationReachesTheWire();
    void enterInAnyRegistrationFieldSubmits_data();
    void enterInAnyRegistrationFieldSubmits();
    void loginKeepsToItsCharacters_data();
    void loginKeepsToItsCharacters();
    void registrationRefusals_data();
    void registrationRefusals();
    void registrationCancelAndTyping();
    void passwordRuleFitsTheWindow();

    // Password reset page
    void resetStartsAtTheAddress();
    void emailChecks_data();
    void emailChecks();
    void newPasswordChecks_data();
    void newPasswordChecks();
    void enterInAnyFieldSaves_data();
    void enterInAnyFieldSaves();
    void resetAnswers();
    void resetCancelGoesBackEmpty();
    void resetReachesTheWire();

    void noSecretInTheLog();

private:
    QString sessionServer = QStringLiteral("wss://chat.example.org");
};

// Qt Test calls this once before the first test. Both changes apply to the whole process and so
// hold for the tests that follow; the online override is taken back in cleanupTestCase.
void TestLoginPages::initTestCase()
{
    // The session values belong to the current server.
    KorvainSettings::Settings::instance()->setCurrentServer(sessionServer);
    // The pages send as over a greeted connection; their frames go to the tap alone.
    WSClient::instance()->overrideOnline(true);
}

// Called once after the last test. The wait at the end must be qWait, which keeps the event loop
// running: the animations advance through events, and a plain sleep would leave them standing
// where they are.
void TestLoginPages::cleanupTestCase()
{
    WSClient::instance()->overrideOnline(std::nullopt);
    // The clear button of the code field fades in and out with a parentless animation that
    // frees itself when it ends; let the last ones end before the program does.
    QTest::qWait(400);
}

// An empty error column means that the log-in is to be handed on; a text means that it is to be
// refused with exactly this message.
void TestLoginPages::logInChecks_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("submitFrom"); // the button, or Enter in one of the fields
    QTest::addColumn<QString>("error");

    // With both fields empty the login is the one complained about, which fixes the order of the
    // checks: login first, then password.
    QTest::newRow("nothing typed")
        << QString() << QString() << "entranceButton" << QStringLiteral("Логин не введен");
    QTest::newRow("no login") << QString() << SecretPass1 << "entranceButton"
                              << QStringLiteral("Логин не введен");
    QTest::newRow("no password, Enter in the login")
        << QStringLiteral("ivan") << QString() << "loginEdit" << QStringLiteral("Пароль не введен");
    QTest::newRow("no password, Enter in the password")
        << QStringLiteral("ivan") << QString() << "passwdEdit"
        << QStringLiteral("Пароль не введен");
    QTest::newRow("both") << QStringLiteral("ivan") << SecretPass1 << "entranceButton" << QString();
    QTest::newRow("Enter in the password")
        << QStringLiteral("ivan") << SecretPass1 << "passwdEdit" << QString();
    // Three blanks are not an empty login: the page neither trims nor refuses them. The address on
    // the reset page is treated differently, there blanks alone count as nothing typed.
    QTest::newRow("login of blanks sent as it is")
        << QStringLiteral("   ") << SecretPass1 << "loginEdit" << QString();
}

void TestLoginPages::logInChecks()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, submitFrom);
    QFETCH(QString, error);

    Wnd_Auth page;
    // The spy has to exist before the form is submitted, since it records only what is emitted
    // from then on.
    QSignalSpy sent(&page, &Wnd_Auth::loginData);
    type(page, "loginEdit", login);
    type(page, "passwdEdit", password);
    // The column holds an object name. Any value other than the button's is taken as the name of
    // the line edit in which Enter is pressed.
    if (submitFrom == QLatin1String("entranceButton"))
        click(page, "entranceButton");
    else
        pressEnter(page, submitFrom.toLatin1().constData());

    QCOMPARE(text(page, "errLabel"), error);
    // A refused attempt must emit nothing and leave the typed password in place, so that the user
    // adds just the missing part.
    if (!error.isEmpty()) {
        QCOMPARE(sent.size(), 0);
        QCOMPARE(edit(page, "passwdEdit")->text(), password);
        return;
    }
    // Exactly one signal: this also catches an Enter that submits twice, once through the field
    // and once through a button.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().at(0).toString(), login);
    // The signal carries the password as it was typed. The digest first appears in the frame, so
    // the hashing takes place after this signal.
    QCOMPARE(sent.first().at(1).toString(), password);
    // The password goes, the login stays for the next attempt.
    QCOMPARE(edit(page, "passwdEdit")->text(), QString());
    QCOMPARE(edit(page, "loginEdit")->text(), login);
}

// Follows a log-in from the button to the frame: the page emits loginData, the wiring of
// wireRequests passes it on, and the recorder keeps what would be sent. Comparing the whole list
// also shows that no second frame went out.
void TestLoginPages::logInReachesTheWire()
{
    FrameRecorder wire;
    Wnd_Auth page;
    wireRequests(page);
    type(page, "loginEdit", QStringLiteral("ivan"));
    type(page, "passwdEdit", SecretPass1);
    click(page, "entranceButton");
    // A frame is the event's name, an equals sign and compact JSON. It is compared as text, so the
    // order of the keys and the absence of blanks count as well.
    QCOMPARE(wire.frames, QStringList{QStringLiteral("login={\"login\":\"ivan\",\"pass\":\"%1\"}")
                                          .arg(SecretPass1Credential)});
}

void TestLoginPages::typingClearsTheError_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("login") << QStringLiteral("loginEdit");
    QTest::newRow("password") << QStringLiteral("passwdEdit");
}

void TestLoginPages::typingClearsTheError()
{
    QFETCH(QString, field);
    Wnd_Auth page;
    page.showError(QStringLiteral("Неправильный логин или пароль"));
    QCOMPARE(text(page, "errLabel"), QStringLiteral("Неправильный логин или пароль"));
    // A real key press instead of setText, because a line edit emits textEdited only for edits
    // made by the user. A page that listens to that signal would not notice setText.
    QTest::keyClick(edit(page, field.toLatin1().constData()), Qt::Key_A);
    QCOMPARE(text(page, "errLabel"), QString());
}

// No wiring is set up here, so the log-in goes nowhere and the server's answer is played by
// calling showError. Submitting has already emptied the password by then; the refusal must leave
// the login alone, and clearLogin is what removes it.
void TestLoginPages::refusedLogInKeepsTheLogin()
{
    Wnd_Auth page;
    type(page, "loginEdit", QStringLiteral("ivan"));
    type(page, "passwdEdit", SecretPass1);
    click(page, "entranceButton");
    // The main window hands on the server's refusal.
    page.showError(QStringLiteral("Неправильный логин или пароль"));
    QCOMPARE(text(page, "errLabel"), QStringLiteral("Неправильный логин или пароль"));
    QCOMPARE(edit(page, "loginEdit")->text(), QStringLiteral("ivan"));
    QCOMPARE(edit(page, "passwdEdit")->text(), QString());
    // A log-in accepted or a critical error clears the login.
    page.clearLogin();
    QCOMPARE(edit(page, "loginEdit")->text(), QString());
}

// After a registration the log-in page holds the new login and says, in the page's blue rather
// than the red of an error, that only the password is missing.
void TestLoginPages::registeredLoginWaitsForThePassword()
{
    Wnd_Auth page;
    page.show();
    // Widgets receive their final style and palette when they are polished, at the latest on first
    // show, so the colours are read only after the window is up.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto *message = child<QLabel>(page, "errLabel");
    // A lambda, so that the palette is read afresh at each call; a colour stored once would go
    // stale when the label changes between error and notice. The label's own foreground role is
    // asked for, whichever role that is.
    const auto colour = [message] { return message->palette().color(message->foregroundRole()); };
    // Typed beforehand so that showRegistered has something to remove; with an empty field the
    // check for an empty password below would prove nothing.
    type(page, "passwdEdit", SecretPass1);
    page.showError(QStringLiteral("Неправильный логин или пароль"));
    QCOMPARE(colour(), QColor(0xee, 0x00, 0x00));

    page.showRegistered(QStringLiteral("dmitri"));
    QCOMPARE(edit(page, "loginEdit")->text(), QStringLiteral("dmitri"));
    QCOMPARE(edit(page, "passwdEdit")->text(), QString());
    QCOMPARE(message->text(),
             QStringLiteral("Регистрация прошла успешно. Введите пароль, чтобы войти."));
    QCOMPARE(colour(), QColor(0x37, 0x61, 0xad));

    // Typing the password clears the notice; an error after it is red again.
    QTest::keyClick(edit(page, "passwdEdit"), Qt::Key_A);
    QCOMPARE(message->text(), QString());
    // Takes out the letter just typed. The login set by showRegistered is still there, so
    // submitting now passes the login check and fails at the password.
    edit(page, "passwdEdit")->clear();
    click(page, "entranceButton");
    QCOMPARE(message->text(), QStringLiteral("Пароль не введен"));
    QCOMPARE(colour(), QColor(0xee, 0x00, 0x00));
}

// The signals are stored as text from the SIGNAL macro, which lets one column hold signals of any
// name. QSignalSpy's string constructor needs the macro's prefix, so a bare signature would not
// do.
void TestLoginPages::leavingClearsTheFields_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("signal");
    QTest::newRow("forgot password")
        << QStringLiteral("forgotButton") << QByteArray(SIGNAL(sgForgotPassword()));
    QTest::newRow("registration") << QStringLiteral("regButton")
                                  << QByteArray(SIGNAL(regButtonClicked()));
    QTest::newRow("server selection")
        << QStringLiteral("changeServerButton") << QByteArray(SIGNAL(changeServerButtonClicked()));
}

void TestLoginPages::leavingClearsTheFields()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, signal);

    Wnd_Auth page;
    // One spy for the signal that should come and one for the log-in that should not: leaving the
    // page must not submit what has been typed.
    QSignalSpy left(&page, signal.constData());
    QSignalSpy sent(&page, &Wnd_Auth::loginData);
    type(page, "loginEdit", QStringLiteral("ivan"));
    type(page, "passwdEdit", SecretPass1);
    // Puts a message up so that the button has all three things to clear: login, password and
    // error.
    page.showError(QStringLiteral("ошибка"));
    click(page, button.toLatin1().constData());
    QCOMPARE(left.size(), 1);
    QCOMPARE(sent.size(), 0);
    QCOMPARE(edit(page, "loginEdit")->text(), QString());
    QCOMPARE(edit(page, "passwdEdit")->text(), QString());
    QCOMPARE(text(page, "errLabel"), QString());
}

// A row names an eye together with the field it belongs to. On pages with two eyes, one connected
// to the neighbouring field would leave its own field masked and fail.
void TestLoginPages::eyeShowsThePasswordWhileHeld_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("eye");
    QTest::addColumn<QString>("field");
    QTest::newRow("log-in") << "auth"
                            << "showPass"
                            << "passwdEdit";
    QTest::newRow("registration") << "registration"
                                  << "showPwd"
                                  << "pwd";
    QTest::newRow("registration confirmation") << "registration"
                                               << "showPwdConfirm"
                                               << "pwdConfirm";
    QTest::newRow("reset") << "reset"
                           << "showPass"
                           << "passwdEdit";
    QTest::newRow("reset confirmation") << "reset"
                                        << "showConfirm"
                                        << "confirmEdit";
}

void TestLoginPages::eyeShowsThePasswordWhileHeld()
{
    QFETCH(QString, page);
    QFETCH(QString, eye);
    QFETCH(QString, field);

    // The pages are of different classes, so they are held through their common base. findChild
    // and the virtual destructor work through QWidget just as well.
    std::unique_ptr<QWidget> window;
    if (page == QLatin1String("auth"))
        window = std::make_unique<Wnd_Auth>();
    else if (page == QLatin1String("registration"))
        window = std::make_unique<Wnd_Registration>();
    else
        window = std::make_unique<Wnd_ResetPwd>();
    auto *icon = child<ClickableLabel>(*window, eye.toLatin1().constData());
    QLineEdit *line = edit(*window, field.toLatin1().constData());

    // The starting state is checked too: without it, a field that was readable from the beginning
    // would pass the check after the press.
    QCOMPARE(line->echoMode(), QLineEdit::Password);
    QTest::mousePress(icon, Qt::LeftButton);
    QCOMPARE(line->echoMode(), QLineEdit::Normal);
    QTest::mouseRelease(icon, Qt::LeftButton);
    QCOMPARE(line->echoMode(), QLineEdit::Password);
    // Other buttons do nothing.
    QTest::mousePress(icon, Qt::RightButton);
    QCOMPARE(line->echoMode(), QLineEdit::Password);
}

// The login column is filled only for the log-in page. The other pages get an empty one, so the
// test does not look for a loginEdit on them.
void TestLoginPages::showingFocusesTheRightField_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("login"); // remembered on the log-in page
    QTest::addColumn<QString>("focused");
    QTest::newRow("log-in, nothing remembered") << "auth" << QString() << "loginEdit";
    // With a login in place only the password is missing, so the focus is expected to skip the
    // first field.
    QTest::newRow("log-in, login remembered") << "auth"
                                              << "ivan"
                                              << "passwdEdit";
    QTest::newRow("registration code") << "code" << QString() << "codeEdit";
    QTest::newRow("registration") << "registration" << QString() << "name";
}

void TestLoginPages::showingFocusesTheRightField()
{
    QFETCH(QString, page);
    QFETCH(QString, login);
    QFETCH(QString, focused);

    std::unique_ptr<QWidget> window;
    if (page == QLatin1String("auth"))
        window = std::make_unique<Wnd_Auth>();
    else if (page == QLatin1String("code"))
        window = std::make_unique<Wnd_RegistrationCode>();
    else
        window = std::make_unique<Wnd_Registration>();
    if (!login.isEmpty())
        edit(*window, "loginEdit")->setText(login);
    // The string form is needed because the window is known here only as a QWidget, which has no
    // sgShow of its own; the name is looked up in the actual class at run time. The spy is made
    // before show(), otherwise the signal would be missed.
    QSignalSpy shown(window.get(), SIGNAL(sgShow()));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(shown.size(), 1);
    // focusWidget() tells which child holds the focus within this window, even when the window is
    // not the active one. hasFocus() would make the test depend on the desktop activating it.
    QCOMPARE(window->focusWidget(), edit(*window, focused.toLatin1().constData()));
}

void TestLoginPages::versionToolTipShowsTheSession_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no session") << QString() << QStringLiteral("Неизвестная сессия");
    // Of the twelve characters the tool tip shows the first five.
    QTest::newRow("session") << QStringLiteral("k2Jx9QmZ0pLr") << QStringLiteral("k2Jx9");
}

void TestLoginPages::versionToolTipShowsTheSession()
{
    QFETCH(QString, session);
    QFETCH(QString, shown);

    Wnd_Auth page;
    auto *version = child<ToolTipLabel>(page, "version");
    // The expected text is a literal, so a change of the version on the label has to be made here
    // as well.
    QCOMPARE(version->text(), QStringLiteral("3.8.7"));
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Asked when the tool tip shows, so a session made after the page counts.
    KorvainSettings::Settings::instance()->setSessionId(session);
    // Called by name through the meta-object system, which works whatever the method's access. A
    // missing or renamed method returns false, so it fails here and not as a wrong text below.
    QVERIFY(QMetaObject::invokeMethod(version, "showToolTip"));
    QCOMPARE(QToolTip::text(), shown);
    // The tool tip belongs to the application and not to the page; hiding it keeps this row's text
    // out of the next one.
    QToolTip::hideText();
}

// The rows stand on both sides of the two limits, 12 and 64 characters. An empty sent column means
// that neither a signal nor a frame may appear.
void TestLoginPages::codeChecks_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("submitFrom");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("sent");

    // Six letters, a hyphen and five digits make exactly 12, the shortest code taken; left(11)
    // drops the last digit and falls just below the limit.
    const QString twelve = QStringLiteral("abcdef-12345");
    // 62 letters plus the two characters "-9" make 64. If the field took a 65th character, the "z"
    // of the last long row would show up in the sent code.
    const QString sixtyFour = QString(62, QLatin1Char('a')) + QStringLiteral("-9");
    QTest::newRow("eleven") << twelve.left(11) << "next"
                            << QStringLiteral("Минимальная длина кода регистрации 12 символов.")
                            << QString();
    QTest::newRow("empty") << QString() << "next"
                           << QStringLiteral("Минимальная длина кода регистрации 12 символов.")
                           << QString();
    QTest::newRow("twelve") << twelve << "next" << QString() << twelve;
    QTest::newRow("sixty-four") << sixtyFour << "next" << QString() << sixtyFour;
    // The 65th character is not taken.
    QTest::newRow("sixty-five typed")
        << sixtyFour + QLatin1Char('z') << "next" << QString() << sixtyFour;
    QTest::newRow("Enter") << twelve << "codeEdit" << QString() << twelve;
}

// Watches two places at once, the page's signal and the frame recorder, so that a code which is
// too short is seen to stop in the page, and a good one to reach the wire unchanged and once.
void TestLoginPages::codeChecks()
{
    QFETCH(QString, typed);
    QFETCH(QString, submitFrom);
    QFETCH(QString, error);
    QFETCH(QString, sent);

    FrameRecorder wire;
    Wnd_RegistrationCode page;
    wireRequests(page);
    QSignalSpy checks(&page, &Wnd_RegistrationCode::checkCode);
    type(page, "codeEdit", typed);
    if (submitFrom == QLatin1String("next"))
        click(page, "next");
    else
        pressEnter(page, "codeEdit");

    QCOMPARE(text(page, "error"), error);
    if (sent.isEmpty()) {
        QCOMPARE(checks.size(), 0);
        QCOMPARE(wire.frames, QStringList());
        return;
    }
    QCOMPARE(checks.size(), 1);
    QCOMPARE(checks.first().first().toString(), sent);
    QCOMPARE(wire.frames,
             QStringList{QStringLiteral("checkRegistrationCode={\"code\":\"%1\"}").arg(sent)});
}

// The refused character stands in the middle of each of the first three rows, so they also show
// that typing goes on after it.
void TestLoginPages::codeKeepsToItsCharacters_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("taken");
    QTest::newRow("space") << QStringLiteral("abc def") << QStringLiteral("abcdef");
    QTest::newRow("underscore") << QStringLiteral("abc_def") << QStringLiteral("abcdef");
    QTest::newRow("Cyrillic") << QStringLiteral("abcжdef") << QStringLiteral("abcdef");
    QTest::newRow("Latin, digits, hyphens")
        << QStringLiteral("Ab-9-zZ") << QStringLiteral("Ab-9-zZ");
}

void TestLoginPages::codeKeepsToItsCharacters()
{
    QFETCH(QString, typed);
    QFETCH(QString, taken);
    Wnd_RegistrationCode page;
    type(page, "codeEdit", typed);
    QCOMPARE(edit(page, "codeEdit")->text(), taken);
}

// The page's reactions to the server, without any wiring: a rejected code stays in the field to be
// corrected, an accepted one is removed.
void TestLoginPages::codeAnswers()
{
    Wnd_RegistrationCode page;
    type(page, "codeEdit", RegistrationCode);
    page.onRegistrationCodeRejected();
    QCOMPARE(text(page, "error"), QStringLiteral("Неверный код регистрации!"));
    QCOMPARE(edit(page, "codeEdit")->text(), RegistrationCode);
    // The next keystroke clears it.
    QTest::keyClick(edit(page, "codeEdit"), Qt::Key_Backspace);
    QCOMPARE(text(page, "error"), QString());

    // This slot takes no argument; the slot of the same name on the registration page is the one
    // that receives the code.
    page.onRegistrationCodeAccepted();
    QCOMPARE(edit(page, "codeEdit")->text(), QString());
}

void TestLoginPages::codeCancelEmptiesThePage()
{
    Wnd_RegistrationCode page;
    QSignalSpy cancelled(&page, &Wnd_RegistrationCode::cancelRegistration);
    // Five characters, fewer than the 12 required, so the click on next leaves an error for cancel
    // to clear along with the text.
    type(page, "codeEdit", QStringLiteral("short"));
    click(page, "next");
    QVERIFY(!text(page, "error").isEmpty());
    click(page, "cancel");
    QCOMPARE(cancelled.size(), 1);
    QCOMPARE(edit(page, "codeEdit")->text(), QString());
    QCOMPARE(text(page, "error"), QString());
}

// Apart from the row with everything empty and the one showing that the match comes before the
// length, each refused row breaks one rule and keeps the other fields valid, so the message points
// to the check meant.
void TestLoginPages::registrationChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("error"); // empty: handed on

    // The server asks for names of 3 and logins of 4 characters at least.
    const QString name = QStringLiteral("Иван Петров");
    const QString login = QStringLiteral("ivan_p");
    QTest::newRow("fine") << name << login << GoodPass << GoodPass << QString();
    // setLimits supplies only the minimum lengths, so this upper limit does not come from there:
    // 49 characters is the longest name taken and 50 is refused.
    QTest::newRow("name of 49") << QString(49, QLatin1Char('n')) << login << GoodPass << GoodPass
                                << QString();
    QTest::newRow("name of 50") << QString(50, QLatin1Char('n')) << login << GoodPass << GoodPass
                                << QStringLiteral("Недопустимая длина имени");
    // Two letters against a minimum of three. Length means characters: in UTF-8 these two would
    // take four bytes and slip through a count of bytes.
    QTest::newRow("name too short") << QStringLiteral("Ив") << login << GoodPass << GoodPass
                                    << QStringLiteral("Недопустимая длина имени");
    QTest::newRow("login too short") << name << QStringLiteral("ivn") << GoodPass << GoodPass
                                     << QStringLiteral("Недопустимая длина логина");
    // With every field empty several checks would fail; the message about the name shows which of
    // them comes first.
    QTest::newRow("name checked before login") << QString() << QString() << QString() << QString()
                                               << QStringLiteral("Недопустимая длина имени");
    // The match comes before the length.
    QTest::newRow("short and different")
        << name << login << QStringLiteral("abc") << QStringLiteral("abd")
        << QStringLiteral("Пароли не совпадают");
    // One short of 8, the same in both fields and with a capital, small letters and digits, so the
    // length is all there is to object to.
    QTest::newRow("seven characters")
        << name << login << QStringLiteral("Abcde12") << QStringLiteral("Abcde12")
        << QStringLiteral("Пароль должен содержать хотя бы 8 символов");
    QTest::newRow("character outside the rule") << name << login << QStringLiteral("Goodpass.12")
                                                << QStringLiteral("Goodpass.12") << PasswordRule;
    // Nine characters with a capital, small letters and digits, so neither length nor kinds are
    // lacking; what is refused are the letters outside the Latin alphabet.
    QTest::newRow("Cyrillic password") << name << login << QStringLiteral("Пароль123")
                                       << QStringLiteral("Пароль123") << PasswordRule;
}

void TestLoginPages::registrationChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, error);

    setLimits(3, 4);
    Wnd_Registration page;
    QSignalSpy sent(&page, &Wnd_Registration::registrate);
    // The code comes from the previous page and has no field here. It has to be handed over before
    // submitting, because it is the fourth value of the registrate signal.
    page.onRegistrationCodeAccepted(RegistrationCode);
    edit(page, "name")->setText(name);
    type(page, "login", login);
    // setText is not held back by a validator, so the passwords arrive as given and it is the
    // check on submission that gets tested. The login, by contrast, is typed through its field's
    // validator.
    edit(page, "pwd")->setText(password);
    edit(page, "pwdConfirm")->setText(confirmation);
    click(page, "regBtn");

    QCOMPARE(text(page, "errorLabel"), error);
    if (!error.isEmpty()) {
        QCOMPARE(sent.size(), 0);
        return;
    }
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first(), (QVariantList{name, login, password, RegistrationCode}));
}

// The frame carries the digest in place of the password and leaves the confirmation out, as that
// serves only the check in the page. The arg() with two values fills both places in one pass, so a
// percent sign in the first could not be mistaken for the second place.
void TestLoginPages::registrationReachesTheWire()
{
    setLimits(3, 4);
    FrameRecorder wire;
    Wnd_Registration page;
    wireRequests(page);
    page.onRegistrationCodeAccepted(RegistrationCode);
    edit(page, "name")->setText(QStringLiteral("Ivan"));
    type(page, "login", QStringLiteral("ivan-p"));
    edit(page, "pwd")->setText(GoodPass);
    edit(page, "pwdConfirm")->setText(GoodPass);
    click(page, "regBtn");
    QCOMPARE(wire.frames,
             QStringList{QStringLiteral("registerUser={\"code\":\"%1\",\"login\":\"ivan-p\","
                                        "\"name\":\"Ivan\",\"pass\":\"%2\"}")
                             .arg(RegistrationCode, GoodPassCredential)});
}

// The form is the same in every row; only the field in which Enter is pressed changes.
void TestLoginPages::enterInAnyRegistrationFieldSubmits_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("name") << QStringLiteral("name");
    QTest::newRow("login") << QStringLiteral("login");
    QTest::newRow("password") << QStringLiteral("pwd");
    QTest::newRow("confirmation") << QStringLiteral("pwdConfirm");
}

// As on the log-in page: Enter runs the checks and hands the form on as the button does.
void TestLoginPages::enterInAnyRegistrationFieldSubmits()
{
    QFETCH(QString, field);
    setLimits(3, 4);
    Wnd_Registration page;
    QSignalSpy sent(&page, &Wnd_Registration::registrate);
    page.onRegistrationCodeAccepted(RegistrationCode);
    edit(page, "name")->setText(QStringLiteral("Ivan"));
    type(page, "login", QStringLiteral("ivan-p"));
    edit(page, "pwd")->setText(GoodPass);
    // One extra character at the end makes the two differ, so the first Enter has to run the
    // checks and stop with an error. Without this step, an Enter that skips the checks would go
    // unnoticed.
    edit(page, "pwdConfirm")->setText(GoodPass + QLatin1Char('3'));
    pressEnter(page, field.toLatin1().constData());
    QCOMPARE(text(page, "errorLabel"), QStringLiteral("Пароли не совпадают"));
    QCOMPARE(sent.size(), 0);

    edit(page, "pwdConfirm")->setText(GoodPass);
    pressEnter(page, field.toLatin1().constData());
    QCOMPARE(text(page, "errorLabel"), QString());
    // The spy has been counting since before the first Enter, so one signal in total means that
    // the refused attempt emitted nothing.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first(),
             (QVariantList{QStringLiteral("Ivan"), QStringLiteral("ivan-p"), GoodPass,
                           RegistrationCode}));
    // The submitted login must still be available after the form has been handed on.
    QCOMPARE(page.submittedLogin(), QStringLiteral("ivan-p"));
}

// Single separators are kept, while the second of two equal ones in a row is refused as it is
// typed: a, _, _, b gives "a_b".
void TestLoginPages::loginKeepsToItsCharacters_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("taken");
    QTest::newRow("mixed") << QStringLiteral("a_b-c") << QStringLiteral("a_b-c");
    QTest::newRow("doubled underscore") << QStringLiteral("a__b") << QStringLiteral("a_b");
    QTest::newRow("doubled hyphen") << QStringLiteral("a--b") << QStringLiteral("a-b");
    QTest::newRow("space") << QStringLiteral("ab cd") << QStringLiteral("abcd");
    QTest::newRow("Cyrillic") << QStringLiteral("abжc") << QStringLiteral("abc");
}

void TestLoginPages::loginKeepsToItsCharacters()
{
    QFETCH(QString, typed);
    QFETCH(QString, taken);
    Wnd_Registration page;
    type(page, "login", typed);
    QCOMPARE(edit(page, "login")->text(), taken);
}

// The errors column is the server's list of refused fields and times says how often the answer is
// given to the same page. The messages end in a line break, which keeps them on separate lines
// when they pile up in the label.
void TestLoginPages::registrationRefusals_data()
{
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<int>("times");
    QTest::addColumn<QString>("shown");

    QTest::newRow("login") << QStringList{QStringLiteral("login")} << 1
                           << QStringLiteral("Пользователь с таким логином уже существует\n");
    // Both names are known to the page, but the one standing first in the list decides the
    // message.
    QTest::newRow("only the first of several")
        << QStringList{QStringLiteral("email"), QStringLiteral("login")} << 1
        << QStringLiteral("Пользователь с таким eMail уже существует\n");
    QTest::newRow("password") << QStringList{QStringLiteral("password")} << 1
                              << QStringLiteral("Пароль не может быть пустым\n");
    QTest::newRow("name") << QStringList{QStringLiteral("name")} << 1
                          << QStringLiteral("Имя не может быть пустым\n");
    QTest::newRow("invitation") << QStringList{QStringLiteral("invited_by")} << 1
                                << QStringLiteral("Приглашение не действительно\n");
    // A name the page has no message for leaves the label empty, and so does an empty list.
    QTest::newRow("unknown name") << QStringList{QStringLiteral("phone")} << 1 << QString();
    QTest::newRow("empty list") << QStringList() << 1 << QString();
    // Only typing clears the label, so a second refusal is added to the first.
    QTest::newRow("refused twice")
        << QStringList{QStringLiteral("login")} << 2
        << QStringLiteral("Пользователь с таким логином уже существует\n"
                          "Пользователь с таким логином уже существует\n");
}

void TestLoginPages::registrationRefusals()
{
    QFETCH(QStringList, errors);
    QFETCH(int, times);
    QFETCH(QString, shown);

    // A fresh page for each row, because the label collects messages and would otherwise still
    // hold those of the row before.
    Wnd_Registration page;
    for (int i = 0; i < times; ++i)
        page.onRegistrationFailed(errors);
    QCOMPARE(text(page, "errorLabel"), shown);
}

void TestLoginPages::registrationCancelAndTyping()
{
    setLimits(3, 4);
    Wnd_Registration page;
    QSignalSpy cancelled(&page, &Wnd_Registration::cancelRegistration);
    const char *fields[] = {"name", "login", "pwd", "pwdConfirm"};
    // The refusal is repeated for each field, since the key press in the previous one has cleared
    // the label. The letter typed stays behind, so all four fields have content when cancel is
    // clicked.
    for (const char *field : fields) {
        page.onRegistrationFailed({QStringLiteral("login")});
        QVERIFY(!text(page, "errorLabel").isEmpty());
        QTest::keyClick(edit(page, field), Qt::Key_A);
        QCOMPARE(text(page, "errorLabel"), QString());
    }
    click(page, "cancelBtn");
    QCOMPARE(cancelled.size(), 1);
    for (const char *field : fields)
        QCOMPARE(edit(page, field)->text(), QString());

    // A successful registration empties the form the same way.
    for (const char *field : fields)
        edit(page, field)->setText(QStringLiteral("abcd"));
    // Called directly here; it must empty the same four fields without going through cancel.
    page.clearForm();
    for (const char *field : fields)
        QCOMPARE(edit(page, field)->text(), QString());
}

void TestLoginPages::passwordRuleFitsTheWindow()
{
    setLimits(3, 4);
    Wnd_Registration page;
    // A name and a login of four letters satisfy the limits of 3 and 4, and the password is nine
    // characters long and repeated alike, so the character rule is the check left to fail and its
    // long text appears.
    edit(page, "name")->setText(QStringLiteral("Ivan"));
    type(page, "login", QStringLiteral("ivan"));
    edit(page, "pwd")->setText(QStringLiteral("pass.word"));
    edit(page, "pwdConfirm")->setText(QStringLiteral("pass.word"));
    // The text has to be in the label before the width is asked for: a label that did not wrap
    // would add the length of the whole line to the page's minimum width.
    click(page, "regBtn");
    QCOMPARE(text(page, "errorLabel"), PasswordRule);
    // The main window is 800 px wide at least; the paragraph wraps within the fields' column.
    QVERIFY2(page.minimumSizeHint().width() <= 800,
             qPrintable(QString::number(page.minimumSizeHint().width())));
}

// The page has two steps in one stacked widget, told apart by object name: "request" asks for the
// address, "save" takes the code and the new password.
void TestLoginPages::resetStartsAtTheAddress()
{
    Wnd_ResetPwd page;
    auto *stack = child<QStackedWidget>(page, "stackedWidget");
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("request"));
}

// An empty sent column means that no request may be emitted; enter chooses between the Enter key
// and the button.
void TestLoginPages::emailChecks_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("sent");

    QTest::newRow("empty") << QString() << false << QStringLiteral("Пожалуйста, введите email.")
                           << QString();
    QTest::newRow("blanks only") << QStringLiteral("   ") << false
                                 << QStringLiteral("Пожалуйста, введите email.") << QString();
    // Blanks are removed from both ends before the address is handed on, and what is left is sent.
    QTest::newRow("address, trimmed") << QStringLiteral("  ivan@example.org ") << false << QString()
                                      << QStringLiteral("ivan@example.org");
    // Not checked further here.
    QTest::newRow("anything else")
        << QStringLiteral("ivan") << true << QString() << QStringLiteral("ivan");
}

void TestLoginPages::emailChecks()
{
    QFETCH(QString, typed);
    QFETCH(bool, enter);
    QFETCH(QString, error);
    QFETCH(QString, sent);

    Wnd_ResetPwd page;
    QSignalSpy requests(&page, &Wnd_ResetPwd::getCode);
    type(page, "emailEdit", typed);
    if (enter)
        pressEnter(page, "emailEdit");
    else
        click(page, "sendCode");
    QCOMPARE(text(page, "requestError"), error);
    if (sent.isEmpty()) {
        QCOMPARE(requests.size(), 0);
        return;
    }
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().first().toString(), sent);
    // Once the request has been handed on the field is emptied, unlike the login on the log-in
    // page.
    QCOMPARE(edit(page, "emailEdit")->text(), QString());
    // Typing clears an error.
    page.onPasswordResetRequestResult(false);
    QTest::keyClick(edit(page, "emailEdit"), Qt::Key_A);
    QCOMPARE(text(page, "requestError"), QString());
}

// The rows fix the order of the checks: missing fields first, then the length, then the match. An
// empty error means that the code and password are handed on.
void TestLoginPages::newPasswordChecks_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("error");

    QTest::newRow("no code") << QString() << NewPass << NewPass
                             << QStringLiteral("Заполните все поля!");
    // An empty password is also shorter than 8, yet the message is the one about missing fields,
    // so that check comes before the length.
    QTest::newRow("no password") << ResetCode << QString() << NewPass
                                 << QStringLiteral("Заполните все поля!");
    QTest::newRow("no confirmation")
        << ResetCode << NewPass << QString() << QStringLiteral("Заполните все поля!");
    // The length comes before the match.
    QTest::newRow("seven characters, different")
        << ResetCode << QStringLiteral("Abcde12") << QStringLiteral("Xbcde12")
        << QStringLiteral("Минимальная длина пароля 8 символов.");
    QTest::newRow("different") << ResetCode << NewPass << NewPass + QLatin1Char('!')
                               << QStringLiteral("Пароли не совпадают!");
    // No character rule on this page.
    QTest::newRow("any characters") << ResetCode << QStringLiteral("пароль с пробелами")
                                    << QStringLiteral("пароль с пробелами") << QString();
    QTest::newRow("fine") << ResetCode << NewPass << NewPass << QString();
}

void TestLoginPages::newPasswordChecks()
{
    QFETCH(QString, code);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, error);

    Wnd_ResetPwd page;
    // Brings the page to its second step, as a positive answer from the server would.
    page.onPasswordResetRequestResult(true);
    // A QSignalSpy would keep only the arguments. The lambda also reads the three fields during
    // delivery, which shows whether they are emptied before the signal or only afterwards. It
    // holds references to locals, which is fine because the signals it waits for are emitted
    // within this test.
    QList<QStringList> seen; // the fields as they were while the signal was delivered
    connect(&page, &Wnd_ResetPwd::saveNewPassword, this, [&](QString c, QString p) {
        seen << QStringList{c, p, edit(page, "codeEdit")->text(), edit(page, "passwdEdit")->text(),
                            edit(page, "confirmEdit")->text()};
    });
    edit(page, "codeEdit")->setText(code);
    edit(page, "passwdEdit")->setText(password);
    edit(page, "confirmEdit")->setText(confirmation);
    click(page, "savePass");

    QCOMPARE(text(page, "restoreError"), error);
    if (!error.isEmpty()) {
        QCOMPARE(seen.size(), 0);
        QCOMPARE(edit(page, "passwdEdit")->text(), password);
        return;
    }
    QCOMPARE(seen.size(), 1);
    // Code and password as typed, then three empty strings: the fields were already cleared when
    // the signal arrived.
    QCOMPARE(seen.first(), (QStringList{code, password, QString(), QString(), QString()}));
    // A refusal shows its error over the empty fields.
    page.onPasswordResetResult(false);
    QCOMPARE(text(page, "restoreError"), QStringLiteral("Ошибка в сохранении пароля!"));
    // The page stays on the second step, so the user can try again without asking for another
    // code.
    QCOMPARE(child<QStackedWidget>(page, "stackedWidget")->currentWidget()->objectName(),
             QStringLiteral("save"));
}

void TestLoginPages::enterInAnyFieldSaves_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("code") << QStringLiteral("codeEdit");
    QTest::newRow("password") << QStringLiteral("passwdEdit");
    QTest::newRow("confirmation") << QStringLiteral("confirmEdit");
}

// Enter is pressed twice in the same field, first with the form empty and then with it complete,
// so both the refusal and the handing on are seen from each of the three.
void TestLoginPages::enterInAnyFieldSaves()
{
    QFETCH(QString, field);
    Wnd_ResetPwd page;
    page.onPasswordResetRequestResult(true);
    QSignalSpy saves(&page, &Wnd_ResetPwd::saveNewPassword);
    pressEnter(page, field.toLatin1().constData());
    QCOMPARE(text(page, "restoreError"), QStringLiteral("Заполните все поля!"));
    // Typing in any of the three clears the error.
    QTest::keyClick(edit(page, field.toLatin1().constData()), Qt::Key_A);
    QCOMPARE(text(page, "restoreError"), QString());

    // setText replaces the letter typed just before, whichever field it went into.
    edit(page, "codeEdit")->setText(ResetCode);
    edit(page, "passwdEdit")->setText(NewPass);
    edit(page, "confirmEdit")->setText(NewPass);
    pressEnter(page, field.toLatin1().constData());
    // The spy was connected before the first Enter, so a count of one also shows that the empty
    // form was not handed on.
    QCOMPARE(saves.size(), 1);
}

// Plays the server's four answers in the order in which a user could meet them, leaving out the
// refused password, which newPasswordChecks covers.
void TestLoginPages::resetAnswers()
{
    Wnd_ResetPwd page;
    auto *stack = child<QStackedWidget>(page, "stackedWidget");
    QSignalSpy left(&page, &Wnd_ResetPwd::cancel);

    page.onPasswordResetRequestResult(false);
    QCOMPARE(text(page, "requestError"), QStringLiteral("Ошибка в email!"));
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("request"));

    page.onPasswordResetRequestResult(true);
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("save"));
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(page.focusWidget(), edit(page, "codeEdit"));

    // A saved password leaves the page by the same cancel signal as the cancel button, and the
    // stack returns to the address step for the next use.
    page.onPasswordResetResult(true);
    QCOMPARE(left.size(), 1);
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("request"));
}

void TestLoginPages::resetCancelGoesBackEmpty()
{
    Wnd_ResetPwd page;
    QSignalSpy left(&page, &Wnd_ResetPwd::cancel);
    edit(page, "emailEdit")->setText(QStringLiteral("ivan@example.org"));
    // First a refusal, which writes an error on the address step, then an acceptance, which moves
    // on to the second. Cancel then has to clean up both steps, including the one not in view.
    page.onPasswordResetRequestResult(false);
    page.onPasswordResetRequestResult(true);
    edit(page, "codeEdit")->setText(ResetCode);
    edit(page, "passwdEdit")->setText(NewPass);
    // Differs from the new password, so saving stops at the match and leaves an error for cancel
    // to remove.
    edit(page, "confirmEdit")->setText(QStringLiteral("x"));
    click(page, "savePass");
    QVERIFY(!text(page, "restoreError").isEmpty());

    click(page, "cancel");
    QCOMPARE(left.size(), 1);
    QCOMPARE(child<QStackedWidget>(page, "stackedWidget")->currentWidget()->objectName(),
             QStringLiteral("request"));
    for (const char *field : {"emailEdit", "codeEdit", "passwdEdit", "confirmEdit"})
        QCOMPARE(edit(page, field)->text(), QString());
    QCOMPARE(text(page, "requestError"), QString());
    QCOMPARE(text(page, "restoreError"), QString());
}

// Both frames of a reset in their order. The recorder gives no answers, so the server's consent
// between the two is played by calling the slot; without it the page would still be at the address
// step.
void TestLoginPages::resetReachesTheWire()
{
    FrameRecorder wire;
    Wnd_ResetPwd page;
    wireRequests(page);
    type(page, "emailEdit", QStringLiteral("ivan@example.org"));
    click(page, "sendCode");
    page.onPasswordResetRequestResult(true);
    edit(page, "codeEdit")->setText(ResetCode);
    edit(page, "passwdEdit")->setText(NewPass);
    edit(page, "confirmEdit")->setText(NewPass);
    click(page, "savePass");
    QCOMPARE(wire.frames,
             (QStringList{QStringLiteral("passwordResetRequest={\"email\":\"ivan@example.org\"}"),
                          QStringLiteral("passwordReset={\"code\":\"%1\",\"password\":\"%2\"}")
                              .arg(ResetCode, NewPassCredential)}));
}

// Sends one request from each of five pages with the wiring in place, then searches the captured
// log for everything that must not appear there. The pages are all kept alive until the end, so
// the search covers the whole run.
void TestLoginPages::noSecretInTheLog()
{
    setLimits(3, 4);
    KorvainSettings::Settings::instance()->setSessionId(QStringLiteral("k2Jx9QmZ0pLr"));
    // Created before the pages, so that what they log from their construction on is captured.
    LogCapture log;
    FrameRecorder wire;

    Wnd_Auth auth;
    wireRequests(auth);
    type(auth, "loginEdit", QStringLiteral("ivan"));
    type(auth, "passwdEdit", SecretPass1);
    click(auth, "entranceButton");

    Wnd_RegistrationCode code;
    wireRequests(code);
    type(code, "codeEdit", RegistrationCode);
    click(code, "next");

    Wnd_Registration registration;
    wireRequests(registration);
    registration.onRegistrationCodeAccepted(RegistrationCode);
    edit(registration, "name")->setText(QStringLiteral("Ivan"));
    type(registration, "login", QStringLiteral("ivan-p"));
    edit(registration, "pwd")->setText(GoodPass);
    edit(registration, "pwdConfirm")->setText(GoodPass);
    click(registration, "regBtn");

    Wnd_ResetPwd reset;
    wireRequests(reset);
    // Goes straight to the second step without asking for a code, so this page adds one frame and
    // not two.
    reset.onPasswordResetRequestResult(true);
    edit(reset, "codeEdit")->setText(ResetCode);
    edit(reset, "passwdEdit")->setText(NewPass);
    edit(reset, "confirmEdit")->setText(NewPass);
    click(reset, "savePass");

    // The fifth request: login is called directly with the password, without using any field. With
    // one frame from each of the other four pages this makes the total checked below.
    Wnd_PinCode pin;
    wireRequests(pin);
    pin.login(SecretPass1);
    QCOMPARE(pin.sessionShort(), QStringLiteral("k2Jx9"));

    // Everything went out, and the log saw it go.
    QCOMPARE(wire.frames.size(), 5);
    // An empty log would let the search below pass without having looked at anything.
    QVERIFY(!log.lines().isEmpty());
    // Passwords are listed both as typed and as digests, since neither form may be logged. For the
    // session its first five characters are enough: a line with the full identifier contains them
    // too.
    const QStringList secrets{
        SecretPass1,       SecretPass1Credential, GoodPass,  GoodPassCredential,     NewPass,
        NewPassCredential, RegistrationCode,      ResetCode, QStringLiteral("k2Jx9")};
    // QVERIFY2 leaves the test at the first match and prints the line concerned, which shows where
    // the logging has to be changed.
    for (const QString &line : log.lines())
        for (const QString &secret : secrets)
            QVERIFY2(!line.contains(secret), qPrintable(line));
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the code moc
// generates for it has to be included after the definition; without it the test would not link.
KORVAIN_SANDBOXED_TEST_MAIN(TestLoginPages)
#include "tst_loginpages.moc"
