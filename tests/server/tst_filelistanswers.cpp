// The test server's file lists, driven by plain WebSocket clients logged in as alice (1001) and
// bob (1002): a file announced in their dialog lands in both lists and in the history, and a
// conversation's files are found by the filter.
#include "KorvainTestServer.h"
#include "ServerPeer.h"
#include "SandboxTestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QWebSocket>

#include <memory>

namespace {

using ServerTest::Peer;

const int Alice = 1001;
const int Bob = 1002;


} // namespace

class TestFileListAnswers : public QObject {
    Q_OBJECT
    KorvainTestServer *server = nullptr;
    std::unique_ptr<Peer> alice;
    std::unique_ptr<Peer> bob;

    QJsonObject filesOf(Peer &peer, int fileId)
    {
        peer.send("listFiles", QJsonObject());
        for (const QJsonValue &file : peer.take("listFiles").value("files").toArray()) {
            if (file.toObject().value("file_id").toInt() == fileId)
                return file.toObject();
        }
        return QJsonObject();
    }

private slots:
    void init();
    void cleanup();
    void announcedFileIsListedOnBothSides();
    void searchFilters_data();
    void searchFilters();
};

void TestFileListAnswers::init()
{
    server = new KorvainTestServer(this);
    QVERIFY(server->state().load(KorvainTestServer::fixturePath(QStringLiteral("demo.json"))));
    QVERIFY(server->listen());
    server->setSpeaksProtocol(true);
    alice = std::make_unique<Peer>();
    bob = std::make_unique<Peer>();
    QVERIFY(alice->start(server->port(), QStringLiteral("alice")));
    QVERIFY(bob->start(server->port(), QStringLiteral("bob")));
    alice->settle();
    bob->settle();
}

void TestFileListAnswers::cleanup()
{
    alice.reset();
    bob.reset();
    delete server;
    server = nullptr;
}

void TestFileListAnswers::announcedFileIsListedOnBothSides()
{
    const QJsonObject info{{"key", "stored-1"}, {"name", "plan.pdf"}, {"size", 2048}};
    alice->send("dialogFileSend", {{"to", Bob}, {"info", info}, {"crypted", 1}, {"key_version", 2}});
    const QJsonObject arrived = bob->take("dialog_file_sent");
    QVERIFY(!arrived.isEmpty());
    QCOMPARE(alice->take("dialog_file_sent"), arrived);
    QCOMPARE(arrived.value("from").toInt(), Alice);
    QCOMPARE(arrived.value("key_version").toInt(), 2);
    QCOMPARE(QJsonDocument::fromJson(arrived.value("msg").toString().toUtf8()).object(), info);
    const auto history = server->state().dialogHistory.value(TestServerState::dialog(Alice, Bob));
    QCOMPARE(history.last().value("type").toString(), QStringLiteral("file_sent"));

    bob->send("listFiles", QJsonObject());
    QJsonObject received;
    for (const QJsonValue &file : bob->take("listFiles").value("files").toArray()) {
        if (file.toObject().value("file_key").toString() == "stored-1")
            received = file.toObject();
    }
    QCOMPARE(received.value("my").toInt(), 0);
    QCOMPARE(received.value("user_id").toInt(), Alice);
    QCOMPARE(received.value("account_id").toInt(), Bob);
    const QJsonObject sent = filesOf(*alice, received.value("file_id").toInt());
    QCOMPARE(sent.value("my").toInt(), 1);
    QCOMPARE(sent.value("user_id").toInt(), Bob);

    // No key: nothing is stored or announced.
    alice->send("dialogFileSend", {{"to", Bob}, {"info", QJsonObject{{"name", "x"}}}});
    alice->settle();
    QVERIFY(bob->take("dialog_file_sent", 300).isEmpty());
}

void TestFileListAnswers::searchFilters_data()
{
    QTest::addColumn<QJsonObject>("filter");
    QTest::addColumn<int>("found");
    QTest::newRow("none") << QJsonObject() << 2;
    QTest::newRow("name, any case") << QJsonObject{{"name", "PLAN"}} << 1;
    QTest::newRow("type") << QJsonObject{{"type", QJsonArray{"txt"}}} << 1;
    QTest::newRow("types with an empty one") << QJsonObject{{"type", QJsonArray{"pdf", "", "doc"}}}
                                             << 1;
    QTest::newRow("size bounds") << QJsonObject{{"min_size", 0}, {"max_size", 1000}} << 1;
    QTest::newRow("dates before") << QJsonObject{{"date_from", 0}, {"date_to", 1}} << 0;
}

void TestFileListAnswers::searchFilters()
{
    QFETCH(QJsonObject, filter);
    QFETCH(int, found);
    alice->send("dialogFileSend", {{"to", Bob}, {"info", QJsonObject{{"key", "k1"}, {"name", "plan.pdf"}, {"size", 2048}}}, {"key_version", 2}});
    alice->send("dialogFileSend", {{"to", Bob}, {"info", QJsonObject{{"key", "k2"}, {"name", "notes.txt"}, {"size", 10}}}, {"key_version", 2}});
    bob->take("dialog_file_sent");
    bob->take("dialog_file_sent");
    QJsonObject request{{"contact_id", Alice}};
    if (!filter.isEmpty())
        request.insert("filter", filter);
    bob->send("file_storage.file.search", request);
    const QJsonArray payload = bob->take("file_storage.file.search").value("payload").toArray();
    QCOMPARE(payload.size(), found);
    for (const QJsonValue &file : payload) {
        QCOMPARE(file.toObject().value("sender_id").toInt(), Alice);
        QCOMPARE(file.toObject().value("key_version").toInt(), 2);
        QVERIFY(file.toObject().contains("url_key"));
    }
}

KORVAIN_SANDBOXED_TEST_MAIN(TestFileListAnswers)
#include "tst_filelistanswers.moc"
