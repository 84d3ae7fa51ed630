// The log-in road against the test server: greeting, server parameters, log-in with the password
// credential, the private key decrypted or a new pair made and saved, the contact list (with
// everything else held back meanwhile), the unread counters; and its refusals.
#include "DispatchTestMain.h"

#include "ServerFixture.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "core/crypto/ZD_Crypt.h"

#include <QJsonArray>

namespace {

const QString KeyFailure = QStringLiteral("Ошибка расшифровки приватного ключа.");

QByteArray fixtureFile(const QString &name)
{
    QFile file(KorvainTestServer::fixturePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList commands(const KorvainTestServer &server)
{
    QStringList list;
    for (const KorvainTestServer::Frame &frame : server.frames())
        list << frame.command;
    return list;
}

} // namespace

class TestLoginRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void logInRoad_data();
    void logInRoad();
    void othersHeldBackUntilTheContactList();
    void wrongPassword();
    void undecryptableKeyLeavesNoLogIn();
    void relogin();
    void reconnectResumesTheSession();
    void aPasswordSavedAfterALogOutStaysWithItsAccount();

private:
    // Logs in and waits for the end of the road.
    bool logIn(const QString &login, const QString &password, int timeout = 20000);

    WSClient *client = nullptr;
    ServerParameters *params = nullptr;
    KorvainTestServer *server = nullptr;
};

void TestLoginRoad::initTestCase()
{
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
    client = WSClient::instance();
    params = ServerParameters::instance();
}

void TestLoginRoad::init()
{
    server = ServerFixture::startServer(this);
    QVERIFY(server);
    QVERIFY(ServerFixture::connectAndGreet(client, server));
}

void TestLoginRoad::cleanup()
{
    ServerFixture::reset(client);
    delete server;
    server = nullptr;
}

bool TestLoginRoad::logIn(const QString &login, const QString &password, int timeout)
{
    QSignalSpy received(client, &WSClient::contactListReceived);
    client->sendLogin(login, password);
    return received.wait(timeout);
}

void TestLoginRoad::logInRoad_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("hasKeyPair");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<int>("unread");
    QTest::addColumn<QStringList>("commands");

    // alice: contacts 1002 (2) and 1003 (1), chat 5001 (4); the blank-named chat is left out.
    QTest::newRow("stored key pair")
        << QStringLiteral("alice") << QStringLiteral("alice-demo-1") << true << true << 7
        << QStringList{"getServerInfo", "login", "getContactList", "getUnread"};
    QTest::newRow("first log-in makes a key pair")
        << QStringLiteral("carol") << QStringLiteral("carol-demo-1") << false << false << 0
        << QStringList{"getServerInfo", "login", "saveUserKeys", "getContactList", "getUnread"};
}

void TestLoginRoad::logInRoad()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(bool, hasKeyPair);
    QFETCH(bool, admin);
    QFETCH(int, unread);
    QFETCH(QStringList, commands);

    // Greeted with no account yet: the own id is 0 until the log-in.
    QCOMPARE(params->myUserId(), 0);
    if (!hasKeyPair) {
        // Every demo account holds a pair: this copy of the state has it taken away.
        TestServerState::Account *keyless = server->state().findAccount(login);
        keyless->privateKey.clear();
        keyless->publicKey.clear();
    }
    const TestServerState::Account account = *server->state().findAccount(login);

    QSignalSpy loggedIn(client, &WSClient::login);
    QSignalSpy total(client, &WSClient::setUnreadCount);
    // Making an RSA-4096 pair takes a while under the sanitizers.
    QVERIFY(logIn(login, password, 120000));

    QCOMPARE(::commands(*server), commands);
    QCOMPARE(server->frames("login").first().object.value("pass").toString(), account.credential);
    QCOMPARE(loggedIn.count(), 1);
    QCOMPARE(loggedIn.first().first().toBool(), admin);
    QVERIFY(params->isLoggedIn());
    QCOMPARE(params->myUserId(), account.id);
    if (hasKeyPair) {
        QCOMPARE(params->privateKey(), fixtureFile(QStringLiteral("keys/%1.pem").arg(login)));
    } else {
        // The pair the client made is now the server's, and its private half is what it holds.
        const TestServerState::Account *saved = server->state().findAccount(login);
        QVERIFY(saved->publicKey.startsWith(QStringLiteral("-----BEGIN RSA PUBLIC KEY-----")));
        QVERIFY(params->privateKey().startsWith("-----BEGIN RSA PRIVATE KEY-----"));
        QCOMPARE(saved->privateKey,
                 TestServerState::storedPrivateKey(params->privateKey(), password));
    }

    ContactList *contacts = ContactList::instance();
    QCOMPARE(ContactList::currentUser() ? ContactList::currentUser()->id() : 0, account.id);
    QCOMPARE(contacts->users().size(), 1 + account.contacts.size());
    QCOMPARE(total.count(), 1);
    QCOMPARE(total.first().first().toInt(), unread);
    if (login == QLatin1String("alice")) {
        QCOMPARE(contacts->chats().size(), 1);
        QCOMPARE(contacts->findChat(5001)->unreadCount(), 4);
        QCOMPARE(contacts->findUser(1002)->unreadCount(), 2);
    }
}

void TestLoginRoad::othersHeldBackUntilTheContactList()
{
    server->setHandler(QStringLiteral("getContactList"), [this](const KorvainTestServer::Frame &) {
        server->sendText(R"({"command":"newmsg","id":1})");
        server->sendText(R"({"command":"ou.reply","actionId":4,"status":"ok"})");
        server->sendText(R"({"command":"unreaded","info":{}})");
        server->sendJson(server->state().contactList(1001));
        server->sendText(R"({"command":"newmsg","id":2})");
    });
    ObjectSignals seen(client);
    QSignalSpy received(client, &WSClient::contactListReceived);
    QVERIFY(logIn(QStringLiteral("alice"), QStringLiteral("alice-demo-1")));
    QTRY_COMPARE_WITH_TIMEOUT(seen.caught.size(), 1, 10000);
    QCOMPARE(seen.names(), QByteArrayList{"messageReceived(QJsonObject*)"});
    QCOMPARE(seen.caught.first().json.value("id").toInt(), 2);
    QCOMPARE(received.count(), 1);
}

void TestLoginRoad::wrongPassword()
{
    QSignalSpy authError(client, &WSClient::authError);
    client->sendLogin(QStringLiteral("alice"), QStringLiteral("alice-demo-2"));
    QVERIFY(authError.wait(10000));
    QCOMPARE(authError.first().first().toString(), QStringLiteral("Неправильный логин или пароль"));
    QVERIFY(params->privateKeyKey().isEmpty());
    QVERIFY(!params->isLoggedIn());
    QVERIFY(server->isConnected());
}

// The server holds a key that the password does not open: the client must not stay logged in
// without one, or the next log-in on the connection would skip the key and the contact list.
void TestLoginRoad::undecryptableKeyLeavesNoLogIn()
{
    TestServerState::Account *alice = server->state().findAccount(QStringLiteral("alice"));
    const QString good = alice->privateKey;
    alice->privateKey =
        TestServerState::storedPrivateKey(fixtureFile(QStringLiteral("keys/alice.pem")), "other");

    QSignalSpy authError(client, &WSClient::authError);
    client->sendLogin(QStringLiteral("alice"), QStringLiteral("alice-demo-1"));
    QVERIFY(authError.wait(10000));
    QCOMPARE(authError.first().first().toString(), KeyFailure);
    QVERIFY(!params->isLoggedIn());
    QVERIFY(params->privateKey().isEmpty());
    QVERIFY(server->frames(QStringLiteral("getContactList")).isEmpty());
    QVERIFY(server->isConnected());

    alice->privateKey = good;
    QSignalSpy success(client, &WSClient::loginSuccess);
    QVERIFY(logIn(QStringLiteral("alice"), QStringLiteral("alice-demo-1")));
    QCOMPARE(success.count(), 0);
    QCOMPARE(params->privateKey(), fixtureFile(QStringLiteral("keys/alice.pem")));
}

void TestLoginRoad::relogin()
{
    QVERIFY(logIn(QStringLiteral("bob"), QStringLiteral("bob-demo-1")));
    server->clearRecords();

    QSignalSpy refused(client, &WSClient::checkPasswordError);
    client->sendRelogin(QStringLiteral("bob-demo-2"));
    QVERIFY(refused.wait(10000));
    QCOMPARE(commands(*server), QStringList{"login"});
    QVERIFY(!server->frames("login").first().object.contains("login"));

    QSignalSpy success(client, &WSClient::loginSuccess);
    client->sendRelogin(QStringLiteral("bob-demo-1"));
    QVERIFY(success.wait(10000));
    // The key and the list stay as they were.
    QCOMPARE(commands(*server), (QStringList{"login", "login"}));
    QCOMPARE(params->privateKey(), fixtureFile(QStringLiteral("keys/bob.pem")));
    QVERIFY(ContactList::instance()->findUser(1001));
}

void TestLoginRoad::reconnectResumesTheSession()
{
    QVERIFY(logIn(QStringLiteral("bob"), QStringLiteral("bob-demo-1")));
    client->stop();
    QVERIFY(!params->isLoggedIn());

    // Same session: the greeting names the account, and an empty log-in resumes it.
    QSignalSpy auth(client, &WSClient::auth);
    QVERIFY(ServerFixture::connectAndGreet(client, server));
    QCOMPARE(params->myUserId(), 1002);
    QSignalSpy received(client, &WSClient::contactListReceived);
    client->sendFakeRelogin();
    QVERIFY(received.wait(10000));
    QCOMPARE(server->frames(QStringLiteral("login")).last().json, QStringLiteral("{}"));
    QCOMPARE(params->privateKey(), fixtureFile(QStringLiteral("keys/bob.pem")));
}

// Bob changes his password and the server logs him out before its word that the change was saved
// comes; alice logs in on the connection, then the word comes: the key of bob's private key
// under his new password must not become the key of hers.
void TestLoginRoad::aPasswordSavedAfterALogOutStaysWithItsAccount()
{
    QVERIFY(logIn(QStringLiteral("bob"), QStringLiteral("bob-demo-1")));
    server->holdReplies(QStringLiteral("account_props"));
    client->saveAccountSettings(QStringLiteral("Bob"), QStringLiteral("bob-demo-1"),
                                QStringLiteral("bob-demo-2"));
    QTRY_COMPARE_WITH_TIMEOUT(server->frames(QStringLiteral("saveAccountProps")).size(), 1, 10000);
    // Their objects are the dispatcher's locals: counted as they are delivered.
    int loggedOut = 0;
    int results = 0;
    const QMetaObject::Connection counting[] = {
        connect(client, &WSClient::logout, this, [&loggedOut](QJsonObject *) { ++loggedOut; }),
        connect(client, &WSClient::accountSettingsChangeResult, this,
                [&results](QJsonObject *) { ++results; })};
    const auto stopCounting = qScopeGuard([&counting] {
        for (const QMetaObject::Connection &c : counting)
            disconnect(c);
    });
    server->sendJson(QJsonObject{{"command", "logout"}});
    QTRY_COMPARE_WITH_TIMEOUT(loggedOut, 1, 10000);

    QVERIFY(logIn(QStringLiteral("alice"), QStringLiteral("alice-demo-1")));
    const QByteArray alicesKey = ZD_Crypt::sha256Salted("alice-demo-1");
    QCOMPARE(params->privateKeyKey(), alicesKey);
    const QVector<QJsonObject> late = server->takeHeldReplies(QStringLiteral("account_props"));
    QCOMPARE(late.size(), 1);
    QCOMPARE(late.first().value("status").toString(), QStringLiteral("saved"));
    server->sendJson(late.first());
    QTRY_COMPARE_WITH_TIMEOUT(results, 1, 10000);
    QCOMPARE(params->privateKeyKey(), alicesKey);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestLoginRoad)
#include "tst_loginroad.moc"
