// The log-in's waits against the test server: from "login" until the application page, a reply
// the server keeps back ends the wait, on the log-in page and on a reconnect's resumed session;
// the connection is stopped and its alert says why, and the log-in that follows the alert's
// reconnect gets the user in. A refusal ends the wait itself. In tst_loginwaitends
// (KORVAIN_LOGIN_WAIT_ENDS): the same on the lock page, a reply that comes after the wait ended
// changes nothing, a lost connection ends the wait, and a log-in whose replies each take a while
// is not cut.
#include "MainWindowTestMain.h"

#include "ServerSession.h"
#include "app/ServerParameters.h"
#include "core/web/PacedRequests.h"
#include "ui/main/AlertsWidget.h"
#include "ui/main/ServerSelector.h"
#include "ui/main/Wnd_Loading.h"
#include "ui/main/Wnd_PinCode.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWebSocket>

namespace {

const int Bob = 1002;
const QString BobLogin = QStringLiteral("bob");
const QString BobPassword = QStringLiteral("bob-demo-1");
// Short, so that no test waits out the minute; what a wait's end leads to is the same.
const int Interval = 1500;

const QString TimedOutText = QStringLiteral("The server took too long to log you in.");
const QString TryAgainText =
    QStringLiteral("The server took too long to log you in. Please try again.");

QString alertText(MainWindow &window)
{
    auto *label = window.alertBar()->findChild<QLabel *>(QStringLiteral("helpErrorLabel"));
    return label && window.alertBar()->isVisibleTo(&window) ? label->text() : QString();
}

QString authMessage(MainWindow &window)
{
    return window.authorisationPage()->findChild<QLabel *>(QStringLiteral("errLabel"))->text();
}

// Typed into the log-in page and sent with Return, as a user does.
void typeLogIn(MainWindow &window, const QString &login, const QString &password)
{
    Wnd_Auth *page = window.authorisationPage();
    page->findChild<QLineEdit *>(QStringLiteral("loginEdit"))->setText(login);
    auto *field = page->findChild<QLineEdit *>(QStringLiteral("passwdEdit"));
    field->setText(password);
    QTest::keyClick(field, Qt::Key_Return);
}

bool onApplicationPage(MainWindow &window)
{
    return window.sessionState() == MainWindow::ApplicationShown && window.applicationPage() &&
           window.currentPage() == window.applicationPage() && WSClient::instance()->isOnline();
}

} // namespace

using ServerSession::alertButton;

class TestLoginWait : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aWithheldReplyEndsTheWait_data();
    void aWithheldReplyEndsTheWait();
#if !defined(KORVAIN_LOGIN_WAIT_ENDS)
    void aRefusalEndsTheWait_data();
    void aRefusalEndsTheWait();
#else
    void aLostConnectionEndsTheWait_data();
    void aLostConnectionEndsTheWait();
    void aSlowLogInIsNotCut();
#endif

private:
    static QString replyTo(const QString &command);
    // The server leaves `command` unanswered, its answers kept for a late one.
    void withhold(const QString &command);
    // Answers from now on; what was withheld goes now, when late, on the connection it was
    // asked on.
    void answerWithheld(bool late);
    bool showsLogInPage(MainWindow &window);
    // A window shown, on the log-in page of its first connection.
    bool opensOnLogInPage(MainWindow &window);
    // Logged in as bob, then locked: the lock page, or none.
    Wnd_PinCode *lockedAfterLogIn(MainWindow &window);
    // What is left of the connection once a wait has ended: nothing of the log-in.
    void expectNothingAwaited();

    WSClient *client = WSClient::instance();
    KorvainTestServer *server = nullptr;
    QString withheldCommand;
    QVector<int> listsAsked; // the connections a withheld list was asked on
};

void TestLoginWait::initTestCase()
{
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
}

void TestLoginWait::init()
{
    server = ServerSession::start(this);
    QVERIFY(server);
    withheldCommand.clear();
    listsAsked.clear();
}

void TestLoginWait::cleanup()
{
    client->setLoginTimeout(60000);
    ServerSession::finish(server);
}

// The server's answers to "login" and "getUnread" are its own, kept back (the log-in is
// recorded as the server records it); the contact list is made when it is answered.
QString TestLoginWait::replyTo(const QString &command)
{
    if (command == QLatin1String("login"))
        return command;
    return command == QLatin1String("getUnread") ? QStringLiteral("unreaded") : QString();
}

void TestLoginWait::withhold(const QString &command)
{
    withheldCommand = command;
    if (!replyTo(command).isEmpty()) {
        server->holdReplies(replyTo(command));
        return;
    }
    server->setHandler(
        command, [this](const KorvainTestServer::Frame &frame) { listsAsked << frame.connection; });
}

void TestLoginWait::answerWithheld(bool late)
{
    const QString reply = replyTo(withheldCommand);
    if (!reply.isEmpty()) {
        server->holdReplies(reply, false);
        const QVector<QJsonObject> held = server->takeHeldReplies(reply);
        const int connection = server->frames(withheldCommand).constLast().connection;
        for (const QJsonObject &json : held) {
            if (late)
                server->sendJson(json, connection);
        }
        return;
    }
    server->setHandler(withheldCommand, {});
    for (int connection : std::exchange(listsAsked, {})) {
        if (late)
            server->sendJson(server->state().contactList(server->loggedInAccount(connection),
                                                         server->onlineAccounts()),
                             connection);
    }
}

bool TestLoginWait::showsLogInPage(MainWindow &window)
{
    return QTest::qWaitFor(
        [&] {
            // Nothing left of an earlier session: its records go a turn after its page.
            return window.currentPage() == window.authorisationPage() && server->isConnected() &&
                   window.sessionState() == MainWindow::NotLoggedIn &&
                   ContactList::instance()->users().isEmpty();
        },
        20000);
}

bool TestLoginWait::opensOnLogInPage(MainWindow &window)
{
    window.resize(1000, 700);
    window.show();
    return showsLogInPage(window);
}

Wnd_PinCode *TestLoginWait::lockedAfterLogIn(MainWindow &window)
{
    emit window.authorisationPage()->loginData(BobLogin, BobPassword);
    if (!QTest::qWaitFor([&] { return onApplicationPage(window); }, 20000))
        return nullptr;
    window.makeCollapse();
    return qobject_cast<Wnd_PinCode *>(window.currentPage());
}

void TestLoginWait::expectNothingAwaited()
{
    QVERIFY(!client->isLoginAwaited());
    QVERIFY(!client->isOnline());
    QVERIFY(!ServerParameters::instance()->isLoggedIn());
    QVERIFY(!client->isWaitingForContactList());
    QCOMPARE(client->pacedContactRequests()->queued() + client->pacedContactRequests()->inFlight(),
             0);
}

void TestLoginWait::aWithheldReplyEndsTheWait_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("command"); // left unanswered
    QTest::addColumn<bool>("late");       // then answered once the wait has ended
#if defined(KORVAIN_LOGIN_WAIT_ENDS)
    for (const char *command : {"login", "getContactList", "getUnread"})
        QTest::addRow("log-in page, %s, late", command) << "log-in page" << command << true;
    QTest::newRow("lock page, login") << "lock page"
                                      << "login" << false;
    QTest::newRow("lock page, login, late") << "lock page"
                                            << "login" << true;
#else
    for (const char *road : {"log-in page", "reconnect"}) {
        for (const char *command : {"login", "getContactList", "getUnread"})
            QTest::addRow("%s, %s", road, command) << road << command << false;
    }
#endif
}

// The wait ends with the connection stopped and the alert saying why; the user has a page to
// act on, and once the alert's reconnect is back the next log-in (or the resumed session)
// brings the application page.
void TestLoginWait::aWithheldReplyEndsTheWait()
{
    QFETCH(QString, road);
    QFETCH(QString, command);
    QFETCH(bool, late);
    MainWindow window;
    QVERIFY(opensOnLogInPage(window));
    QSignalSpy timedOut(client, &WSClient::loginTimedOut);
    Wnd_PinCode *lockPage = nullptr;

    if (road == QLatin1String("log-in page")) {
        client->setLoginTimeout(Interval);
        withhold(command);
        typeLogIn(window, BobLogin, BobPassword);
        QVERIFY(qobject_cast<Wnd_Loading *>(window.currentPage()));
    } else if (road == QLatin1String("reconnect")) {
        emit window.authorisationPage()->loginData(BobLogin, BobPassword);
        QVERIFY(QTest::qWaitFor([&] { return onApplicationPage(window); }, 20000));
        client->setLoginTimeout(Interval);
        withhold(command);
        QSignalSpy lost(client, &WSClient::connectionError);
        server->dropConnection();
        QVERIFY(lost.wait(20000));
        alertButton(window, QStringLiteral("RECONNECT"))->click();
    } else {
        lockPage = lockedAfterLogIn(window);
        QVERIFY(lockPage);
        client->setLoginTimeout(Interval);
        withhold(command);
        lockPage->login(BobPassword);
    }
    QVERIFY(timedOut.wait(20000));
    QVERIFY(!server->frames(command).isEmpty());
    expectNothingAwaited();
    // The connection asked on is ended at once: nothing of it is read any more.
    for (QWebSocket *socket : client->findChildren<QWebSocket *>())
        QVERIFY(socket->state() != QAbstractSocket::ConnectedState);
    QCOMPARE(alertText(window), TimedOutText);
    const QString name = QString::fromLatin1(QTest::currentDataTag())
                             .replace(QRegularExpression(QStringLiteral("[^A-Za-z]+")), "-");
    QVERIFY(window.grab().save(QString::fromLocal8Bit(qgetenv("KORVAIN_TEST_BINARY_DIR")) +
                               QStringLiteral("/login-wait-%1.png").arg(name)));
    // A page to act on, under the alert: the application page, a lock page that asks again.
    if (road == QLatin1String("reconnect")) {
        QCOMPARE(window.sessionState(), int(MainWindow::ApplicationShown));
        QCOMPARE(window.currentPage(), window.applicationPage());
    } else if (!lockPage) {
        // Nothing of the account that did not get in is kept.
        QTRY_VERIFY_WITH_TIMEOUT(ContactList::instance()->users().isEmpty(), 20000);
        QVERIFY(ServerParameters::instance()->privateKey().isEmpty());
        QVERIFY(ServerParameters::instance()->privateKeyKey().isEmpty());
    } else {
        auto *again = qobject_cast<Wnd_PinCode *>(window.currentPage());
        QVERIFY(again);
        QVERIFY(again != lockPage);
        QCOMPARE(window.sessionState(), int(MainWindow::Locked));
    }

    const int logins = server->frames(QStringLiteral("login")).size();
    answerWithheld(late);
    alertButton(window, QStringLiteral("RECONNECT"))->click();
    if (road == QLatin1String("reconnect")) {
        // The session resumes as after any reconnect.
        QSignalSpy resumed(client, &WSClient::contactListReceived);
        QVERIFY(resumed.wait(20000));
        QVERIFY(onApplicationPage(window));
        QCOMPARE(server->frames(QStringLiteral("login")).constLast().json, QStringLiteral("{}"));
    } else {
        // The test server greets a session it knew with "ok": back on the log-in page, which
        // says why.
        QVERIFY(showsLogInPage(window));
        QCOMPARE(authMessage(window), TryAgainText);
        // Nothing answered late got anyone in.
        QCOMPARE(server->frames(QStringLiteral("login")).size(), logins);
        QVERIFY(!ServerParameters::instance()->isLoggedIn());
        QVERIFY(window.grab().save(QString::fromLocal8Bit(qgetenv("KORVAIN_TEST_BINARY_DIR")) +
                                   QStringLiteral("/login-wait-%1-again.png").arg(name)));
        typeLogIn(window, BobLogin, BobPassword);
        QVERIFY(QTest::qWaitFor([&] { return onApplicationPage(window); }, 20000));
        QCOMPARE(server->frames(QStringLiteral("login")).size(), logins + 1);
    }
    QCOMPARE(server->loggedInAccount(), Bob);
    QVERIFY(ContactList::instance()->findUser(1001));
    // The wait of the log-in that got in is over too.
    QVERIFY(!client->isLoginAwaited());
    QCOMPARE(timedOut.count(), 1);
}

#if !defined(KORVAIN_LOGIN_WAIT_ENDS)
void TestLoginWait::aRefusalEndsTheWait_data()
{
    QTest::addColumn<QString>("refusal");
    for (const char *refusal :
         {"error status", "wrong password", "a key the password does not open",
          "logged out by the server", "wrong password on the lock page"})
        QTest::newRow(refusal) << refusal;
}

// A refused log-in leaves no wait behind that could end a later one, and the next log-in works.
void TestLoginWait::aRefusalEndsTheWait()
{
    QFETCH(QString, refusal);
    const bool locked = refusal == QLatin1String("wrong password on the lock page");
    const bool wrong = refusal.startsWith(QLatin1String("wrong password"));
    TestServerState::Account *bob = server->state().account(Bob);
    const QString storedKey = bob->privateKey;
    MainWindow window;
    QVERIFY(opensOnLogInPage(window));
    Wnd_PinCode *lockPage = nullptr;
    if (locked) {
        lockPage = lockedAfterLogIn(window);
        QVERIFY(lockPage);
    }
    client->setLoginTimeout(Interval);
    QJsonObject reply; // the server's answer to "login" instead of its own
    if (refusal == QLatin1String("error status"))
        reply = QJsonObject{{"command", "login"}, {"status", "error"}, {"error", "Вход закрыт"}};
    else if (refusal == QLatin1String("logged out by the server"))
        reply = QJsonObject{{"command", "logout"}};
    else if (refusal == QLatin1String("a key the password does not open"))
        bob->privateKey = TestServerState::storedPrivateKey("not a key", QStringLiteral("other"));
    if (!reply.isEmpty()) {
        server->setHandler(QStringLiteral("login"),
                           [this, reply](const KorvainTestServer::Frame &f) {
                               server->sendJson(reply, f.connection);
                           });
    }
    QSignalSpy timedOut(client, &WSClient::loginTimedOut);
    QSignalSpy critical(client, &WSClient::criticalError);
    QSignalSpy refused(client, &WSClient::authError);
    QSignalSpy wrongAgain(client, &WSClient::checkPasswordError);
    const QString password = wrong ? QStringLiteral("not-bobs") : BobPassword;
    if (lockPage)
        lockPage->login(password);
    else
        typeLogIn(window, BobLogin, password);
    QVERIFY(
        QTest::qWaitFor([&] { return !server->frames(QStringLiteral("login")).isEmpty(); }, 20000));
    // The page that says so.
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (!reply.isEmpty() && reply.value("command") == QLatin1String("logout"))
                return window.currentPage() == window.authorisationPage() &&
                       window.sessionState() == MainWindow::NotLoggedIn;
            return critical.count() + refused.count() + wrongAgain.count() > 0;
        },
        20000));
    QTest::qWait(2 * Interval); // room for an end of a wait, which must not come
    QCOMPARE(timedOut.count(), 0);
    QVERIFY(!client->isLoginAwaited());

    server->setHandler(QStringLiteral("login"), {});
    bob->privateKey = storedKey;
    if (lockPage) {
        QCOMPARE(window.currentPage(), lockPage);
        lockPage->login(BobPassword);
    } else {
        if (!critical.isEmpty()) {
            // The refusal's road: the selector with the server's word; the user connects again.
            QCOMPARE(window.currentPage(), window.serverSelector());
            QCOMPARE(
                window.serverSelector()->findChild<QLabel *>(QStringLiteral("errorLabel"))->text(),
                QStringLiteral("Вход закрыт"));
            emit window.serverSelector()->connectToServer(server->address());
        }
        QVERIFY(showsLogInPage(window));
        typeLogIn(window, BobLogin, BobPassword);
    }
    QVERIFY(QTest::qWaitFor([&] { return onApplicationPage(window); }, 20000));
    if (lockPage) {
        // The unlock is a log-in of its own, ended by its answer.
        QTest::qWait(2 * Interval);
        QVERIFY(onApplicationPage(window));
    }
    QCOMPARE(timedOut.count(), 0);
}

#else
void TestLoginWait::aLostConnectionEndsTheWait_data()
{
    QTest::addColumn<bool>("sentWhileDown"); // else dropped while it waits
    QTest::newRow("dropped while it waits") << false;
    QTest::newRow("sent while down, then reconnected") << true;
}

// The connection drops while the log-in waits, or the log-in goes out (nowhere) with it down:
// the drop is reported as such, the reconnect ends the wait, and the log-in after it gets in.
void TestLoginWait::aLostConnectionEndsTheWait()
{
    QFETCH(bool, sentWhileDown);
    MainWindow window;
    QVERIFY(opensOnLogInPage(window));
    QSignalSpy timedOut(client, &WSClient::loginTimedOut);
    QSignalSpy lost(client, &WSClient::connectionError);
    if (sentWhileDown) {
        // The lock page keeps a password typed now (tst_offlinelogin); a log-in asked of the
        // connection itself while the alert counts down still waits for its reply.
        auto *lockPage = lockedAfterLogIn(window);
        QVERIFY(lockPage);
        server->dropConnection();
        QVERIFY(lost.wait(20000));
        client->setLoginTimeout(Interval);
        client->sendRelogin(BobPassword);
        QVERIFY(client->isLoginAwaited());
    } else {
        client->setLoginTimeout(Interval);
        withhold(QStringLiteral("login"));
        typeLogIn(window, BobLogin, BobPassword);
        QVERIFY(QTest::qWaitFor([&] { return !server->frames(QStringLiteral("login")).isEmpty(); },
                                20000));
        server->dropConnection();
        QVERIFY(lost.wait(20000));
        QVERIFY(!client->isLoginAwaited());
        answerWithheld(false);
    }
    QVERIFY(alertText(window) != TimedOutText);

    alertButton(window, QStringLiteral("RECONNECT"))->click();
    // The test server greets a session it knew with "ok": the log-in page.
    QVERIFY(showsLogInPage(window));
    QTest::qWait(2 * Interval); // room for an end of the old wait, which must not come
    QCOMPARE(timedOut.count(), 0);
    QVERIFY(server->isConnected());
    QCOMPARE(window.currentPage(), window.authorisationPage());
    typeLogIn(window, BobLogin, BobPassword);
    QVERIFY(QTest::qWaitFor([&] { return onApplicationPage(window); }, 20000));
    QCOMPARE(timedOut.count(), 0);
}

// Each reply comes after most of the interval: the log-in as a whole takes longer than one, and
// is not cut; nor is the session once the application page is there.
void TestLoginWait::aSlowLogInIsNotCut()
{
    constexpr int interval = 3000;
    MainWindow window;
    QVERIFY(opensOnLogInPage(window));
    client->setLoginTimeout(interval);
    QElapsedTimer took;
    // Each answer goes half an interval after its request came.
    server->holdReplies(QStringLiteral("login"));
    server->holdReplies(QStringLiteral("unreaded"));
    server->setHandler(
        QStringLiteral("getContactList"), [this](const KorvainTestServer::Frame &frame) {
            QTimer::singleShot(interval / 2, server, [this, frame] {
                server->sendJson(
                    server->state().contactList(server->loggedInAccount(frame.connection),
                                                server->onlineAccounts()),
                    frame.connection);
            });
        });
    connect(server, &KorvainTestServer::frameReceived, this,
            [this](const KorvainTestServer::Frame &frame) {
                const QString reply = replyTo(frame.command);
                if (reply.isEmpty())
                    return;
                QTimer::singleShot(interval / 2, server, [this, reply, frame] {
                    for (const QJsonObject &json : server->takeHeldReplies(reply))
                        server->sendJson(json, frame.connection);
                });
            });
    QSignalSpy timedOut(client, &WSClient::loginTimedOut);
    took.start();
    typeLogIn(window, BobLogin, BobPassword);
    QVERIFY(QTest::qWaitFor([&] { return onApplicationPage(window); }, 30000));
    QVERIFY(took.elapsed() > interval);
    QCOMPARE(timedOut.count(), 0);
    QTest::qWait(interval + 1000); // room for an end of the wait, which must not come
    QCOMPARE(timedOut.count(), 0);
    QVERIFY(onApplicationPage(window));
    QVERIFY(!alertButton(window, QStringLiteral("RECONNECT"))->isVisibleTo(&window));
}
#endif

KORVAIN_MAINWINDOW_TEST_MAIN(TestLoginWait)
#include "tst_loginwait.moc"
