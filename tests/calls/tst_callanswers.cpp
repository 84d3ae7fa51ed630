// The test server's one-to-one call relay, driven by plain WebSocket clients logged in as alice
// (1001), bob (1002) and carol (1003); dave (1004) stays offline. Each event names both parties;
// a call's commands from anyone but its parties, and malformed ones, are refused and reach
// nobody else. Every call leaves its rows in the dialog's history, and the events that tell of
// them carry those records.
#include "KorvainTestServer.h"
#include "SandboxTestMain.h"
#include "ServerPeer.h"

#include <QDateTime>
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

// The object without "command" and its history record's id and time, to compare payloads.
QJsonObject payload(QJsonObject json)
{
    json.remove(QStringLiteral("command"));
    json.remove(QStringLiteral("msg_id"));
    json.remove(QStringLiteral("receivedtime"));
    return json;
}

// The events a conversation page turns into rows.
const QStringList RowEvents{"call_invite", "call_invite_id", "call_accept", "call_reject",
                            "missing_call"};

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
    void everyCallLeavesItsRows_data();
    void everyCallLeavesItsRows();
    void aCallToSomeoneOfflineIsMissed();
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

void TestCallAnswers::everyCallLeavesItsRows_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("rows");       // the dialog's new records: type and sender
    QTest::addColumn<QStringList>("aliceHears"); // events with a record, in order
    QTest::addColumn<QStringList>("bobHears");
    QTest::addColumn<int>("bobMissed"); // bob's unread count for alice goes up by this

    QTest::newRow("declined") << QStringList{"bob hangs up"}
                              << QStringList{"call_invite alice", "call_reject bob"}
                              << QStringList{"call_invite_id", "call_reject"}
                              << QStringList{"call_invite", "call_reject"} << 0;
    QTest::newRow("ended by the caller")
        << QStringList{"bob accepts", "alice hangs up"}
        << QStringList{"call_invite alice", "call_accept bob", "call_reject alice"}
        << QStringList{"call_invite_id", "call_accept", "call_reject"}
        << QStringList{"call_invite", "call_accept", "call_reject"} << 0;
    QTest::newRow("ended by the callee")
        << QStringList{"bob accepts", "bob hangs up"}
        << QStringList{"call_invite alice", "call_accept bob", "call_reject bob"}
        << QStringList{"call_invite_id", "call_accept", "call_reject"}
        << QStringList{"call_invite", "call_accept", "call_reject"} << 0;
    QTest::newRow("the caller gives up: missed")
        << QStringList{"alice hangs up"} << QStringList{"call_invite alice", "missing_call alice"}
        << QStringList{"call_invite_id", "missing_call"}
        << QStringList{"call_invite", "missing_call"} << 1;
    QTest::newRow("the caller goes while it rings: missed")
        << QStringList{"alice leaves"} << QStringList{"call_invite alice", "missing_call alice"}
        << QStringList() << QStringList{"call_invite", "missing_call"} << 1;
    QTest::newRow("the callee goes while it rings: missed")
        << QStringList{"bob leaves"} << QStringList{"call_invite alice", "missing_call alice"}
        << QStringList{"call_invite_id", "missing_call"} << QStringList() << 1;
    QTest::newRow("the callee goes while talking")
        << QStringList{"bob accepts", "bob leaves"}
        << QStringList{"call_invite alice", "call_accept bob", "call_reject bob"}
        << QStringList{"call_invite_id", "call_accept", "call_reject"} << QStringList() << 0;
}

// Alice calls bob and the call ends in one of its ways: the dialog's history keeps a record of
// each step a user would see, and every event that tells of one carries that record (its id,
// parties and time), so that each side's page shows the row it would find in the history. An
// event with no record of its own still says when it happened.
void TestCallAnswers::everyCallLeavesItsRows()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, aliceHears);
    QFETCH(QStringList, bobHears);
    QFETCH(int, bobMissed);
    TestServerState &state = server->state();
    const int firstId = state.nextHistoryId();
    const int missedBefore = state.unreadCount(Bob, "user", Alice);

    alice->send("callInvite", {{"to", Bob}});
    QJsonObject registered = alice->take("call_invite_id");
    const QString id = registered.value("invite_id").toString();
    QVERIFY(!id.isEmpty());
    alice->received.prepend(registered);
    for (const QString &step : qAsConst(steps)) {
        const bool byAlice = step.startsWith(QLatin1String("alice"));
        std::unique_ptr<Peer> &actor = byAlice ? alice : bob;
        if (step.endsWith(QLatin1String("accepts"))) {
            bob->send("callAccept", {{"request", id}});
        } else if (step.endsWith(QLatin1String("hangs up"))) {
            actor->send("callReject", {{"request", id}});
        } else {
            QSignalSpy closed(server, &KorvainTestServer::clientDisconnected);
            actor->socket.abort();
            QVERIFY(closed.wait());
            actor.reset();
        }
        // Each step is over before the next one starts.
        for (Peer *stays : {alice.get(), bob.get()}) {
            if (stays)
                callEvents(stays);
        }
    }

    QStringList kept;
    QHash<int, QJsonObject> records;
    for (const QJsonObject &record :
         state.dialogHistory.value(TestServerState::dialog(Alice, Bob))) {
        const int recordId = record.value("msg_id").toInt();
        if (recordId < firstId)
            continue;
        records.insert(recordId, record);
        const int from = record.value("from").toInt();
        kept << record.value("type").toString() + (from == Alice ? " alice" : " bob");
        QCOMPARE(record.value("to").toInt(), from == Alice ? Bob : Alice);
    }
    QCOMPARE(kept, rows);

    const struct {
        Peer *peer;
        QStringList hears;
    } sides[] = {{alice.get(), aliceHears}, {bob.get(), bobHears}};
    for (const auto &side : sides) {
        if (!side.peer)
            continue;
        QStringList heard;
        for (const QJsonObject &event : qAsConst(side.peer->received)) {
            const QString command = event.value("command").toString();
            if (!RowEvents.contains(command))
                continue;
            const qint64 when = qint64(event.value("receivedtime").toDouble());
            QVERIFY2(qAbs(when - QDateTime::currentSecsSinceEpoch()) < 300, qPrintable(command));
            if (!event.contains("msg_id"))
                continue;
            heard << command;
            const QJsonObject record = records.value(event.value("msg_id").toInt());
            QVERIFY2(!record.isEmpty(), qPrintable(command));
            QCOMPARE(event.value("from"), record.value("from"));
            QCOMPARE(event.value("to"), record.value("to"));
            QCOMPARE(event.value("receivedtime"), record.value("receivedtime"));
        }
        QCOMPARE(heard, side.hears);
    }
    QCOMPARE(state.unreadCount(Bob, "user", Alice), missedBefore + bobMissed);
}

// Nothing rings for an account that is offline: it finds a missed call on coming back, and
// the caller's page shows it too.
void TestCallAnswers::aCallToSomeoneOfflineIsMissed()
{
    TestServerState &state = server->state();
    const int unreadBefore = state.unreadCount(Dave, "user", Carol);
    carol->send("callInvite", {{"to", Dave}});
    QVERIFY(!carol->take("call_offline").isEmpty());
    const QJsonObject missed = carol->take("missing_call");
    QCOMPARE(payload(missed), (QJsonObject{{"from", Carol}, {"to", Dave}}));
    const QVector<QJsonObject> history =
        state.dialogHistory.value(TestServerState::dialog(Carol, Dave));
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.first().value("type").toString(), QStringLiteral("missing_call"));
    QCOMPARE(history.first().value("msg_id"), missed.value("msg_id"));
    QCOMPARE(state.unreadCount(Dave, "user", Carol), unreadBefore + 1);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestCallAnswers)
#include "tst_callanswers.moc"
