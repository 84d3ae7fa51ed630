// The test server's dialog commands beyond text and history, driven by plain WebSocket clients
// logged in as alice (1001) and bob (1002): what each side hears, and what the history keeps.
#include "KorvainTestServer.h"
#include "ServerPeer.h"
#include "SandboxTestMain.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSslConfiguration>
#include <QWebSocket>

#include <memory>

namespace {

using ServerTest::Peer;
using ServerTest::compact;

const int Alice = 1001;
const int Bob = 1002;
const int Carol = 1003;


} // namespace

class TestDialogAnswers : public QObject {
    Q_OBJECT
    KorvainTestServer *server = nullptr;
    std::unique_ptr<Peer> alice;
    std::unique_ptr<Peer> bob;

    QJsonArray historyOf(int a, int b) const
    {
        QJsonArray list;
        for (const QJsonObject &record :
             server->state().dialogHistory.value(TestServerState::dialog(a, b)))
            list << record;
        return list;
    }

private slots:
    void init();
    void cleanup();
    void selfDestructingMessageOpensThenGoes();
    void onlyTheSenderHasTheTextBeforeItIsShown();
    void aShownMessageGoesOnFromItsFirstShowing_data();
    void aShownMessageGoesOnFromItsFirstShowing();
    void demoSelfDestructingMessageOpens();
    void removalTellsBoth();
    void keyRequestAndHandOver();
    void aVersionOneSideHoldsGoesToItOnly();
    void readMarkStaysWithTheMessage_data();
    void readMarkStaysWithTheMessage();
    void aRepeatedReceiptLowersTheCountOnce_data();
    void aRepeatedReceiptLowersTheCountOnce();
};

void TestDialogAnswers::init()
{
    QVERIFY(ServerTest::startDemo(server, this, {{&alice, "alice"}, {&bob, "bob"}}));
}

void TestDialogAnswers::cleanup()
{
    alice.reset();
    bob.reset();
    delete server;
    server = nullptr;
}

// The demo's closed message from bob: its history record shows the lifetime only, and alice
// opening it gets the text as bob's client would have encrypted it.
void TestDialogAnswers::demoSelfDestructingMessageOpens()
{
    QJsonObject closed;
    for (const QJsonValue &record : historyOf(Alice, Bob)) {
        if (record.toObject().value("type") == "msg_sd")
            closed = record.toObject();
    }
    QCOMPARE(closed.value("from").toInt(), Bob);
    QCOMPARE(QJsonDocument::fromJson(closed.value("msg").toString().toUtf8()).object(),
             (QJsonObject{{"ttl", 60}, {"time_passed", 0}}));

    alice->send("showSDMsg", {{"to", Bob}, {"msg_id", closed.value("msg_id")}});
    const QJsonObject opened = alice->take("newmsg_sd_text");
    const QJsonObject inner =
        QJsonDocument::fromJson(opened.value("msg").toString().toUtf8()).object();
    QCOMPARE(inner.value("ttl").toInt(), 60);
    const QByteArray buffer = QByteArray::fromBase64(inner.value("text").toString().toLatin1());
    QCOMPARE(buffer.left(2), QByteArray(2, '\0'));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"enc", "-d", "-aes-256-ecb", "-K",
                   "24d0ad5a1051277009a3587013ea1f8ed235d3ba01708a43e6bd09c0877c19d3"});
    openssl.write(buffer.mid(2));
    openssl.closeWriteChannel();
    QVERIFY(openssl.waitForFinished(30000));
    QVERIFY(QString::fromUtf8(openssl.readAllStandardOutput().mid(4)).startsWith(QStringLiteral("Код")));
    QCOMPARE(bob->take("msg_sd_started").value("msg_id"), closed.value("msg_id"));
}

void TestDialogAnswers::selfDestructingMessageOpensThenGoes()
{
    alice->send("sendSDMsg", {{"to", Bob}, {"msg", "Y2lwaGVy"}, {"sdt", 1}, {"crypted", 1},
                              {"key_version", 2}});
    const QJsonObject arrived = bob->take("newmsg_sd");
    QVERIFY(!arrived.isEmpty());
    const QJsonObject echo = alice->take("newmsg_sd");
    QCOMPARE(echo.value("msg_id"), arrived.value("msg_id"));
    QCOMPARE(arrived.value("from").toInt(), Alice);
    QCOMPARE(arrived.value("to").toInt(), Bob);
    QCOMPARE(arrived.value("key_version").toInt(), 2);
    // Closed until it is opened: the text is not in the notification.
    const QJsonObject closed = QJsonDocument::fromJson(arrived.value("msg").toString().toUtf8()).object();
    QCOMPARE(closed, (QJsonObject{{"ttl", 1}, {"time_passed", 0}}));
    const int id = arrived.value("msg_id").toInt();

    bob->send("showSDMsg", {{"to", Alice}, {"msg_id", id}});
    QJsonObject opened = bob->take("newmsg_sd_text");
    QJsonObject started = alice->take("msg_sd_started");
    // The same record under two names.
    opened.remove("command");
    started.remove("command");
    QCOMPARE(started, opened);
    const QJsonObject inner = QJsonDocument::fromJson(opened.value("msg").toString().toUtf8()).object();
    QCOMPARE(inner.value("text").toString(), QStringLiteral("Y2lwaGVy"));
    QCOMPARE(opened.value("msg_id").toInt(), id);

    // Its second runs out on the server's clock.
    const QJsonObject goneForBob = bob->take("remove_dialog_msg_by_id", 20000);
    QCOMPARE(goneForBob.value("msg_id").toInt(), id);
    QVERIFY(qAbs(qint64(goneForBob.value("receivedtime").toDouble()) -
                 QDateTime::currentSecsSinceEpoch()) < 300);
    const QJsonObject goneForAlice = alice->take("remove_dialog_msg_by_id");
    QCOMPARE(goneForAlice.value("msg_id").toInt(), id);
    QCOMPARE(goneForAlice.value("receivedtime"), goneForBob.value("receivedtime"));
    for (const QJsonValue &record : historyOf(Alice, Bob))
        QVERIFY(record.toObject().value("msg_id").toInt() != id);
}

// Alice's self-destructing message to bob, as each of them gets it live and in a history page:
// alice has the text from the start, bob only once he shows it; the text is never beside the
// record under a key of its own.
void TestDialogAnswers::onlyTheSenderHasTheTextBeforeItIsShown()
{
    alice->send(
        "sendSDMsg",
        {{"to", Bob}, {"msg", "Y2lwaGVy"}, {"sdt", 30}, {"crypted", 1}, {"key_version", 2}});
    const QJsonObject live[] = {alice->take("newmsg_sd"), bob->take("newmsg_sd")};
    const int id = live[0].value("msg_id").toInt();
    QVERIFY(id > 0);
    for (Peer *peer : {alice.get(), bob.get()})
        peer->send("historyLoad", {{"user_id", peer == alice.get() ? Bob : Alice}, {"count", 10}});
    const QJsonObject paged[] = {
        alice->take("history_recv").value("history").toArray().first().toObject(),
        bob->take("history_recv").value("history").toArray().first().toObject()};

    const QJsonObject forAlice{{"text", "Y2lwaGVy"}, {"ttl", 30}, {"time_passed", 0}};
    const QJsonObject forBob{{"ttl", 30}, {"time_passed", 0}};
    for (int i = 0; i < 2; ++i) {
        const char *who = i == 0 ? "alice" : "bob";
        for (const QJsonObject &record : {live[i], paged[i]}) {
            QCOMPARE(record.value("msg_id").toInt(), id);
            QVERIFY2(!record.contains("sd_text"), who);
            const QJsonObject inner =
                QJsonDocument::fromJson(record.value("msg").toString().toUtf8()).object();
            QVERIFY2(inner == (i == 0 ? forAlice : forBob), who);
        }
    }
}

// Once bob has shown it, the server keeps when: a later history page of either side, or showing
// it again, gives the text and what is left of its lifetime, never a new one.
void TestDialogAnswers::aShownMessageGoesOnFromItsFirstShowing_data()
{
    QTest::addColumn<QString>("look");
    QTest::newRow("the reader's next page") << "reader's page";
    QTest::newRow("the sender's next page") << "sender's page";
    QTest::newRow("shown again") << "shown again";
}

void TestDialogAnswers::aShownMessageGoesOnFromItsFirstShowing()
{
    QFETCH(QString, look);
    alice->send(
        "sendSDMsg",
        {{"to", Bob}, {"msg", "Y2lwaGVy"}, {"sdt", 600}, {"crypted", 1}, {"key_version", 2}});
    const int id = bob->take("newmsg_sd").value("msg_id").toInt();
    QVERIFY(id > 0);
    bob->send("showSDMsg", {{"to", Alice}, {"msg_id", id}});
    QVERIFY(!bob->take("newmsg_sd_text").isEmpty());
    QVERIFY(!alice->take("msg_sd_started").isEmpty());
    // A second of its lifetime goes by.
    QTest::qWait(1100);

    QJsonObject seen;
    if (look == "shown again") {
        bob->send("showSDMsg", {{"to", Alice}, {"msg_id", id}});
        seen = bob->take("newmsg_sd_text");
        QVERIFY(!seen.contains("type"));
        // The sender heard of the opening once.
        QVERIFY(alice->take("msg_sd_started", 500).isEmpty());
    } else {
        Peer *reader = look == "reader's page" ? bob.get() : alice.get();
        reader->send("historyLoad",
                     {{"user_id", reader == bob.get() ? Alice : Bob}, {"count", 10}});
        for (const QJsonValue &record : reader->take("history_recv").value("history").toArray()) {
            if (record.toObject().value("msg_id").toInt() == id)
                seen = record.toObject();
        }
        QCOMPARE(seen.value("type").toString(), QStringLiteral("msg_sd_started"));
    }
    QCOMPARE(seen.value("msg_id").toInt(), id);
    QVERIFY(!seen.contains("sd_text") && !seen.contains("sd_opened"));
    const QJsonObject inner =
        QJsonDocument::fromJson(seen.value("msg").toString().toUtf8()).object();
    QCOMPARE(inner.value("text").toString(), QStringLiteral("Y2lwaGVy"));
    QCOMPARE(inner.value("ttl").toInt(), 600);
    QVERIFY2(inner.value("time_passed").toInt() >= 1, qPrintable(seen.value("msg").toString()));
}

void TestDialogAnswers::removalTellsBoth()
{
    alice->send("sendMsg", {{"to", Bob}, {"msg", "dGV4dA=="}, {"crypted", 1}, {"key_version", 2},
                            {"type", "test"}, {"test", "test"}});
    const int id = bob->take("newmsg").value("msg_id").toInt();
    QVERIFY(id > 0);
    alice->settle();
    alice->send("removeDialogMsgById", {{"to", Bob}, {"msg_id", id}});
    QJsonObject expected{
        {"command", "remove_dialog_msg_by_id"}, {"from", Alice}, {"to", Bob}, {"msg_id", id}};
    const QJsonObject forBob = bob->take("remove_dialog_msg_by_id");
    // When it went, as for every routed event.
    QVERIFY(qAbs(qint64(forBob.value("receivedtime").toDouble()) -
                 QDateTime::currentSecsSinceEpoch()) < 300);
    expected.insert("receivedtime", forBob.value("receivedtime"));
    QCOMPARE(forBob, expected);
    QCOMPARE(alice->take("remove_dialog_msg_by_id"), expected);
    // An id the dialog does not hold changes nothing and tells nobody.
    alice->send("removeDialogMsgById", {{"to", Bob}, {"msg_id", id}});
    QVERIFY(bob->take("remove_dialog_msg_by_id", 500).isEmpty());
}

void TestDialogAnswers::keyRequestAndHandOver()
{
    const int aliceUnread = server->state().unreadCount(Alice, "user", Bob);
    bob->send("requestDialogGKs", {{"user_id", Alice}});
    const QJsonObject request = alice->take("dialog_gk_request");
    QCOMPARE(bob->take("dialog_gk_request"), request);
    QCOMPARE(request.value("from").toInt(), Bob);
    QCOMPARE(request.value("to").toInt(), Alice);
    QVERIFY(request.value("msg_id").toInt() > 0);
    // A key request is a history record: it counts unread until alice reads it.
    QCOMPARE(server->state().unreadCount(Alice, "user", Bob), aliceUnread + 1);
    alice->send("sendReaded", {{"user_id", Bob}, {"msg_ids", QJsonArray{request.value("msg_id")}}});
    QCOMPARE(alice->take("unread_updated").value("count").toInt(), aliceUnread);

    const QJsonObject keys{{"7", QJsonObject{{"date", "2024-06-01 12:00:00"}, {"key", "d3JhcHBlZA=="}}}};
    const int bobUnread = server->state().unreadCount(Bob, "user", Alice);
    alice->send("sendGKtoUser", {{"to", Bob}, {"u_keys", keys}});
    const QJsonObject handed = bob->take("gk_sent");
    QCOMPARE(handed.value("keys").toObject(), keys);
    QCOMPARE(handed.value("from").toInt(), Alice);
    const QJsonObject echo = alice->take("gk_sent");
    QVERIFY(!echo.contains("keys"));
    QCOMPARE(echo.value("msg_id"), handed.value("msg_id"));
    QCOMPARE(server->state().unreadCount(Bob, "user", Alice), bobUnread + 1);
    bob->send("sendReaded", {{"user_id", Alice}, {"msg_ids", QJsonArray{handed.value("msg_id")}}});
    QCOMPARE(bob->take("unread_updated").value("count").toInt(), bobUnread);

    // Bob's next key fetch brings the handed key under its version.
    bob->send("getGroupKey", {{"user_id", Alice}, {"action_id", 3}});
    const QJsonObject reply = bob->take("group_key");
    const QJsonObject entry = reply.value("group_keys").toObject().value("7_v").toObject();
    QCOMPARE(entry.value("group_key").toString(), QStringLiteral("d3JhcHBlZA=="));
}

// A fixture version held by alice only ("held_by") is wrapped for her and left out for bob,
// whose client then has to ask her for it.
void TestDialogAnswers::aVersionOneSideHoldsGoesToItOnly()
{
    server->state().dialogKeyHolders[TestServerState::dialog(Alice, Bob)].insert(2, {Alice});
    for (Peer *peer : {alice.get(), bob.get()}) {
        peer->send("getGroupKey", {{"user_id", peer == alice.get() ? Bob : Alice}, {"action_id", 4}});
        const QJsonObject versions = peer->take("group_key").value("group_keys").toObject();
        QVERIFY(versions.contains("1_v"));
        QCOMPARE(versions.contains("2_v"), peer == alice.get());
    }
}

void TestDialogAnswers::readMarkStaysWithTheMessage_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<int>("dialogWith");
    QTest::addColumn<bool>("named");
    QTest::addColumn<int>("readed");
    QTest::newRow("the receiver reads it") << "bob" << Alice << true << 1;
    QTest::newRow("the receiver marks the whole dialog read") << "bob" << Alice << false << 1;
    QTest::newRow("the sender's own receipt") << "alice" << Bob << true << 0;
    QTest::newRow("its id read in another dialog") << "bob" << Carol << true << 0;
}

// Alice's text to bob: once he reports it read, every history page either side asks for says
// so, also after she comes back on a new connection.
void TestDialogAnswers::readMarkStaysWithTheMessage()
{
    QFETCH(QString, reader);
    QFETCH(int, dialogWith);
    QFETCH(bool, named);
    QFETCH(int, readed);
    alice->send("sendMsg", {{"to", Bob}, {"msg", "dGV4dA=="}, {"crypted", 1}, {"key_version", 2},
                            {"type", "test"}, {"test", "test"}});
    const QJsonObject arrived = bob->take("newmsg");
    QCOMPARE(arrived.value("readed").toInt(-1), 0);
    const int id = arrived.value("msg_id").toInt();
    alice->settle();
    bob->settle();

    Peer *by = reader == QLatin1String("bob") ? bob.get() : alice.get();
    by->send("sendReaded", {{"user_id", dialogWith},
                            {"msg_ids", named ? QJsonArray{id} : QJsonArray()}});
    by->settle();

    // The newest record of the dialog's first page, for alice, for bob, and for alice again on
    // a connection of her own.
    Peer again;
    QVERIFY(again.start(server->port(), QStringLiteral("alice")));
    const struct {
        Peer *peer;
        int other;
        const char *who;
    } askers[] = {
        {alice.get(), Bob, "alice"}, {bob.get(), Alice, "bob"}, {&again, Bob, "alice again"}};
    for (const auto &asker : askers) {
        asker.peer->send("historyLoad", {{"user_id", asker.other}, {"count", 10}});
        const QJsonArray page = asker.peer->take("history_recv").value("history").toArray();
        QVERIFY2(!page.isEmpty(), asker.who);
        const QJsonObject newest = page.first().toObject();
        QCOMPARE(newest.value("msg_id").toInt(), id);
        QVERIFY2(newest.value("readed").toInt(-1) == readed, asker.who);
    }
}

void TestDialogAnswers::aRepeatedReceiptLowersTheCountOnce_data()
{
    QTest::addColumn<QString>("send");
    QTest::addColumn<QString>("arrives");
    QTest::addColumn<QString>("receipt");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("id"); // the conversation, as alice names it
    QTest::newRow("dialog") << "sendMsg"
                            << "newmsg"
                            << "sendReaded"
                            << "user"
                            << "user_id" << Bob;
    QTest::newRow("chat") << "chatSendMsg"
                          << "chat_msg"
                          << "sendReadedChat"
                          << "chat"
                          << "chat_id" << 5001;
}

// Clients report a message read again when they page back over it or read it on a second
// device: only its first receipt lowers alice's count, a message not reported before does.
void TestDialogAnswers::aRepeatedReceiptLowersTheCountOnce()
{
    QFETCH(QString, send);
    QFETCH(QString, arrives);
    QFETCH(QString, receipt);
    QFETCH(QString, kind);
    QFETCH(QString, key);
    QFETCH(int, id);
    TestServerState &state = server->state();
    QJsonArray ids;
    for (int i = 0; i < 2; ++i) {
        QJsonObject message{{"msg", "dGV4dA=="}, {"crypted", 1}, {"key_version", 1}};
        message.insert(kind == QLatin1String("user") ? "to" : "chat_id",
                       kind == QLatin1String("user") ? Alice : id);
        bob->send(send, message);
        ids << alice->take(arrives).value("msg_id");
    }
    const int before = state.unreadCount(Alice, kind, id);
    auto report = [&](Peer *reader, const QJsonArray &read) {
        reader->send(receipt, {{key, id}, {"msg_ids", read}});
        reader->settle();
        return state.unreadCount(Alice, kind, id);
    };
    QCOMPARE(report(alice.get(), {ids.at(0)}), before - 1);
    QCOMPARE(report(alice.get(), {ids.at(0)}), before - 1);
    Peer again;
    QVERIFY(again.start(server->port(), QStringLiteral("alice")));
    QCOMPARE(report(&again, {ids.at(0)}), before - 1);
    QCOMPARE(report(alice.get(), ids), before - 2);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestDialogAnswers)
#include "tst_dialoganswers.moc"
