// What a user types on the pages before and around a log-in (the log-in, the password reset's
// two steps, the registration code and the registration, the lock page's password and log-out)
// while the connection is down, or up and not yet greeted, stays on the page, which says why;
// nothing is written, no loading page comes. Once connected again the same press sends it once,
// and it goes through. Each page against the test server: the drop, the press, the reconnect.
#include "MainWindowTestMain.h"

#include "ServerSession.h"
#include "contacts/ContactList.h"
#include "ui/main/Wnd_PinCode.h"
#include "ui/main/Wnd_Registration.h"
#include "ui/main/Wnd_RegistrationCode.h"
#include "ui/main/Wnd_ResetPwd.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStackedWidget>

namespace {

// Each value picks the page, fields, button, message and command of a row through the switches
// below. The two reset values share Wnd_ResetPwd and the two lock values share Wnd_PinCode, so the
// page class alone does not tell the forms of a pair apart.
enum class Form {
    LogIn,
    ResetAddress,
    ResetPassword,
    RegistrationCode,
    Registration,
    LockPassword,
    LockLogOut
};

// open() logs in with this pair for the lock page rows and typedInto() types it for the log-in
// rows, so the test server has to hold a matching account; checkThrough() expects its id to be
// 1001.
const QString Alice = QStringLiteral("alice");
const QString AlicePassword = QStringLiteral("alice-demo-1");
// Has to differ from AlicePassword: checkThrough() compares the credential stored for Alice with
// this one to see that the password was really changed.
const QString NewPassword = QStringLiteral("Fresh-pass-71");
const QString InvitationCode = QStringLiteral("INV-7f3a9c2e41b8");

// The command each form sends.
QString commandOf(Form form)
{
    // The lock page's password goes out under the same command as the log-in page's. Frames are
    // counted by this name, so other commands sent on the way to a form do not disturb a row's
    // count.
    switch (form) {
    case Form::LogIn:
    case Form::LockPassword:
        return QStringLiteral("login");
    case Form::ResetAddress:
        return QStringLiteral("passwordResetRequest");
    case Form::ResetPassword:
        return QStringLiteral("passwordReset");
    case Form::RegistrationCode:
        return QStringLiteral("checkRegistrationCode");
    case Form::Registration:
        return QStringLiteral("registerUser");
    case Form::LockLogOut:
        return QStringLiteral("logout");
    }
    return QString();
}

// Null for a null page as well as for a name that no descendant of type T carries: findChild()
// searches the whole subtree by object name and type together.
template <typename T> T *child(QWidget *page, const char *name)
{
    return page ? page->findChild<T *>(QLatin1String(name)) : nullptr;
}

QLineEdit *edit(QWidget *page, const char *name)
{
    return child<QLineEdit>(page, name);
}

// Null until the QML source has loaded, as there is no root object before that; open() therefore
// waits for the Ready status before a step looks for an item.
QQuickItem *item(QQuickWidget *view, const char *name)
{
    return view && view->rootObject()
               ? view->rootObject()->findChild<QQuickItem *>(QLatin1String(name))
               : nullptr;
}

// A click where the user would click on the lock page.
void click(QQuickWidget *view, const char *name)
{
    QQuickItem *target = item(view, name);
    QVERIFY(target);
    // The item's centre is taken in its own coordinates and mapped to the scene, which fills the
    // widget. An item of 120 by 40 whose corner lies at (200, 300) is clicked at (260, 320).
    QTest::mouseClick(
        view, Qt::LeftButton, Qt::NoModifier,
        target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
}

// The object name of a line edit and its text. type() fills the fields from such a list and
// checkKept() compares them with the same list, so the expected text cannot drift from the typed
// one.
struct Field {
    const char *name;
    QString text;
};

// What the user types on each form.
QVector<Field> typedInto(Form form, const QString &resetCode)
{
    switch (form) {
    case Form::LogIn:
        return {{"loginEdit", Alice}, {"passwdEdit", AlicePassword}};
    case Form::ResetAddress:
        return {{"emailEdit", QStringLiteral("alice@example.org")}};
    case Form::ResetPassword:
        return {{"codeEdit", resetCode}, {"passwdEdit", NewPassword}, {"confirmEdit", NewPassword}};
    case Form::RegistrationCode:
        return {{"codeEdit", InvitationCode}};
    case Form::Registration:
        // The login comes back later: checkThrough() looks for an account of that name on the
        // server and for the same text in the log-in page's field.
        return {{"name", QStringLiteral("Дмитрий")},
                {"login", QStringLiteral("dmitri")},
                {"pwd", QStringLiteral("Goodpass12")},
                {"pwdConfirm", QStringLiteral("Goodpass12")}};
    // The lock page has no line edits: type() sends its password as key presses, and the log-out
    // needs nothing typed, so there the loop over this list runs zero times.
    default:
        return {};
    }
}

// The page's message line and what it says without a connection.
struct Message {
    // Names a QLabel on the widget pages but a QML item with a "text" property on the lock page;
    // checkKept() looks it up accordingly.
    const char *label;
    QString text;
};

Message offlineMessage(Form form)
{
    // The ending shared by the messages. The whole text is compared, so a log-in has to say
    // exactly "No connection to the server: you were not logged in. Log in again once the
    // connection is back."
    const QString again = QStringLiteral(" once the connection is back.");
    switch (form) {
    case Form::LogIn:
        return {"errLabel",
                "No connection to the server: you were not logged in. Log in again" + again};
    case Form::ResetAddress:
        return {"requestError",
                "No connection to the server: the code was not requested. Request it again" +
                    again};
    case Form::ResetPassword:
        return {"restoreError",
                "No connection to the server: the password was not saved. Save it again" + again};
    case Form::RegistrationCode:
        return {"error",
                "No connection to the server: the code was not checked. Press “Next” again" +
                    again};
    case Form::Registration:
        return {"errorLabel",
                "No connection to the server: you were not registered. Register again" + again};
    case Form::LockPassword:
        return {"notice",
                "No connection to the server: the password was not sent. Press “OK” again" + again};
    case Form::LockLogOut:
        return {"notice",
                "No connection to the server: you were not logged out. Log out again" + again};
    }
    return {};
}

// Separates the forms that need a logged-in session first, are read through QML properties and can
// stay in front across the reconnect from those reached by way of the log-in page.
bool onLockPage(Form form)
{
    return form == Form::LockPassword || form == Form::LockLogOut;
}

} // namespace

// Lets a Form travel through the test table by addColumn() and QFETCH. It has to stand outside the
// unnamed namespace, because the macro specialises a template of Qt's global namespace.
Q_DECLARE_METATYPE(Form)

class TestOfflineLogIn : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aFormWithoutAConnectionKeepsWhatWasTyped_data();
    void aFormWithoutAConnectionKeepsWhatWasTyped();

private:
    // The window on the form's page, connected, with what the form needs from the server.
    void open(MainWindow &window, Form form);
    // Null when a page of another class is in front, except for the log-in form, whose page is
    // returned whether it is shown or not; callers that need it in front compare it with
    // currentPage() too.
    QWidget *formPage(MainWindow &window, Form form);
    void type(MainWindow &window, Form form);
    void press(MainWindow &window, Form form);
    // The page as the user left it: what was typed, the message, no loading page.
    void checkKept(MainWindow &window, Form form);
    // Back on the form, as the user goes there from the page the reconnect brings.
    void backTo(MainWindow &window, Form form);
    // The press after the reconnect went through.
    void checkThrough(MainWindow &window, Form form);

    // Started anew by init() for each row and finished by cleanup(), so accounts changed by one
    // row are not carried into the next through this object.
    KorvainTestServer *server = nullptr;
    QStringList tapped; // what the client wrote, or would have
    // Set by the server's signal, so a code that is not empty also proves that a request reached
    // the server. backTo() and checkThrough() both rely on that.
    QString resetCode;
};

void TestOfflineLogIn::initTestCase()
{
    // A skip in initTestCase() skips the whole class: without trust in the certificate no row
    // could connect.
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
}

void TestOfflineLogIn::init()
{
    server = ServerSession::start(this);
    QVERIFY(server);
    // The code is taken straight from the server object, as the reset form has to be filled with
    // the one really issued.
    connect(server, &KorvainTestServer::resetCodeIssued, this,
            [this](const QString &, const QString &code) { resetCode = code; });
    // The test object lives through all the rows, so a code or frame left by the last one would
    // otherwise satisfy this row's waits or spoil its counts.
    tapped.clear();
    resetCode.clear();
    WSClient::instance()->setFrameTap([this](const QString &frame) { tapped << frame; });
}

void TestOfflineLogIn::cleanup()
{
    // The tap holds a pointer to this test object while the client is a singleton, so it is
    // removed here, which Qt Test runs after a failed row too.
    WSClient::instance()->setFrameTap(nullptr);
    ServerSession::finish(server);
}

QWidget *TestOfflineLogIn::formPage(MainWindow &window, Form form)
{
    QWidget *page = window.currentPage();
    switch (form) {
    case Form::LogIn:
        return window.authorisationPage();
    case Form::ResetAddress:
    case Form::ResetPassword:
        return qobject_cast<Wnd_ResetPwd *>(page);
    case Form::RegistrationCode:
        return qobject_cast<Wnd_RegistrationCode *>(page);
    case Form::Registration:
        return qobject_cast<Wnd_Registration *>(page);
    case Form::LockPassword:
    case Form::LockLogOut:
        return qobject_cast<Wnd_PinCode *>(page);
    }
    return nullptr;
}

void TestOfflineLogIn::open(MainWindow &window, Form form)
{
    // The lock page is reached through a real session: log in, collapse the window, which locks
    // it, then bring it back. The other forms start from the log-in page and go on through
    // backTo().
    if (onLockPage(form)) {
        QVERIFY(ServerSession::logIn(window, Alice, AlicePassword));
        window.makeCollapse();
        QVERIFY(qobject_cast<Wnd_PinCode *>(window.currentPage()));
        // Brought back to type in, the session still locked.
        window.showApplication();
        // Key presses and focus need the active window; typing earlier could leave the password
        // field empty.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Asked for again, not kept from the check above, because showApplication() has run in
        // between.
        auto *pin = qobject_cast<Wnd_PinCode *>(window.currentPage());
        QVERIFY(pin);
        QTRY_COMPARE_WITH_TIMEOUT(pin->status(), QQuickWidget::Ready, 20000);
        return;
    }
    // A fixed size gives the message labels the same room in each run, which matters to the layout
    // checks in checkKept().
    window.resize(1000, 700);
    window.show();
    // Nothing here asks for the log-in page: the window gets there by itself after it is shown,
    // and the wait allows up to two minutes for it.
    QVERIFY(runEventLoopUntil([&] { return window.currentPage() == window.authorisationPage(); },
                              120000));
    backTo(window, form);
}

// Called twice in a row's life, by open() and after the reconnect, both times with the log-in page
// in front. The log-in form has no step of its own and only passes the checks at the end.
void TestOfflineLogIn::backTo(MainWindow &window, Form form)
{
    Wnd_Auth *auth = window.authorisationPage();
    switch (form) {
    case Form::ResetAddress:
        child<QPushButton>(auth, "forgotButton")->click();
        break;
    case Form::ResetPassword:
        child<QPushButton>(auth, "forgotButton")->click();
        // The code is asked for while connected; the reset page keeps its step.
        if (resetCode.isEmpty()) {
            // Reached on the first visit only. After the reconnect resetCode is still set, and
            // another request would replace it while the page holds the code typed before.
            edit(window.currentPage(), "emailEdit")->setText(QStringLiteral("alice@example.org"));
            child<QPushButton>(window.currentPage(), "sendCode")->click();
            // Two things have to come together: the server's signal that a code exists, and the
            // reset page in front, since another page may show while the request runs.
            QTRY_VERIFY_WITH_TIMEOUT(
                !resetCode.isEmpty() && qobject_cast<Wnd_ResetPwd *>(window.currentPage()), 20000);
        }
        break;
    case Form::RegistrationCode:
        child<QPushButton>(auth, "regButton")->click();
        break;
    case Form::Registration: {
        // The code is accepted while connected, as often as the way to the form needs it.
        child<QPushButton>(auth, "regButton")->click();
        QLineEdit *code = edit(window.currentPage(), "codeEdit");
        QVERIFY(code);
        code->setText(InvitationCode);
        QTest::keyClick(code, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Wnd_Registration *>(window.currentPage()), 20000);
        break;
    }
    default:
        break;
    }
    // The first check catches a wrong page class; the second is needed for the log-in page, which
    // formPage() returns even when it is hidden.
    QVERIFY(formPage(window, form));
    QCOMPARE(window.currentPage(), formPage(window, form));
}

void TestOfflineLogIn::type(MainWindow &window, Form form)
{
    if (form == Form::LockPassword) {
        auto *pin = qobject_cast<Wnd_PinCode *>(window.currentPage());
        pin->setFocus();
        QTest::keyClicks(pin, AlicePassword);
        // Makes sure the keys arrived before anything else is tested; with an empty field the
        // later check that the password was kept would fail for the wrong reason.
        QCOMPARE(item(pin, "password")->property("dataText").toString(), AlicePassword);
        return;
    }
    for (const Field &field : typedInto(form, resetCode)) {
        QLineEdit *line = edit(formPage(window, form), field.name);
        QVERIFY2(line, field.name);
        // Replaces the field's content instead of adding to it, so a field that already holds text
        // ends up with exactly the expected one.
        line->setText(field.text);
    }
}

void TestOfflineLogIn::press(MainWindow &window, Form form)
{
    QWidget *page = formPage(window, form);
    QVERIFY(page);
    // click() does nothing on a disabled button. A form that stayed disabled after the offline
    // press would thus send nothing on the second press, and the frame count at the end of the row
    // would show it.
    switch (form) {
    case Form::LogIn:
        QTest::keyClick(edit(page, "passwdEdit"), Qt::Key_Return);
        break;
    case Form::ResetAddress:
        child<QPushButton>(page, "sendCode")->click();
        break;
    case Form::ResetPassword:
        child<QPushButton>(page, "savePass")->click();
        break;
    case Form::RegistrationCode:
        child<QPushButton>(page, "next")->click();
        break;
    case Form::Registration:
        child<QPushButton>(page, "regBtn")->click();
        break;
    case Form::LockPassword:
        QTest::keyClick(page, Qt::Key_Return);
        break;
    case Form::LockLogOut:
        click(qobject_cast<QQuickWidget *>(page), "logoutButton");
        break;
    }
}

void TestOfflineLogIn::checkKept(MainWindow &window, Form form)
{
    QWidget *page = formPage(window, form);
    QVERIFY2(page, "the form's page is no longer shown");
    // For the log-in form this is the check that matters, as its page is never null.
    QCOMPARE(window.currentPage(), page);
    // Runs of anything but letters in the row's name become one dash: "log-in, greeting on its
    // way" is saved as "offline-log-in-greeting-on-its-way.png".
    const QString picture = QString::fromLocal8Bit(qgetenv("KORVAIN_TEST_BINARY_DIR")) +
                            QStringLiteral("/offline-%1.png")
                                .arg(QString::fromLatin1(QTest::currentDataTag())
                                         .replace(QRegularExpression(QStringLiteral("[^A-Za-z]+")),
                                                  QStringLiteral("-")));
    const Message message = offlineMessage(form);
    if (onLockPage(form)) {
        auto *pin = qobject_cast<Wnd_PinCode *>(page);
        // The empty string is the base state of a QML item, so a screen that had switched to some
        // other state fails here.
        QCOMPARE(pin->rootObject()->state(), QString());
        QCOMPARE(item(pin, "password")->property("dataText").toString(),
                 form == Form::LockPassword ? AlicePassword : QString());
        QQuickItem *notice = item(pin, message.label);
        QVERIFY(notice);
        QCOMPARE(notice->property("text").toString(), message.text);
        QVERIFY(notice->isVisible());
        // The press has to be repeatable, so neither the field nor the buttons may stay disabled.
        for (const char *name : {"password", "acceptButton", "logoutButton"})
            QVERIFY2(item(pin, name)->isEnabled(), name);
        QCOMPARE(window.sessionState(), int(MainWindow::Locked));
        // For a look at the page, once its scene shows the notice.
        QSignalSpy drawn(pin->quickWindow(), &QQuickWindow::afterRendering);
        // The spy is set up before the update is asked for, so the frame cannot be missed;
        // grabbing without the wait could save the scene from before the notice.
        pin->update();
        QVERIFY(drawn.wait(20000));
        QVERIFY(window.grab().save(picture));
        return;
    }
    for (const Field &field : typedInto(form, resetCode))
        QCOMPARE(edit(page, field.name)->text(), field.text);
    auto *label = child<QLabel>(page, message.label);
    QVERIFY(label);
    QCOMPARE(label->text(), message.text);
    // Shown whole, inside the window, once laid out.
    QVERIFY(label->isVisible());
    // A wrapped text that needs 48 pixels at its width fails in a label 32 high. The layout may
    // settle a few event loop turns after the text is set, hence the repeated try.
    QTRY_VERIFY_WITH_TIMEOUT(label->height() >= label->heightForWidth(label->width()), 20000);
    QVERIFY(window.rect().contains(QRect(label->mapTo(&window, QPoint()), label->size())));
    QVERIFY(window.grab().save(picture));
}

void TestOfflineLogIn::checkThrough(MainWindow &window, Form form)
{
    // The three together mean a finished log-in: the session state, the application page in front
    // and the client online. One alone may change before the others.
    const auto loggedIn = [&] {
        return window.sessionState() == MainWindow::ApplicationShown &&
               window.currentPage() == window.applicationPage() && WSClient::instance()->isOnline();
    };
    switch (form) {
    case Form::LogIn:
    case Form::LockPassword:
        QVERIFY(QTest::qWaitFor(loggedIn, 20000));
        QCOMPARE(server->loggedInAccount(), 1001);
        break;
    case Form::ResetAddress:
        // The code was still empty after the offline press, so a code now can come only from the
        // repeated one; the visible code field shows that the page moved on to its second step.
        QTRY_VERIFY_WITH_TIMEOUT(!resetCode.isEmpty() &&
                                     qobject_cast<Wnd_ResetPwd *>(window.currentPage()) &&
                                     edit(window.currentPage(), "codeEdit")->isVisible(),
                                 20000);
        break;
    case Form::ResetPassword:
        QTRY_COMPARE_WITH_TIMEOUT(window.currentPage(),
                                  static_cast<QWidget *>(window.authorisationPage()), 20000);
        // The server keeps a credential and not the password, so the expected value is made by the
        // server's own function.
        QCOMPARE(server->state().findAccount(Alice)->credential,
                 TestServerState::credential(NewPassword));
        break;
    case Form::RegistrationCode:
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Wnd_Registration *>(window.currentPage()), 20000);
        break;
    case Form::Registration:
        QTRY_COMPARE_WITH_TIMEOUT(window.currentPage(),
                                  static_cast<QWidget *>(window.authorisationPage()), 20000);
        QVERIFY(server->state().findAccount(QStringLiteral("dmitri")));
        QCOMPARE(edit(window.authorisationPage(), "loginEdit")->text(), QStringLiteral("dmitri"));
        break;
    case Form::LockLogOut:
        QTRY_COMPARE_WITH_TIMEOUT(window.currentPage(),
                                  static_cast<QWidget *>(window.authorisationPage()), 20000);
        // Zero stands for no account, so the session ended on the server as well and not just on
        // the page.
        QCOMPARE(server->loggedInAccount(), 0);
        break;
    }
}

void TestOfflineLogIn::aFormWithoutAConnectionKeepsWhatWasTyped_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<bool>("greetingHeld"); // connected again, the server's "auth" not yet in
    QTest::addColumn<QString>("greeting");  // of the reconnect
    QTest::newRow("log-in") << Form::LogIn << false << "ok";
    // The socket is up again but the server has not spoken yet: the form has to behave as if there
    // were no connection at all.
    QTest::newRow("log-in, greeting on its way") << Form::LogIn << true << "ok";
    QTest::newRow("password reset, address") << Form::ResetAddress << false << "ok";
    QTest::newRow("password reset, new password") << Form::ResetPassword << false << "ok";
    QTest::newRow("registration code") << Form::RegistrationCode << false << "ok";
    QTest::newRow("registration") << Form::Registration << false << "ok";
    // The greeting decides what the reconnect brings: "locked" leaves the lock page in front,
    // while "ok" leads to the log-in page.
    QTest::newRow("lock page, password") << Form::LockPassword << false << "locked";
    QTest::newRow("lock page, log-out") << Form::LockLogOut << false << "locked";
    // The server waits for credentials: the log-in page, and a log-in that goes through.
    QTest::newRow("lock page, log-out, then the log-in page") << Form::LockLogOut << false << "ok";
}

void TestOfflineLogIn::aFormWithoutAConnectionKeepsWhatWasTyped()
{
    QFETCH(Form, form);
    QFETCH(bool, greetingHeld);
    QFETCH(QString, greeting);
    WSClient *client = WSClient::instance();
    MainWindow window;
    open(window, form);
    // A failed check inside a helper returns from that helper only, so the row has to look for the
    // failure itself before it goes on.
    if (QTest::currentTestFailed())
        return;
    const QString command = commandOf(form);
    // Counted after open(), which may have sent the command already: the lock page password row
    // has one "login" behind it here and must end with two.
    const int received = server->frames(command).size();

    // Listens before the drop, or a signal sent at once would be missed.
    QSignalSpy lost(client, &WSClient::connectionError);
    server->dropConnection();
    QVERIFY(lost.wait(10000));
    QPushButton *reconnect = ServerSession::alertButton(window, QStringLiteral("RECONNECT"));
    QVERIFY(reconnect);
    if (greetingHeld) {
        // A handler that does nothing takes the place of the server's greeting, so the client
        // connects and then waits for an "auth" that is sent by hand further down.
        server->setConnectedHandler([](int) {});
        QSignalSpy connected(client, &WSClient::connected);
        reconnect->click();
        QVERIFY(connected.wait(20000));
        QVERIFY(server->isConnected());
    }
    // The drop and the reconnect may have written frames of their own; from here on the list holds
    // what typing and pressing cause.
    tapped.clear();
    type(window, form);
    // No loading page, nor any other, comes.
    QSignalSpy switched(window.pageStack(), &QStackedWidget::currentChanged);
    press(window, form);
    // Counting the switches also catches a loading page that came and went again, which a look at
    // the current page would miss.
    QCOMPARE(switched.count(), 0);
    checkKept(window, form);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(tapped, QStringList());
    // The client may not remember the press either, or the coming greeting could be taken for the
    // answer to it.
    QVERIFY(!client->isLoginAwaited());
    QVERIFY(!client->isLogoutPending());

    // Connected and greeted again, the same press goes once.
    server->setGreeting(greeting);
    QSignalSpy greeted(client, &WSClient::auth);
    // With the greeting held the connection already stands, so the message is sent by hand; the
    // other rows press the RECONNECT button kept from the alert.
    if (greetingHeld) {
        server->setConnectedHandler({});
        server->sendJson(QJsonObject{{"command", "auth"}, {"code", "ok"}, {"uup_id", 0}});
    } else {
        reconnect->click();
    }
    QVERIFY(greeted.wait(20000));
    if (form == Form::LockLogOut && greeting == QLatin1String("ok")) {
        // Taken as the new connection's, not as a log-out's: the log-in page asks for one, once
        // the records of the session it ended are gone, a turn after its page.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return window.currentPage() == window.authorisationPage() &&
                       ContactList::instance()->users().isEmpty();
            },
            20000));
        // The row goes on as a log-in, so the frames counted below are "login" and no longer
        // "logout".
        form = Form::LogIn;
        type(window, form);
    } else if (onLockPage(form)) {
        // Nothing is typed again: the press below works with the password that stayed in the
        // field.
        QVERIFY(formPage(window, form));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(window.currentPage(),
                                  static_cast<QWidget *>(window.authorisationPage()), 20000);
        // The form is opened again but not filled again, so the second press goes through only if
        // the page has kept its fields.
        backTo(window, form);
        if (form == Form::Registration)
            QCOMPARE(edit(window.currentPage(), "login")->text(), QStringLiteral("dmitri"));
    }
    // Counted anew because the form may have changed: in the last row received counted log-outs,
    // while one "login" has already gone out from open().
    const int before = server->frames(commandOf(form)).size();
    press(window, form);
    checkThrough(window, form);
    QCOMPARE(server->frames(commandOf(form)).size(), before + 1);
    // Where the form is unchanged, this covers the whole time since before the drop, so a copy
    // sent late by the offline press would be noticed too.
    if (commandOf(form) == command)
        QCOMPARE(server->frames(command).size(), received + 1);
}

KORVAIN_MAINWINDOW_TEST_MAIN(TestOfflineLogIn)
#include "tst_offlinelogin.moc"
