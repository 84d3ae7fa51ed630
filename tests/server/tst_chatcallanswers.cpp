// The test server's group calls, driven by plain WebSocket clients: alice (1001), bob (1002) and
// carol (1003) are members of the demo chat 5001, dave (1004) is not.
#include "KorvainTestServer.h"
#include "SandboxTestMain.h"
#include "ServerPeer.h"

#include <QJsonArray>

#include <memory>

namespace {

using ServerTest::Peer;

const int Alice = 1001;
const int Bob = 1002;
const int Dave = 1004;
const int DemoChat = 5001;

} // namespace

// Qt Test runs init() before each test function and each data row and cleanup() after it, so every
// row below starts with its own server and four fresh connections, and no call is carried over
// from one row to the next.
class TestChatCallAnswers : public QObject {
    Q_OBJECT
    KorvainTestServer *server = nullptr;
    std::unique_ptr<Peer> alice;
    std::unique_ptr<Peer> bob;
    std::unique_ptr<Peer> carol;
    std::unique_ptr<Peer> dave;

private slots:
    void init();
    void cleanup();
    void callThroughItsCommands();
    void refusals_data();
    void refusals();
};

void TestChatCallAnswers::init()
{
    QVERIFY(ServerTest::startDemo(
        server, this, {{&carol, "carol"}, {&alice, "alice"}, {&bob, "bob"}, {&dave, "dave"}}));
}

void TestChatCallAnswers::cleanup()
{
    // The clients go before the server they are connected to. The pointer is cleared after the
    // delete because init() hands it to startDemo() again for the next row.
    alice.reset();
    bob.reset();
    carol.reset();
    dave.reset();
    delete server;
    server = nullptr;
}

void TestChatCallAnswers::callThroughItsCommands()
{
    // GetState, Answer, GetP2PStates and HangUp need nothing beyond the chat's id, so they share
    // this object. The state goes from 0 with no call, to 1 once alice rings, and back to 0 after
    // the hang-up.
    const QJsonObject chat{{"chat_id", DemoChat}};
    alice->send("chatCall.GetState", chat);
    QCOMPARE(alice->take("chatCall.GetState").value("state").toInt(), 0);

    alice->send("chatCall.Ring", {{"chat_id", DemoChat}, {"media_streamer_id", ""}});
    const QJsonObject ring = bob->take("chatCall.Notification.Ringing");
    QCOMPARE(ring.value("chat_id").toInt(), DemoChat);
    QCOMPARE(ring.value("user_id").toInt(), Alice);
    // Carol holds no copy of the chat, but its record lists her.
    QCOMPARE(carol->take("chatCall.Notification.Ringing").value("user_id").toInt(), Alice);
    QVERIFY(dave->take("chatCall.Notification.Ringing", 300).isEmpty());

    // Bob has only been rung here, not joined, and may already ask for the state. The reply names
    // who started the call, not who asks.
    bob->send("chatCall.GetState", chat);
    const QJsonObject state = bob->take("chatCall.GetState");
    QCOMPARE(state.value("state").toInt(), 1);
    QCOMPARE(state.value("call_initiator_user_id").toInt(), Alice);

    bob->send("chatCall.Answer", chat);
    const QJsonObject answered = alice->take("chatCall.Notification.UserAnswered");
    QCOMPARE(answered.value("user_id").toInt(), Bob);
    QCOMPARE(answered.value("chat_id").toInt(), DemoChat);

    // No reply is awaited for this report: the query after it goes over the same connection, so
    // the server gets it second.
    bob->send(
        "chatCall.SetP2PConnectionState",
        {{"chat_id", DemoChat}, {"state", "READY"}, {"to_user_id", Alice}, {"from_user_id", Bob}});
    bob->send("chatCall.GetP2PStates", chat);
    const QJsonArray pairs = bob->take("chatCall.GetP2PStates").value("pairs").toArray();
    QCOMPARE(pairs.size(), 1);
    // Bob reports from 1002 to 1001 and the pair comes back as [1001, 1002]; arrays compare in
    // order, so [1002, 1001] would fail. The extra parentheses keep the macro from splitting the
    // braces at the comma.
    QCOMPARE(pairs.first().toObject().value("user_pair").toArray(), (QJsonArray{Alice, Bob}));
    QCOMPARE(pairs.first().toObject().value("state").toString(), QStringLiteral("READY"));

    // The sender is the connection's account, whatever the item claims.
    bob->send("chatCall.SendPayloadToUser", {{"chat_id", DemoChat},
                                             {"kind", "pub_key"},
                                             {"to_user_id", Alice},
                                             {"from_user_id", Dave},
                                             {"payload", "UEVN"}});
    const QJsonObject payload = alice->take("chatCall.Notification.Payload");
    QCOMPARE(payload.value("from_user_id").toInt(), Bob);
    QCOMPARE(payload.value("kind").toString(), QStringLiteral("pub_key"));
    QCOMPARE(payload.value("payload").toString(), QStringLiteral("UEVN"));

    // One of two leaves: the other hears it, and the call is over.
    bob->send("chatCall.HangUp", chat);
    QCOMPARE(alice->take("chatCall.Notification.UserHangUp").value("user_id").toInt(), Bob);
    QCOMPARE(alice->take("chatCall.Notification.Finished").value("chat_id").toInt(), DemoChat);
    alice->send("chatCall.GetState", chat);
    QCOMPARE(alice->take("chatCall.GetState").value("state").toInt(), 0);
}

void TestChatCallAnswers::refusals_data()
{
    // who is the login that sends the command, ringFirst says whether alice has a call ringing by
    // then, and errorCode is the refusal expected: 403 for someone outside the chat, 404 for a
    // member when there is no call, 409 for a member whose command does not fit the call as it
    // stands.
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("ringFirst");
    QTest::addColumn<int>("errorCode");

    QTest::newRow("dave asks for the state") << "dave"
                                             << "chatCall.GetState" << true << 403;
    // No call is up here, so the refusal cannot be the 409 that a second ring gets.
    QTest::newRow("dave rings") << "dave"
                                << "chatCall.Ring" << false << 403;
    QTest::newRow("dave joins") << "dave"
                                << "chatCall.Answer" << true << 403;
    // Dave has not joined the call either, which alone gives bob 409 in the last row; 403 shows
    // that membership counts first.
    QTest::newRow("dave sends a payload") << "dave"
                                          << "chatCall.SendPayloadToUser" << true << 403;
    QTest::newRow("answer with no call") << "bob"
                                         << "chatCall.Answer" << false << 404;
    QTest::newRow("a second ring") << "bob"
                                   << "chatCall.Ring" << true << 409;
    QTest::newRow("payload before joining") << "bob"
                                            << "chatCall.SendPayloadToUser" << true << 409;
}

void TestChatCallAnswers::refusals()
{
    QFETCH(QString, who);
    QFETCH(QString, command);
    QFETCH(bool, ringFirst);
    QFETCH(int, errorCode);

    if (ringFirst) {
        alice->send("chatCall.Ring", {{"chat_id", DemoChat}, {"media_streamer_id", ""}});
        // Alice and the sender use different connections, so nothing orders their commands. Bob's
        // notification proves the call exists before the refused command goes out.
        QVERIFY(!bob->take("chatCall.Notification.Ringing").isEmpty());
    }
    Peer *sender = who == QLatin1String("dave") ? dave.get() : bob.get();
    // One item serves every command in the table. It is addressed to alice so that a payload let
    // through by mistake would show up at her end.
    sender->send(
        command,
        {{"chat_id", DemoChat}, {"to_user_id", Alice}, {"kind", "offer"}, {"payload", "AAAA"}});
    // A refusal arrives under the name of the command it answers, with error_code in it.
    QCOMPARE(sender->take(command).value("error_code").toInt(), errorCode);
    // A refused command must leave no trace with the others. The sender already has its answer by
    // now, so short waits are enough to see that alice hears nothing.
    QVERIFY(alice->take("chatCall.Notification.Payload", 200).isEmpty());
    QVERIFY(alice->take("chatCall.Notification.UserAnswered", 100).isEmpty());
}

KORVAIN_SANDBOXED_TEST_MAIN(TestChatCallAnswers)
#include "tst_chatcallanswers.moc"
