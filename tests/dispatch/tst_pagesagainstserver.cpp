// The log-in pages against the test server, wired to the connection as the main window wires
// them: log-in and PIN unlock with the right and a wrong password, a registration code refused
// and accepted, a registration with field errors, and a password reset from request to new
// password.
#include "DispatchTestMain.h"

#include "PageWiring.h"
#include "ServerFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QQuickItem>
#include <QStackedWidget>

namespace {

// Looks through the whole widget tree below the page, so both the object name and the widget type
// must match. A field renamed in the form stops the test at the assertion.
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

// Reads the text as it stands at the moment of the call, so callers first wait for the signal that
// makes the page write it.
QString label(QWidget &page, const char *name)
{
    return child<QLabel>(page, name)->text();
}

// QPushButton::click() emits clicked before it returns, and does nothing on a disabled button, so
// the fields a page needs are filled in first.
void click(QWidget &page, const char *name)
{
    child<QPushButton>(page, name)->click();
}

// QML items are not child widgets of the page, so the search starts at the root object of the
// loaded scene.
QQuickItem *item(QQuickWidget &view, const char *name)
{
    auto *found = view.rootObject()->findChild<QQuickItem *>(QLatin1String(name));
    Q_ASSERT(found);
    return found;
}

} // namespace

// Qt Test runs init and cleanup around every data row, so each row gets its own server, while the
// client is one shared instance that has to be reset between rows.
class TestPagesAgainstServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void logIn_data();
    void logIn();
    void pinUnlock_data();
    void pinUnlock();
    void registrationCode_data();
    void registrationCode();
    void registration_data();
    void registration();
    void passwordReset();

private:
    WSClient *client = nullptr;
    KorvainTestServer *server = nullptr;
};

void TestPagesAgainstServer::initTestCase()
{
    // A skip in initTestCase skips all the test functions of the class, not only this one.
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
    client = WSClient::instance();
}

void TestPagesAgainstServer::init()
{
    server = ServerFixture::startServer(this);
    QVERIFY(server);
    QVERIFY(ServerFixture::connectAndGreet(client, server));
}

void TestPagesAgainstServer::cleanup()
{
    // The client is reset while its server still exists, and only then is the server deleted. The
    // pointer is cleared so that nothing stale is left before the next init sets it.
    ServerFixture::reset(client);
    delete server;
    server = nullptr;
}

void TestPagesAgainstServer::logIn_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");
    // An empty error marks the row that must succeed; logIn() picks its branch by it.
    QTest::newRow("right password") << QStringLiteral("alice-demo-1") << QString();
    QTest::newRow("wrong password")
        << QStringLiteral("alice-demo-2") << QStringLiteral("Неправильный логин или пароль");
}

void TestPagesAgainstServer::logIn()
{
    QFETCH(QString, password);
    QFETCH(QString, error);

    Wnd_Auth page;
    wireRequests(page);
    // Slots run in the order they were connected, so the page is connected ahead of the spy on the
    // same signal and its label is already set when the spy has its record.
    connect(client, &WSClient::authError, &page, &Wnd_Auth::showError);
    QSignalSpy received(client, &WSClient::contactListReceived);
    QSignalSpy refused(client, &WSClient::authError);

    edit(page, "loginEdit")->setText(QStringLiteral("alice"));
    edit(page, "passwdEdit")->setText(password);
    click(page, "entranceButton");

    if (error.isEmpty()) {
        // QSignalSpy::wait() returns true only for an emission that comes after it is called. That
        // works here because the answer has to travel from the server through the event loop.
        QVERIFY(received.wait(10000));
        QCOMPARE(label(page, "errLabel"), QString());
        QVERIFY(ServerParameters::instance()->isLoggedIn());
    } else {
        QVERIFY(refused.wait(10000));
        QCOMPARE(label(page, "errLabel"), error);
        QCOMPARE(edit(page, "loginEdit")->text(), QStringLiteral("alice"));
        // A refusal must also leave no trace of a log-in: the typed login stays for another try
        // and no contact list has come.
        QCOMPARE(received.count(), 0);
    }
}

void TestPagesAgainstServer::pinUnlock_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right password") << QStringLiteral("bob-demo-1") << true;
    QTest::newRow("wrong password") << QStringLiteral("bob-demo-2") << false;
}

void TestPagesAgainstServer::pinUnlock()
{
    QFETCH(QString, password);
    QFETCH(bool, accepted);

    QSignalSpy received(client, &WSClient::contactListReceived);
    // The unlock page needs an account that is already logged in, so this log-in uses the right
    // password in both rows; only the password typed later varies.
    client->sendLogin(QStringLiteral("bob"), QStringLiteral("bob-demo-1"));
    QVERIFY(received.wait(10000));

    Wnd_PinCode pin;
    wireRequests(pin);
    pin.resize(885, 692);
    pin.show();
    pin.activateWindow();
    // Key events go to the item with focus in the scene, which needs an active window. Typing
    // before this wait could lose the keys.
    QVERIFY(QTest::qWaitForWindowActive(&pin));
    // Both spies are made after the first log-in, so its signals are not counted. The zero count
    // of successes in the refused row depends on this.
    QSignalSpy success(client, &WSClient::loginSuccess);
    QSignalSpy failed(&pin, &Wnd_PinCode::authFailed);

    QTest::keyClicks(&pin, password);
    QTest::keyClick(&pin, Qt::Key_Return);
    // Checked without returning to the event loop, so the server's answer cannot yet have moved
    // the page out of this state.
    QCOMPARE(pin.rootObject()->state(), QStringLiteral("loading"));
    if (accepted) {
        QVERIFY(success.wait(10000));
        QCOMPARE(failed.count(), 0);
    } else {
        QVERIFY(failed.wait(10000));
        QCOMPARE(success.count(), 0);
        // An empty name is the base state of a QML item: the page has left "loading" and can take
        // another try.
        QCOMPARE(pin.rootObject()->state(), QString());
        // The help line is looked up inside the password item, and its text is read as a property
        // because the QML type has no C++ class here.
        QCOMPARE(item(pin, "password")
                     ->findChild<QQuickItem *>(QStringLiteral("helpLine"))
                     ->property("text")
                     .toString(),
                 QStringLiteral("Неверный логин или пароль"));
    }
}

void TestPagesAgainstServer::registrationCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepted") << QStringLiteral("INV-7f3a9c2e41b8") << true;
    QTest::newRow("refused") << QStringLiteral("INV-000000000000") << false;
}

void TestPagesAgainstServer::registrationCode()
{
    QFETCH(QString, code);
    QFETCH(bool, accepted);

    Wnd_RegistrationCode page;
    Wnd_Registration next;
    wireRequests(page);
    connect(client, &WSClient::registrationCodeAccepted, &page,
            &Wnd_RegistrationCode::onRegistrationCodeAccepted);
    // One emission serves two pages: the code page clears its field, and the registration page
    // receives the code it will send with the form.
    connect(client, &WSClient::registrationCodeAccepted, &next,
            &Wnd_Registration::onRegistrationCodeAccepted);
    connect(client, &WSClient::registrationCodeRejected, &page,
            &Wnd_RegistrationCode::onRegistrationCodeRejected);
    QSignalSpy acceptedSpy(client, &WSClient::registrationCodeAccepted);
    QSignalSpy rejectedSpy(client, &WSClient::registrationCodeRejected);

    edit(page, "codeEdit")->setText(code);
    click(page, "next");
    if (accepted) {
        QVERIFY(acceptedSpy.wait(10000));
        QCOMPARE(acceptedSpy.first().first().toString(), code);
        QCOMPARE(edit(page, "codeEdit")->text(), QString());
        QCOMPARE(label(page, "error"), QString());
    } else {
        QVERIFY(rejectedSpy.wait(10000));
        QCOMPARE(label(page, "error"), QStringLiteral("Неверный код регистрации!"));
        // A refused code stays in the field to be corrected, whereas an accepted one is cleared.
        QCOMPARE(edit(page, "codeEdit")->text(), code);
    }
}

void TestPagesAgainstServer::registration_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("error");
    QTest::newRow("registered") << QStringLiteral("dmitri") << QStringLiteral("INV-7f3a9c2e41b8")
                                << QString();
    QTest::newRow("login taken") << QStringLiteral("alice") << QStringLiteral("INV-7f3a9c2e41b8")
                                 << QStringLiteral("Пользователь с таким логином уже существует\n");
    // "dmitri" is also registered by the first row. Only the invitation error is expected here, so
    // the row relies on init having started a new server without that account.
    QTest::newRow("unknown invitation")
        << QStringLiteral("dmitri") << QStringLiteral("INV-000000000000")
        << QStringLiteral("Приглашение не действительно\n");
}

void TestPagesAgainstServer::registration()
{
    QFETCH(QString, login);
    QFETCH(QString, code);
    QFETCH(QString, error);

    Wnd_Registration page;
    wireRequests(page);
    connect(client, &WSClient::registrationFailed, &page, &Wnd_Registration::onRegistrationFailed);
    connect(client, &WSClient::registrationSuccess, &page, &Wnd_Registration::clearForm);
    QSignalSpy success(client, &WSClient::registrationSuccess);
    QSignalSpy failed(client, &WSClient::registrationFailed);

    // Calls the slot directly in place of the code page, which would stop an unknown code. This is
    // how "INV-000000000000" gets as far as the registration request.
    page.onRegistrationCodeAccepted(code);
    edit(page, "name")->setText(QStringLiteral("Дмитрий"));
    edit(page, "login")->setText(login);
    edit(page, "pwd")->setText(QStringLiteral("Goodpass12"));
    edit(page, "pwdConfirm")->setText(QStringLiteral("Goodpass12"));
    click(page, "regBtn");

    if (error.isEmpty()) {
        QVERIFY(success.wait(10000));
        QCOMPARE(edit(page, "login")->text(), QString());
        // The new account logs in, and its first log-in makes its key pair.
        QSignalSpy received(client, &WSClient::contactListReceived);
        // Uses the row's login, not the field, which clearForm has just emptied.
        client->sendLogin(login, QStringLiteral("Goodpass12"));
        QVERIFY(received.wait(120000));
        QVERIFY(!server->state().findAccount(login)->privateKey.isEmpty());
    } else {
        QVERIFY(failed.wait(10000));
        QCOMPARE(label(page, "errorLabel"), error);
        QCOMPARE(success.count(), 0);
    }
}

// One sequence without data rows: each step needs the state the previous one left, from the
// refused address to the log-in with the new password.
void TestPagesAgainstServer::passwordReset()
{
    Wnd_ResetPwd page;
    wireRequests(page);
    connect(client, &WSClient::passwordResetRequestResult, &page,
            &Wnd_ResetPwd::onPasswordResetRequestResult);
    connect(client, &WSClient::passwordResetResult, &page, &Wnd_ResetPwd::onPasswordResetResult);
    auto *stack = child<QStackedWidget>(page, "stackedWidget");
    QSignalSpy requested(client, &WSClient::passwordResetRequestResult);
    QSignalSpy reset(client, &WSClient::passwordResetResult);
    QSignalSpy left(&page, &Wnd_ResetPwd::cancel);

    // An address the server does not know.
    edit(page, "emailEdit")->setText(QStringLiteral("nobody@example.org"));
    click(page, "sendCode");
    QVERIFY(requested.wait(10000));
    // The same signal reports both outcomes of a request, so the page is checked to tell them
    // apart: an error text here, a switch to the "save" page for a known address.
    QCOMPARE(label(page, "requestError"), QStringLiteral("Ошибка в email!"));

    edit(page, "emailEdit")->setText(QStringLiteral("carol@example.org"));
    click(page, "sendCode");
    QVERIFY(requested.wait(10000));
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("save"));
    // Taken from the server's state in place of the letter the user would get.
    const QString code = server->state().resetCodeFor(QStringLiteral("carol"));
    QVERIFY(!code.isEmpty());

    // A wrong code is refused; the page stays.
    edit(page, "codeEdit")->setText(QStringLiteral("000000"));
    edit(page, "passwdEdit")->setText(QStringLiteral("NewPass-2024"));
    edit(page, "confirmEdit")->setText(QStringLiteral("NewPass-2024"));
    click(page, "savePass");
    QVERIFY(reset.wait(10000));
    // The spy keeps its records across both attempts, so last() is the answer just received: false
    // for "000000", then true for the real code.
    QCOMPARE(reset.last().first().toBool(), false);
    QCOMPARE(label(page, "restoreError"), QStringLiteral("Ошибка в сохранении пароля!"));

    edit(page, "codeEdit")->setText(code);
    edit(page, "passwdEdit")->setText(QStringLiteral("NewPass-2024"));
    edit(page, "confirmEdit")->setText(QStringLiteral("NewPass-2024"));
    click(page, "savePass");
    QVERIFY(reset.wait(10000));
    QCOMPARE(reset.last().first().toBool(), true);
    // Counted over the whole test, so exactly one means that neither the unknown address nor the
    // wrong code made the page close.
    QCOMPARE(left.count(), 1);

    // The new password logs in; the old one no longer does.
    QSignalSpy authError(client, &WSClient::authError);
    // The old password goes first, and the refusal is awaited before the second log-in is sent, so
    // each answer belongs to a known request.
    client->sendLogin(QStringLiteral("carol"), QStringLiteral("carol-demo-1"));
    QVERIFY(authError.wait(10000));
    QSignalSpy loggedIn(client, &WSClient::login);
    client->sendLogin(QStringLiteral("carol"), QStringLiteral("NewPass-2024"));
    QVERIFY(loggedIn.wait(10000));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestPagesAgainstServer)
#include "tst_pagesagainstserver.moc"
