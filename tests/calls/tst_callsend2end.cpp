// One-to-one calls end to end in one process: a director with a real call peer per user, each
// on its own WebSocket connection to the test server, with the connection's commands and events
// carried as the client carries them. Candidates stay on 127.0.0.1; sound goes to the null sink.
#include "DirectorOverPeer.h"
#include "KorvainTestServer.h"
#include "LogCapture.h"
#include "SandboxTestMain.h"
#include "ServerPeer.h"

#include "calls/CallsDirector.h"
#include "calls/RsaKeyStorage.h"
#include "core/web/WSClient.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <memory>

namespace {

const int Alice = 1001;
const int Bob = 1002;

const int ConnectTimeout = 60000;

// One user: a logged-in connection and the director it feeds.
struct User {
    ServerTest::Peer connection;
    Calls::CallsDirector director{nullptr, [this] { return director.callInProgress(); }};
    QSignalSpy incoming{&director, &Calls::CallsDirector::incomingCall};
    QSignalSpy connected{&director, &Calls::CallsDirector::connectionEstablished};
    QSignalSpy ended{&director, &Calls::CallsDirector::callEnd};
    QSignalSpy busy{&director, &Calls::CallsDirector::callBusy};

    bool start(quint16 port, const QString &login)
    {
        if (!connection.start(port, login))
            return false;
        connection.settle();
        wire();
        director.setIceServers(QJsonObject{{"iceServers", QJsonArray()}});
        return true;
    }

    void wire() { ServerTest::wireDirector(director, connection); }
};

} // namespace

class TestCallsEndToEnd : public QObject {
    Q_OBJECT
    KorvainTestServer *server = nullptr;
    std::unique_ptr<User> alice;
    std::unique_ptr<User> bob;

    // Alice calls bob and bob takes the call; both peers connect.
    bool talk()
    {
        alice->director.createRequestCallInvite(Bob);
        if (!bob->incoming.wait(ConnectTimeout) || bob->incoming.last().at(0).toInt() != Alice)
            return false;
        bob->director.createRequestCallAccept();
        return (alice->connected.count() || alice->connected.wait(ConnectTimeout)) &&
               (bob->connected.count() || bob->connected.wait(ConnectTimeout));
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void talkThenHangUp();
    void nothingSecretLogged();
    void calleeRejects();
    void busyWhileTalking();
};

void TestCallsEndToEnd::initTestCase()
{
    // The key pool warm with a fixed pair: RSA generation takes a good while under the sanitizers.
    const QString keys = QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/../server/fixtures/keys/");
    QFile publicKey(keys + "bob.pub.pem");
    QFile privateKey(keys + "bob.pem");
    QVERIFY(publicKey.open(QIODevice::ReadOnly) && privateKey.open(QIODevice::ReadOnly));
    const Calls::RsaKeyStorage::RsaKeyPair pair{publicKey.readAll(), privateKey.readAll()};
    Calls::RsaKeyStorage::setGeneratorForTesting([pair] { return pair; });
}

void TestCallsEndToEnd::cleanupTestCase()
{
    QThreadPool::globalInstance()->waitForDone();
    Calls::RsaKeyStorage::resetForTesting();
    Calls::RsaKeyStorage::setGeneratorForTesting(nullptr);
}

void TestCallsEndToEnd::init()
{
    // Each user's director speaks through a connection of its own, not through the process's
    // client, which counts as logged in on a connection.
    WSClient::instance()->overrideOnline(true);
    server = new KorvainTestServer(this);
    QVERIFY(server->state().load(KorvainTestServer::fixturePath(QStringLiteral("demo.json"))));
    QVERIFY(server->listen());
    server->setSpeaksProtocol(true);
    alice = std::make_unique<User>();
    bob = std::make_unique<User>();
    QVERIFY(alice->start(server->port(), QStringLiteral("alice")));
    QVERIFY(bob->start(server->port(), QStringLiteral("bob")));
}

void TestCallsEndToEnd::cleanup()
{
    WSClient::instance()->overrideOnline(std::nullopt);
    alice.reset();
    bob.reset();
    delete server;
    server = nullptr;
}

void TestCallsEndToEnd::talkThenHangUp()
{
    QVERIFY(talk());
    QVERIFY(alice->director.callInProgress());
    QVERIFY(bob->director.callInProgress());

    alice->director.createRequestCallReject();
    QTRY_COMPARE_WITH_TIMEOUT(alice->ended.count(), 1, ConnectTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(bob->ended.count(), 1, ConnectTimeout);
    QVERIFY(!alice->director.callInProgress());
    QVERIFY(!bob->director.callInProgress());

    // A new call right after, on the fresh peers.
    alice->connected.clear();
    bob->connected.clear();
    QVERIFY(talk());
}

void TestCallsEndToEnd::nothingSecretLogged()
{
    LogCapture log;
    QVERIFY(talk());
    alice->director.createRequestCallReject();
    QTRY_COMPARE_WITH_TIMEOUT(bob->ended.count(), 1, ConnectTimeout);

    // The keys and the encrypted items as they crossed the wire, and the plain SDP's marks.
    QStringList secrets{QStringLiteral("ice-pwd"), QStringLiteral("a=candidate"),
                        QStringLiteral("BEGIN RSA")};
    const QVector<KorvainTestServer::Frame> items = server->frames(QStringLiteral("callSdp"));
    QVERIFY(items.size() >= 4);
    for (const KorvainTestServer::Frame &frame : items) {
        for (const char *key : {"pub_key", "call_key", "data"}) {
            const QString value = frame.object.value(QLatin1String(key)).toString();
            if (!value.isEmpty())
                secrets << value.left(40);
        }
    }
    const QStringList lines = log.lines();
    QVERIFY(!lines.filter(QStringLiteral("Calls::CallsDirector::performCall")).isEmpty());
    for (const QString &line : lines) {
        for (const QString &secret : qAsConst(secrets))
            QVERIFY2(!line.contains(secret), qPrintable(line.left(200)));
    }
}

void TestCallsEndToEnd::calleeRejects()
{
    alice->director.createRequestCallInvite(Bob);
    QVERIFY(bob->incoming.wait(ConnectTimeout));
    bob->director.createRequestCallReject();
    QTRY_COMPARE_WITH_TIMEOUT(alice->ended.count(), 1, ConnectTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(bob->ended.count(), 1, ConnectTimeout);
    QCOMPARE(alice->connected.count(), 0);
    QVERIFY(!alice->director.callInProgress());
    QVERIFY(!bob->director.callInProgress());
}

void TestCallsEndToEnd::busyWhileTalking()
{
    QVERIFY(talk());
    User carol;
    QVERIFY(carol.start(server->port(), QStringLiteral("carol")));
    carol.director.createRequestCallInvite(Bob);
    QVERIFY(carol.busy.wait(ConnectTimeout));
    QVERIFY(!carol.director.callInProgress());
    QCOMPARE(bob->incoming.count(), 1);
    QVERIFY(bob->director.callInProgress());
    QCOMPARE(bob->ended.count(), 0);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestCallsEndToEnd)
#include "tst_callsend2end.moc"
