// Key requests through the test server: bob's client runs here with the contact flow and his
// dialog with alice open; alice is a plain connection. While a request for the dialog's keys is
// on its way, alice saves a new key and writes under it: bob's page asks for that key too. How
// the first request ends (its reply made before the save, a reply for another account, none at
// all, the connection dropped) must not keep her message, or the next one, closed.
#include "DispatchTestMain.h"

#include "ServerFixture.h"
#include "ServerPeer.h"
#include "ShownTexts.h"
#include "app/ServerParameters.h"
#include "chat/ChatModel.h"
#include "chat/ContactChatFlow.h"
#include "chat/SystemUndecryptedMessage.h"
#include "chat/UserSimpleMessage.h"
#include "contacts/ZD_User.h"
#include "conversations/UserMessageWidget.h"
#include "conversations/Wnd_MsgHistory.h"
#include "core/crypto/ZD_Crypt.h"

#include <memory>

namespace {

const int Alice = 1001;
const int Bob = 1002;
const int Carol = 1003;
// The dialog's third key: the demo fixture holds versions 1 and 2.
const QByteArray KeyV3("third-key-of-alice-and-bob-00003");

} // namespace

class TestKeyRequestsAgainstServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aMessageUnderAKeySavedMeanwhileOpens_data();
    void aMessageUnderAKeySavedMeanwhileOpens();

private:
    bool logIn();
    // Alice writes to bob under the dialog's third key.
    void aliceWrites(const QString &text);
    int keyRequests() const { return server->frames(QStringLiteral("getGroupKey")).size(); }

    WSClient *client = nullptr;
    KorvainTestServer *server = nullptr;
    std::unique_ptr<QWidget> parent;
    ContactChatFlow *flow = nullptr;
    std::unique_ptr<ServerTest::Peer> alice;
    int messagesToBob = 0;
    QMetaObject::Connection watch;
};

void TestKeyRequestsAgainstServer::initTestCase()
{
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
    client = WSClient::instance();
}

bool TestKeyRequestsAgainstServer::logIn()
{
    if (!ServerFixture::connectAndGreet(client, server))
        return false;
    QSignalSpy listed(client, &WSClient::contactListReceived);
    client->sendLogin(QStringLiteral("bob"), QStringLiteral("bob-demo-1"));
    return listed.wait(20000);
}

void TestKeyRequestsAgainstServer::init()
{
    server = ServerFixture::startServer(this);
    QVERIFY(server);
    alice = std::make_unique<ServerTest::Peer>();
    QVERIFY(alice->start(server->port(), QStringLiteral("alice")));
    alice->settle();
    parent = std::make_unique<QWidget>();
    flow = new ContactChatFlow(parent.get());
    messagesToBob = 0;
    // Counted once the window has taken it: the flow connected first.
    watch = connect(client, &WSClient::messageReceived, this, [this] { ++messagesToBob; });
    QVERIFY(logIn());
}

void TestKeyRequestsAgainstServer::cleanup()
{
    disconnect(watch);
    ZD_Crypt::instance()->setKeyReplyTimeout(ZD_Crypt::DefaultKeyReplyTimeout);
    delete flow;
    flow = nullptr;
    parent.reset();
    alice.reset();
    ServerFixture::reset(client);
    delete server;
    server = nullptr;
}

void TestKeyRequestsAgainstServer::aliceWrites(const QString &text)
{
    const int before = messagesToBob;
    alice->send(QStringLiteral("sendMsg"), {{"to", Bob},
                                            {"msg", TestServerState::encryptedText(text, KeyV3)},
                                            {"crypted", 1},
                                            {"key_version", 3}});
    QVERIFY(QTest::qWaitFor([&] { return messagesToBob > before; }, 20000));
}

void TestKeyRequestsAgainstServer::aMessageUnderAKeySavedMeanwhileOpens_data()
{
    QTest::addColumn<QString>("ending"); // how the request on its way ends
    QTest::newRow("its reply, made before the save") << "reply";
    QTest::newRow("a reply for another account") << "refused";
    QTest::newRow("no reply") << "none";
    QTest::newRow("the connection dropped") << "reconnect";
}

void TestKeyRequestsAgainstServer::aMessageUnderAKeySavedMeanwhileOpens()
{
    QFETCH(QString, ending);
    ZD_User *peer = ContactList::instance()->findUser(Alice);
    QVERIFY(peer);
    flow->historyWindow->openChat(peer, true);
    UserMessageWidget *page = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (page = flow->historyWindow->userPage(peer)) != nullptr; },
                            20000));
    QCOMPARE(peer->lastKeyVersion(), 2);
    const int opened = keyRequests();

    // A request for the dialog's keys, as a download or another page makes one; the server makes
    // its answer now and keeps it back.
    server->holdReplies(QStringLiteral("group_key"));
    if (ending == QLatin1String("none"))
        ZD_Crypt::instance()->setKeyReplyTimeout(5000);
    bool firstAnswered = false;
    ZD_Crypt::instance()->requestGroupKey(peer, [&firstAnswered] { firstAnswered = true; });
    ZD_Crypt::instance()->setKeyReplyTimeout(ZD_Crypt::DefaultKeyReplyTimeout);
    const QVector<QJsonObject> held =
        ServerFixture::heldReplies(server, QStringLiteral("group_key"));
    QVERIFY(!held.isEmpty());
    server->holdReplies(QStringLiteral("group_key"), false);
    QCOMPARE(keyRequests(), opened + 1);

    // Alice saves version 3 and writes under it: bob's page can't open her message and asks
    // for the key, while the answer made before the save is still on its way.
    TestServerState &state = server->state();
    alice->send(
        QStringLiteral("saveGroupKey"),
        {{"user_id", Bob},
         {"my_group_key", TestServerState::wrapKey(KeyV3, state.account(Alice)->publicKey)},
         {"user_group_key", TestServerState::wrapKey(KeyV3, state.account(Bob)->publicKey)}});
    alice->settle();
    const QString first = QStringLiteral("under the key alice saved meanwhile");
    aliceWrites(first);
    // Joined, unless the request went overdue first on a machine slow enough: then the message
    // asked by itself, and the end is the same.
    if (!firstAnswered) {
        QCOMPARE(keyRequests(), opened + 1);
        QVERIFY(!shownTexts(page->chatModel()).contains(first));
    }

    QJsonObject reply = held.first();
    if (ending == QLatin1String("reply")) {
        server->sendJson(reply);
    } else if (ending == QLatin1String("refused")) {
        reply.insert(QStringLiteral("your_id"), Carol);
        reply.insert(QStringLiteral("from"), Carol);
        server->sendJson(reply);
    } else if (ending == QLatin1String("reconnect")) {
        // The message's wait ends with the connection; the next one under the same key opens.
        server->dropConnection();
        QTRY_VERIFY_WITH_TIMEOUT(!ServerParameters::instance()->isLoggedIn(), 20000);
        QVERIFY(logIn());
        const QString second = QStringLiteral("under the same key, after the reconnect");
        aliceWrites(second);
        QTRY_VERIFY_WITH_TIMEOUT(shownTexts(page->chatModel()).contains(second), 20000);
        QCOMPARE(keyRequests(), opened + 2);
        QVERIFY(!firstAnswered);
        QCOMPARE(peer->keys().value(3).key, KeyV3);
        return;
    }
    // With no reply, the request is overdue after five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(shownTexts(page->chatModel()).contains(first), 20000);
    QVERIFY(firstAnswered);
    QCOMPARE(keyRequests(), opened + 2);
    QCOMPARE(peer->keys().value(3).key, KeyV3);
    QVERIFY2(!shownTexts(page->chatModel()).contains(QStringLiteral("undecrypted")),
             qPrintable(shownTexts(page->chatModel()).join(" | ")));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestKeyRequestsAgainstServer)
#include "tst_keyrequestsagainstserver.moc"
