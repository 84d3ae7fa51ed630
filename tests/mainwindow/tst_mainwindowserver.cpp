// The main window against the test server: it connects at once to the last server, logs in with
// a demo account and shows the application area (written to a PNG); a dropped connection is
// counted down in the alert and resumed with the empty log-in; a server that went away is named
// on every attempt; disconnecting, a critical error and the PIN lock; a server that
// takes the connection and never answers ends up on the selector.
#include "MainWindowTestMain.h"

#include "ServerSession.h"
#include "app/Settings.h"
#include "calls/CallsDirector.h"
#include "chat/ContactChatFlow.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "conversations/Wnd_MsgHistory.h"
#include "ui/main/AlertsWidget.h"
#include "ui/main/AppSystemTray.h"
#include "ui/main/AppSectionController.h"
#include "ui/main/AppSectionInfo.h"
#include "ui/main/AppSectionPanel.h"
#include "ui/main/ChatSection.h"
#include "ui/main/ConnectionAlertWidget.h"
#include "ui/main/DoubleWidget.h"
#include "ui/main/MainWindow.h"
#include "ui/main/ServerSelector.h"
#include "ui/main/Wnd_Auth.h"
#include "ui/main/Wnd_Loading.h"
#include "ui/main/Wnd_PinCode.h"
#include "ui/main/Wnd_Registration.h"
#include "ui/main/Wnd_RegistrationCode.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QQmlError>
#include <QQmlListProperty>

using ServerSession::alertButton;

Q_DECLARE_METATYPE(KorvainTestServer::Silence)

class TestMainWindowServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void logInShowsTheApplicationArea_data();
    void logInShowsTheApplicationArea();
    void unreadTotalShowsAtLogIn_data();
    void unreadTotalShowsAtLogIn();
    void connectionLossReconnectsAndResumes();
    void aServerThatWentAwayIsNamedOnEveryAttempt();
    void disconnectInTheAlertReturnsToTheSelector();
    void criticalErrorShowsTheSelectorWithTheError();
    void lockAndUnlockThroughThePinPage();
    void registrationEndsOnTheLogInWithTheNewLogin();
    void stalledServerIsReportedOnTheSelector_data();
    void stalledServerIsReportedOnTheSelector();

private:
    bool logIn(MainWindow &window, const QString &login, const QString &password);
    bool loseConnection(MainWindow &window);

    KorvainSettings::Settings *settings = KorvainSettings::Settings::instance();
    KorvainTestServer *server = nullptr;
};

void TestMainWindowServer::initTestCase()
{
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
}

void TestMainWindowServer::init()
{
    server = ServerSession::start(this);
    QVERIFY(server);
}

void TestMainWindowServer::cleanup()
{
    ServerSession::finish(server);
}

bool TestMainWindowServer::logIn(MainWindow &window, const QString &login, const QString &password)
{
    return ServerSession::logIn(window, login, password);
}

bool TestMainWindowServer::loseConnection(MainWindow &window)
{
    QSignalSpy errors(WSClient::instance(), &WSClient::connectionError);
    server->dropConnection();
    return errors.wait(10000) && window.alertBar()->isVisibleTo(&window);
}

void TestMainWindowServer::logInShowsTheApplicationArea_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("account");
    QTest::addColumn<bool>("admin");
    QTest::newRow("administrator")
        << QStringLiteral("alice") << QStringLiteral("alice-demo-1") << 1001 << true;
    QTest::newRow("user") << QStringLiteral("bob") << QStringLiteral("bob-demo-1") << 1002 << false;
}

void TestMainWindowServer::logInShowsTheApplicationArea()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(int, account);
    QFETCH(bool, admin);
    MainWindow window;
    QVERIFY(logIn(window, login, password));
    QCOMPARE(server->loggedInAccount(), account);

    DoubleWidget *area = window.applicationPage();
    AppSectionController *controller = area->sectionController();
    QQmlListProperty<AppSectionInfo> list = controller->list();
    QStringList titles;
    QStringList visible;
    for (int i = 0; i < list.count(&list); ++i) {
        AppSectionInfo *info = list.at(&list, i);
        titles << info->title();
        if (info->visible())
            visible << info->title();
    }
    QCOMPARE(titles, (QStringList{"Contacts", "Chats", "Admin", "Files", "Notes", "Settings"}));
    // The administration entry only for administrators.
    QStringList expected = titles;
    if (!admin)
        expected.removeOne(QStringLiteral("Admin"));
    QCOMPARE(visible, expected);
    QCOMPARE(controller->current(), area->chatsId());
    QCOMPARE(area->sectionPanel()->status(), QQuickWidget::Ready);
    QVERIFY2(area->sectionPanel()->errors().isEmpty(),
             qPrintable(area->sectionPanel()->errors().value(0).toString()));

    // For a look at the area after log-in.
    QTest::qWait(200);
    const QImage picture = window.grab().toImage();
    QVERIFY(!picture.isNull());
    const QString path = QString::fromLocal8Bit(qgetenv("KORVAIN_TEST_BINARY_DIR")) +
                         QStringLiteral("/application-area-%1.png").arg(login);
    QVERIFY(picture.save(path));
}

void TestMainWindowServer::unreadTotalShowsAtLogIn_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QJsonObject>("counters"); // the server's, empty: the demo's
    // The demo's counters: alice 2 + 1 from contacts and 4 in the chat, bob 1, carol none.
    QTest::newRow("alice") << QStringLiteral("alice") << QStringLiteral("alice-demo-1") << "7"
                           << QJsonObject();
    QTest::newRow("bob") << QStringLiteral("bob") << QStringLiteral("bob-demo-1") << "1"
                         << QJsonObject();
    QTest::newRow("carol") << QStringLiteral("carol") << QStringLiteral("carol-demo-1") << ""
                           << QJsonObject();
    // Bob's row reads 0 and carol's 3: the badge sums the rows, not what the server sent.
    QTest::newRow("alice, a counter below 0")
        << QStringLiteral("alice") << QStringLiteral("alice-demo-1") << "3"
        << QJsonObject{{"user", QJsonObject{{"1002", -5}, {"1003", 3}}}, {"chat", QJsonObject()}};
}

// The total the server gives at log-in is on the chats entry before any conversation is opened.
void TestMainWindowServer::unreadTotalShowsAtLogIn()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, badge);
    QFETCH(QJsonObject, counters);
    if (!counters.isEmpty())
        server->state().findAccount(login)->unread = counters;
    MainWindow window;
    QVERIFY(logIn(window, login, password));
    DoubleWidget *area = window.applicationPage();
    QVERIFY(area->chatFlow()->historyWindow->openConversations().isEmpty());
    int rows = 0;
    for (const ZD_User *user : ContactList::instance()->users())
        rows += user->unreadCount();
    for (const ZD_Chat *chat : ContactList::instance()->chats())
        rows += chat->unreadCount();
    QCOMPARE(QString::number(rows), badge.isEmpty() ? QStringLiteral("0") : badge);
    // The tray's badge: the total the log-in brought, as the rows hold it.
    QCOMPARE(window.tray()->unreadCount(), rows);
    QCOMPARE(area->chats()->info.indicatorText(), badge);
    QCOMPARE(area->contacts()->info.indicatorText(), QString());
}

void TestMainWindowServer::connectionLossReconnectsAndResumes()
{
    MainWindow window;
    QVERIFY(logIn(window, QStringLiteral("bob"), QStringLiteral("bob-demo-1")));
    DoubleWidget *area = window.applicationPage();
    QSignalSpy fake(&window, &MainWindow::fakeRelogin);
    QSignalSpy started(&window, &MainWindow::sessionStarted);

    QVERIFY(loseConnection(window));
    QCOMPARE(window.currentPage(), area);
    QCOMPARE(window.sessionState(), 1);

    const int logins = server->frames(QStringLiteral("login")).size();
    alertButton(window, QStringLiteral("RECONNECT"))->click();
    QVERIFY(QTest::qWaitFor([&] { return !window.alertBar()->isVisibleTo(&window); }, 10000));
    QVERIFY(started.wait(10000));

    // The same session, resumed by the empty log-in on the new connection.
    QCOMPARE(fake.count(), 1);
    QCOMPARE(server->frames(QStringLiteral("login")).size(), logins + 1);
    QCOMPARE(server->frames(QStringLiteral("login")).last().json, QStringLiteral("{}"));
    QCOMPARE(server->loggedInAccount(), 1002);
    QCOMPARE(window.applicationPage(), area);
    QCOMPARE(window.currentPage(), area);
    QCOMPARE(window.sessionState(), 1);
}

// A server that went away is named on every attempt of the alert's loop: its dropped connection
// as a server that cannot be reached, each attempt its port refuses as a connection it closed.
void TestMainWindowServer::aServerThatWentAwayIsNamedOnEveryAttempt()
{
    const QString unreachable = QStringLiteral(
        "Could not connect to the server. Check the server address and your internet "
        "connection, then try again.");
    MainWindow window;
    QVERIFY(logIn(window, QStringLiteral("bob"), QStringLiteral("bob-demo-1")));
    QSignalSpy errors(WSClient::instance(), &WSClient::connectionError);
    // Its connection drops and its port refuses from now on.
    delete server;
    server = nullptr;
    QVERIFY(errors.wait(10000));
    auto *banner = window.alertBar()->findChild<QLabel *>(QStringLiteral("helpErrorLabel"));
    QVERIFY(banner);
    QStringList shown{banner->text()};
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int before = errors.count();
        alertButton(window, QStringLiteral("RECONNECT"))->click();
        QVERIFY(QTest::qWaitFor([&] { return errors.count() > before; }, 10000));
        shown << banner->text();
    }
    // The drop, then each refused attempt.
    const QString refused = QStringLiteral("The server closed the connection");
    QCOMPARE(shown, (QStringList{unreachable, refused, refused, refused}));
    QVERIFY(window.alertBar()->isVisibleTo(&window));
    QCOMPARE(window.currentPage(), window.applicationPage());
}

void TestMainWindowServer::disconnectInTheAlertReturnsToTheSelector()
{
    MainWindow window;
    QVERIFY(logIn(window, QStringLiteral("alice"), QStringLiteral("alice-demo-1")));
    QVERIFY(loseConnection(window));

    alertButton(window, QStringLiteral("DISCONNECT"))->click();
    QCOMPARE(window.currentPage(), window.serverSelector());
    QCOMPARE(window.sessionState(), 0);
    QVERIFY(!window.applicationPage());
    QVERIFY(!window.alertBar()->isVisibleTo(&window));
    QVERIFY(settings->lastConnectedServer().isEmpty());
}

void TestMainWindowServer::criticalErrorShowsTheSelectorWithTheError()
{
    MainWindow window;
    QVERIFY(logIn(window, QStringLiteral("alice"), QStringLiteral("alice-demo-1")));
    QSignalSpy critical(WSClient::instance(), &WSClient::criticalError);

    server->sendJson(QJsonObject{{QStringLiteral("command"), QStringLiteral("change_session")}});
    QVERIFY(critical.wait(10000));
    QCOMPARE(window.currentPage(), window.serverSelector());
    QCOMPARE(window.sessionState(), 0);
    QCOMPARE(window.serverSelector()->findChild<QLabel *>(QStringLiteral("errorLabel"))->text(),
             critical.first().first().toString());
    QVERIFY(settings->lastConnectedServer().isEmpty());
    QCOMPARE(window.callsDirector()->rsaKeyUpdates(), 1);
}

void TestMainWindowServer::lockAndUnlockThroughThePinPage()
{
    MainWindow window;
    QVERIFY(logIn(window, QStringLiteral("alice"), QStringLiteral("alice-demo-1")));
    DoubleWidget *area = window.applicationPage();
    window.makeCollapse();
    auto *pin = qobject_cast<Wnd_PinCode *>(window.currentPage());
    QVERIFY(pin);
    QCOMPARE(window.sessionState(), 2);

    pin->login(QStringLiteral("alice-demo-1"));
    QVERIFY(QTest::qWaitFor([&] { return window.sessionState() == 1; }, 20000));
    QCOMPARE(window.currentPage(), area);
    QCOMPARE(server->frames(QStringLiteral("login")).last().object.keys(), QStringList{"pass"});
}

// Registered with the keyboard alone, the user is back on the log-in page with the new login in
// place and a word that it worked, and the password is all that is left to type.
void TestMainWindowServer::registrationEndsOnTheLogInWithTheNewLogin()
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(runEventLoopUntil([&] { return window.currentPage() == window.authorisationPage(); },
                              120000));
    Wnd_Auth *auth = window.authorisationPage();
    auth->findChild<QPushButton *>(QStringLiteral("regButton"))->click();
    auto *codePage = qobject_cast<Wnd_RegistrationCode *>(window.currentPage());
    QVERIFY(codePage);
    auto *code = codePage->findChild<QLineEdit *>(QStringLiteral("codeEdit"));
    code->setText(QStringLiteral("INV-7f3a9c2e41b8"));
    QTest::keyClick(code, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Wnd_Registration *>(window.currentPage()), 20000);

    auto *page = qobject_cast<Wnd_Registration *>(window.currentPage());
    const auto field = [page](const char *name) {
        return page->findChild<QLineEdit *>(QLatin1String(name));
    };
    field("name")->setText(QStringLiteral("Дмитрий"));
    field("login")->setText(QStringLiteral("dmitri"));
    field("pwd")->setText(QStringLiteral("Goodpass12"));
    field("pwdConfirm")->setText(QStringLiteral("Goodpass12"));
    QTest::keyClick(field("pwdConfirm"), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(window.currentPage(), static_cast<QWidget *>(auth), 20000);

    QVERIFY(server->state().findAccount(QStringLiteral("dmitri")));
    QCOMPARE(auth->findChild<QLineEdit *>(QStringLiteral("loginEdit"))->text(),
             QStringLiteral("dmitri"));
    QCOMPARE(auth->findChild<QLineEdit *>(QStringLiteral("passwdEdit"))->text(), QString());
    QCOMPARE(auth->findChild<QLabel *>(QStringLiteral("errLabel"))->text(),
             QStringLiteral("Registration complete. Enter your password to log in."));
    // The form is empty for whoever registers next.
    QCOMPARE(field("login")->text(), QString());
    QCOMPARE(field("pwd")->text(), QString());
    // For a look at the page.
    const QString path = QString::fromLocal8Bit(qgetenv("KORVAIN_TEST_BINARY_DIR")) +
                         QStringLiteral("/registered.png");
    QVERIFY(window.grab().save(path));
}

void TestMainWindowServer::stalledServerIsReportedOnTheSelector_data()
{
    using Silence = KorvainTestServer::Silence;
    QTest::addColumn<Silence>("silence");
    QTest::addColumn<bool>("atStartUp"); // else chosen on the selector
    QTest::newRow("no TLS answer, at start-up") << Silence::BeforeTls << true;
    QTest::newRow("no TLS answer, chosen") << Silence::BeforeTls << false;
    QTest::newRow("no upgrade answer, at start-up") << Silence::BeforeUpgrade << true;
    QTest::newRow("no upgrade answer, chosen") << Silence::BeforeUpgrade << false;
}

// The loading page pulsed on for good: the attempt's time-out brings the selector back with its
// text, as a refused connection does.
void TestMainWindowServer::stalledServerIsReportedOnTheSelector()
{
    QFETCH(KorvainTestServer::Silence, silence);
    QFETCH(bool, atStartUp);
    WSClient *client = WSClient::instance();
    client->setConnectTimeout(300);
    const auto restore = qScopeGuard([client] { client->setConnectTimeout(20000); });
    server->setSilence(silence);
    if (!atStartUp)
        settings->setLastConnectedServer(QString());

    MainWindow window;
    window.show();
    QSignalSpy errors(client, &WSClient::connectionError);
    if (!atStartUp) {
        QVERIFY(QTest::qWaitFor([&] { return window.currentPage() == window.serverSelector(); },
                                10000));
        emit window.serverSelector()->connectToServer(server->address());
    }
    QCoreApplication::processEvents(); // afterConstruction
    QVERIFY(qobject_cast<Wnd_Loading *>(window.currentPage()));

    QVERIFY(errors.wait(10000));
    QCOMPARE(window.currentPage(), window.serverSelector());
    QCOMPARE(window.sessionState(), 0);
    const QString shown =
        window.serverSelector()->findChild<QLabel *>(QStringLiteral("errorLabel"))->text();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown, errors.first().first().toString());
    QVERIFY(settings->lastConnectedServer().isEmpty());
    QTest::qWait(200); // room for a second report, which must not come
    QCOMPARE(errors.count(), 1);
}

KORVAIN_MAINWINDOW_TEST_MAIN(TestMainWindowServer)
#include "tst_mainwindowserver.moc"
