// The test server's one-to-one call relay, driven by plain WebSocket clients logged in as alice
// (1001), bob (1002) and carol (1003); dave (1004) stays offline. Each event names both parties;
// a call's commands from anyone but its parties, and malformed ones, are refused and reach
// nobody else.
#include "KorvainTestServer.h"
#include "SandboxTestMain.h"
#include "ServerPeer.h"

#include <QSignalSpy>

#include <memory>

namespace {

using ServerTest::Peer;

const int Alice = 1001;
const int Bob = 1002;
const int Carol = 1003;
const int Dave = 1004;

QJsonObject between(int from, int to, const QString &inviteId)
{
    return QJsonObject{{"from", from}, {"to", to}, {"invite_id", inviteId}};
}

// The object without "command", to compare payloads.
QJsonObject payload(QJsonObject json)
{
    json.remove(QStringLiteral("command"));
    return json;
}

} // namespace

class TestCallAnswers : public QObject {
    Q_OBJECT
    KorvainTestServer *server = nullptr;
    std::unique_ptr<Peer> alice;
    std::unique_ptr<Peer> bob;
    std::unique_ptr<Peer> carol;

    Peer *peer(const QString &name) const
    {
        return name == QLatin1String("alice") ? alice.get()
               : name == QLatin1String("bob") ? bob.get()
                                              : carol.get();
    }
    // Alice calls bob; the id the server gave the call, empty on failure.
    QString aliceCallsBob()
    {
        alice->send("callInvite", {{"to", Bob}});
        const QString id = alice->take("call_invite_id").value("invite_id").toString();
        if (bob->take("call_invite").value("invite_id").toString() != id)
            return QString();
        return id;
    }
    // No call event waits for the peer once everything sent before has arrived.
    static QStringList callEvents(Peer *peer)
    {
        peer->send(QStringLiteral("getServerInfo"), QJsonObject());
        peer->take(QStringLiteral("server_info"));
        QStringList commands;
        for (const QJsonObject &json : qAsConst(peer->received)) {
            const QString command = json.value("command").toString();
            if (command.startsWith(QLatin1String("call")))
                commands << command;
        }
        return commands;
    }

private slots:
    void init();
    void cleanup();

    void callFromInviteToEnd();
    void streamerSessionsPassOn();
    void busyWhileTalking();
    void leaverEndsTheCall_data();
    void leaverEndsTheCall();
    void refused_data();
    void refused();
};

void TestCallAnswers::init()
{
    QVERIFY(ServerTest::startDemo(server, this,
                                  {{&alice, "alice"}, {&bob, "bob"}, {&carol, "carol"}}));
}

void TestCallAnswers::cleanup()
{
    alice.reset();
    bob.reset();
    carol.reset();
    delete server;
    server = nullptr;
}

void TestCallAnswers::callFromInviteToEnd()
{
    alice->send("callInvite", {{"to", Bob}});
    const QJsonObject registered = alice->take("call_invite_id");
    const QString id = registered.value("invite_id").toString();
    QVERIFY(!id.isEmpty());
    QCOMPARE(payload(registered), between(Alice, Bob, id));
    QCOMPARE(payload(bob->take("call_invite")), between(Alice, Bob, id));

    bob->send("callAccept", {{"request", id}});
    QCOMPARE(payload(alice->take("call_accept")), between(Bob, Alice, id));

    // Signalling items go to the other party as they came, with both named.
    alice->send("callSdp",
                {{"invite_id", id}, {"data", ""}, {"type", "pub_key"}, {"pub_key", "QUJD"}});
    QJsonObject expected = between(Alice, Bob, id);
    expected.insert("data", "");
    expected.insert("type", "pub_key");
    expected.insert("pub_key", "QUJD");
    QCOMPARE(payload(bob->take("call_sdp")), expected);
    bob->send("callSdp", {{"invite_id", id}, {"data", "c2Rw"}, {"type", "sdp"}});
    const QJsonObject item = alice->take("call_sdp");
    QCOMPARE(item.value("data").toString(), QStringLiteral("c2Rw"));
    QCOMPARE(item.value("from").toInt(), Bob);

    bob->send("callReject", {{"request", id}});
    QCOMPARE(payload(alice->take("call_reject")), between(Bob, Alice, id));
    QCOMPARE(payload(bob->take("call_reject")), between(Bob, Alice, id));
    QCOMPARE(callEvents(carol.get()), QStringList());

    // Over: both are free for the next call, which gets a new id.
    const QString next = aliceCallsBob();
    QVERIFY(!next.isEmpty());
    QVERIFY(next != id);
}

void TestCallAnswers::streamerSessionsPassOn()
{
    alice->send("callInvite", {{"to", Bob}, {"stream_session", "alice-stream"}});
    const QJsonObject invitation = bob->take("call_invite");
    QCOMPARE(invitation.value("stream_session").toString(), QStringLiteral("alice-stream"));
    bob->send("callAccept",
              {{"request", invitation.value("invite_id")}, {"stream_session", "bob-stream"}});
    QCOMPARE(alice->take("call_accept").value("stream_session").toString(),
             QStringLiteral("bob-stream"));
}

void TestCallAnswers::busyWhileTalking()
{
    const QString id = aliceCallsBob();
    QVERIFY(!id.isEmpty());
    for (const int callee : {Bob, Alice}) {
        carol->send("callInvite", {{"to", callee}});
        QCOMPARE(payload(carol->take("call_busy")), (QJsonObject{{"from", Carol}, {"to", callee}}));
    }
    QCOMPARE(callEvents(alice.get()), QStringList());
    QCOMPARE(callEvents(bob.get()), QStringList());

    // A party that leaves frees the other one.
    bob.reset();
    QTRY_VERIFY(!server->isOnline(QStringLiteral("bob")));
    carol->send("callInvite", {{"to", Alice}});
    QVERIFY(!carol->take("call_invite_id").isEmpty());
    QVERIFY(!alice->take("call_invite").isEmpty());
}

void TestCallAnswers::leaverEndsTheCall_data()
{
    QTest::addColumn<QString>("leaver");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("secondConnection"); // the leaver is still online elsewhere

    QTest::newRow("caller, ringing") << "alice" << false << false;
    QTest::newRow("callee, ringing") << "bob" << false << false;
    QTest::newRow("caller, talking") << "alice" << true << false;
    QTest::newRow("callee, talking") << "bob" << true << false;
    QTest::newRow("callee online elsewhere") << "bob" << true << true;
}

// The connection of one party drops mid-call: the other one hears a hang-up from it, and
// nobody else hears anything. One of several connections closing is no hang-up.
void TestCallAnswers::leaverEndsTheCall()
{
    QFETCH(QString, leaver);
    QFETCH(bool, accepted);
    QFETCH(bool, secondConnection);
    const QString id = aliceCallsBob();
    QVERIFY(!id.isEmpty());
    if (accepted) {
        bob->send("callAccept", {{"request", id}});
        QVERIFY(!alice->take("call_accept").isEmpty());
    }
    std::unique_ptr<Peer> elsewhere;
    if (secondConnection) {
        elsewhere = std::make_unique<Peer>();
        QVERIFY(elsewhere->start(server->port(), leaver));
    }
    const bool aliceLeaves = leaver == QLatin1String("alice");
    std::unique_ptr<Peer> &gone = aliceLeaves ? alice : bob;
    Peer *stays = aliceLeaves ? bob.get() : alice.get();
    const int goneId = aliceLeaves ? Alice : Bob;
    const int staysId = aliceLeaves ? Bob : Alice;
    // The one that stays knows only what came after this point.
    stays->settle();
    QSignalSpy closed(server, &KorvainTestServer::clientDisconnected);
    gone->socket.abort();
    QVERIFY(closed.wait());

    if (secondConnection) {
        QCOMPARE(callEvents(stays), QStringList());
        return;
    }
    QCOMPARE(payload(stays->take("call_reject")), between(goneId, staysId, id));
    QCOMPARE(callEvents(carol.get()), QStringList());
    // Free at once: carol's call rings.
    carol->send("callInvite", {{"to", staysId}});
    QVERIFY(!carol->take("call_invite_id").isEmpty());
    QVERIFY(!stays->take("call_invite").isEmpty());
}

void TestCallAnswers::refused_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonObject>("json"); // "$id" stands for the running call's id
    QTest::addColumn<QString>("answer");

    QTest::newRow("unknown callee") << "carol"
                                    << "callInvite" << QJsonObject{{"to", 4242}} << "callInvite";
    QTest::newRow("callee as text") << "carol"
                                    << "callInvite" << QJsonObject{{"to", "1001"}} << "callInvite";
    QTest::newRow("no callee") << "carol"
                               << "callInvite" << QJsonObject{} << "callInvite";
    QTest::newRow("oneself") << "carol"
                             << "callInvite" << QJsonObject{{"to", Carol}} << "callInvite";
    QTest::newRow("offline callee") << "carol"
                                    << "callInvite" << QJsonObject{{"to", Dave}} << "call_offline";
    QTest::newRow("stranger accepts")
        << "carol"
        << "callAccept" << QJsonObject{{"request", "$id"}} << "callAccept";
    QTest::newRow("caller accepts")
        << "alice"
        << "callAccept" << QJsonObject{{"request", "$id"}} << "callAccept";
    QTest::newRow("unknown call accepted")
        << "bob"
        << "callAccept" << QJsonObject{{"request", "call-999"}} << "callAccept";
    QTest::newRow("accept without id") << "bob"
                                       << "callAccept" << QJsonObject{} << "callAccept";
    QTest::newRow("stranger rejects")
        << "carol"
        << "callReject" << QJsonObject{{"request", "$id"}} << "callReject";
    QTest::newRow("stranger signals")
        << "carol"
        << "callSdp" << QJsonObject{{"invite_id", "$id"}, {"type", "sdp"}} << "callSdp";
    QTest::newRow("signalling without id")
        << "alice"
        << "callSdp" << QJsonObject{{"type", "pub_key"}} << "callSdp";
}

void TestCallAnswers::refused()
{
    QFETCH(QString, sender);
    QFETCH(QString, command);
    QFETCH(QJsonObject, json);
    QFETCH(QString, answer);
    const QString id = aliceCallsBob();
    QVERIFY(!id.isEmpty());
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it.value() == QJsonValue("$id"))
            it.value() = id;
    }

    peer(sender)->send(command, json);
    const QJsonObject reply = peer(sender)->take(answer);
    QVERIFY(!reply.isEmpty());
    if (answer == command)
        QCOMPARE(reply.value("status").toString(), QStringLiteral("error"));
    for (Peer *other : {alice.get(), bob.get(), carol.get()})
        QCOMPARE(callEvents(other), QStringList());

    // The running call is untouched: it still ends as usual.
    alice->send("callReject", {{"request", id}});
    QCOMPARE(bob->take("call_reject").value("invite_id").toString(), id);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestCallAnswers)
#include "tst_callanswers.moc"
