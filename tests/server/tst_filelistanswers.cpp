// The test server's file lists, driven by plain WebSocket clients logged in as alice (1001) and
// bob (1002): a file announced in their dialog lands in both lists and in the history, and a
// conversation's files are found by the filter.
#include "KorvainTestServer.h"
#include "ServerPeer.h"
#include "SandboxTestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSslConfiguration>
#include <QWebSocket>

#include <algorithm>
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

    // Asks for the peer's whole list anew and picks one entry by its id; an id that is not listed
    // gives an empty object, whose fields then read as 0 or as empty text.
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
    void fixtureFilesAreListedAndSealed();
};

// The lists are emptied in the server's state after startDemo(), which has to create the server
// first. Only the accounts' lists are cleared: the dialog history keeps the fixture's records.
void TestFileListAnswers::init()
{
    QVERIFY(ServerTest::startDemo(server, this, {{&alice, "alice"}, {&bob, "bob"}}));
    // The demo's own files stay out of the counts below.
    for (const char *login : {"alice", "bob"})
        server->state().findAccount(QLatin1String(login))->files = QJsonArray();
}

void TestFileListAnswers::cleanup()
{
    // Clients first, then the server they are connected to; the cleared pointer is what the next
    // init() starts from.
    alice.reset();
    bob.reset();
    delete server;
    server = nullptr;
}

void TestFileListAnswers::announcedFileIsListedOnBothSides()
{
    const QJsonObject info{{"key", "stored-1"}, {"name", "plan.pdf"}, {"size", 2048}};
    // Taken before the file is sent, because the demo dialog may already hold unread messages; the
    // checks below are relative to it.
    const int bobUnread = server->state().unreadCount(Bob, "user", Alice);
    alice->send("dialogFileSend", {{"to", Bob}, {"info", info}, {"crypted", 1}, {"key_version", 2}});
    const QJsonObject arrived = bob->take("dialog_file_sent");
    QVERIFY(!arrived.isEmpty());
    QCOMPARE(alice->take("dialog_file_sent"), arrived);
    QCOMPARE(arrived.value("from").toInt(), Alice);
    QCOMPARE(arrived.value("key_version").toInt(), 2);
    // The file's description travels as JSON text inside msg. It is parsed before comparing, so
    // the order of its keys does not matter.
    QCOMPARE(QJsonDocument::fromJson(arrived.value("msg").toString().toUtf8()).object(), info);
    const auto history = server->state().dialogHistory.value(TestServerState::dialog(Alice, Bob));
    QCOMPARE(history.last().value("type").toString(), QStringLiteral("file_sent"));
    // The file's row counts unread for bob, not for alice, until he reads it.
    QCOMPARE(server->state().unreadCount(Bob, "user", Alice), bobUnread + 1);
    // The receipt names the file's row by its msg_id, as for a text message, and brings the count
    // back to where it was.
    bob->send("sendReaded", {{"user_id", Alice}, {"msg_ids", QJsonArray{arrived.value("msg_id")}}});
    QCOMPARE(bob->take("unread_updated").value("count").toInt(), bobUnread);

    bob->send("listFiles", QJsonObject());
    QJsonObject received;
    for (const QJsonValue &file : bob->take("listFiles").value("files").toArray()) {
        // The key given in info on sending is listed as file_key.
        if (file.toObject().value("file_key").toString() == "stored-1")
            received = file.toObject();
    }
    // The entry is written from the side of the list's owner: account_id is the owner, user_id the
    // other party, and my tells whether the owner sent it. Bob's has my 0, user_id 1001 and
    // account_id 1002; alice's has my 1 and user_id 1002.
    QCOMPARE(received.value("my").toInt(), 0);
    QCOMPARE(received.value("user_id").toInt(), Alice);
    QCOMPARE(received.value("account_id").toInt(), Bob);
    // Both sides list the file under the same file_id, so the id from bob's list finds alice's
    // entry.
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
    // Each row is matched against the two files searchFilters() sends: plan.pdf of 2048 bytes and
    // notes.txt of 10.
    QTest::addColumn<QJsonObject>("filter");
    QTest::addColumn<int>("found");
    QTest::newRow("none") << QJsonObject() << 2;
    // Part of a name is enough: PLAN finds plan.pdf.
    QTest::newRow("name, any case") << QJsonObject{{"name", "PLAN"}} << 1;
    // The type is the name's extension without its dot.
    QTest::newRow("type") << QJsonObject{{"type", QJsonArray{"txt"}}} << 1;
    // An empty type must not match everything: if it did, notes.txt would be found as well and the
    // count would be 2.
    QTest::newRow("types with an empty one") << QJsonObject{{"type", QJsonArray{"pdf", "", "doc"}}}
                                             << 1;
    // 10 lies within 0 to 1000 and 2048 does not, so only notes.txt is left.
    QTest::newRow("size bounds") << QJsonObject{{"min_size", 0}, {"max_size", 1000}} << 1;
    QTest::newRow("dates before") << QJsonObject{{"date_from", 0}, {"date_to", 1}} << 0;
}

void TestFileListAnswers::searchFilters()
{
    QFETCH(QJsonObject, filter);
    QFETCH(int, found);
    alice->send("dialogFileSend", {{"to", Bob}, {"info", QJsonObject{{"key", "k1"}, {"name", "plan.pdf"}, {"size", 2048}}}, {"key_version", 2}});
    alice->send("dialogFileSend", {{"to", Bob}, {"info", QJsonObject{{"key", "k2"}, {"name", "notes.txt"}, {"size", 10}}}, {"key_version", 2}});
    // Both announcements are taken before the search, since it goes over another connection and
    // could otherwise reach the server ahead of the second file.
    bob->take("dialog_file_sent");
    bob->take("dialog_file_sent");
    QJsonObject request{{"contact_id", Alice}};
    // With no filter the key is left out of the request altogether, rather than sent as an empty
    // object.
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


// The fixture's files: listed sent, received or as favourites for each side, announced in the
// history, and held as containers that open under the conversation's key with the CRC-32 of the
// content in front.
void TestFileListAnswers::fixtureFilesAreListedAndSealed()
{
    // The fixture is loaded into a state of its own, because init() has emptied the lists of the
    // running server.
    TestServerState state;
    QVERIFY(state.load(KorvainTestServer::fixturePath(QStringLiteral("demo.json"))));
    QMap<QString, QString> kinds; // name -> "sent", "received" or "favourite" for alice
    for (const QJsonValue &value : state.findAccount(QStringLiteral("alice"))->files) {
        const QJsonObject file = value.toObject();
        // A favourite is a file whose other party is the owner herself and which belongs to no
        // chat; a missing chat_id reads as 0. This is decided before my is looked at.
        const bool favourite = file.value("user_id").toInt() == Alice
                               && file.value("chat_id").toInt() == 0;
        kinds.insert(file.value("name").toString(),
                     favourite ? "favourite" : file.value("my").toInt() ? "sent" : "received");
    }
    QCOMPARE(kinds.value(QStringLiteral("Договор поставки.txt")), QStringLiteral("received"));
    QCOMPARE(kinds.value(QStringLiteral("Отчёт за квартал.txt")), QStringLiteral("sent"));
    QCOMPARE(kinds.value(QStringLiteral("Тезисы доклада.txt")), QStringLiteral("favourite"));
    QCOMPARE(kinds.value(QStringLiteral("Повестка планёрки.txt")), QStringLiteral("received"));

    QVector<QJsonObject> announced;
    for (const QJsonObject &record : state.dialogHistory.value(TestServerState::dialog(Alice, Bob)))
        if (record.value("type").toString() == "file_sent")
            announced << record;
    QCOMPARE(announced.size(), 2);

    // Given as 64 hex digits, the form that openssl's -K takes for a 256-bit key. It is the second
    // version of the dialog's key, so the record's key_version is checked to be 2 below.
    const QByteArray dialogKey(
        "24d0ad5a1051277009a3587013ea1f8ed235d3ba01708a43e6bd09c0877c19d3"); // alice-bob, v2
    const QJsonObject info =
        QJsonDocument::fromJson(announced.last().value("msg").toString().toUtf8()).object();
    QCOMPARE(info.value("name").toString(), QStringLiteral("Договор поставки.txt"));
    QCOMPARE(announced.last().value("key_version").toInt(), 2);
    // The key in the announcement leads to the stored container. It is held under bob, who sent
    // it, although the checks above find it in alice's list as received.
    const auto stored = std::find_if(
        state.fixtureFiles.cbegin(), state.fixtureFiles.cend(),
        [&info](const TestServerState::StoredFile &file) {
            return file.key == info.value("key").toString();
        });
    QVERIFY(stored != state.fixtureFiles.cend());
    QCOMPARE(stored->account, Bob);
    // The vault's attachment is held too, for its owner.
    QVERIFY(std::any_of(state.fixtureFiles.cbegin(), state.fixtureFiles.cend(),
                        [](const TestServerState::StoredFile &file) {
                            return file.key == QLatin1String("ZGVtby1maWxlLWtleQ==")
                                   && file.account == Alice && file.container.size() > 2;
                        }));
    // The container starts with two zero bytes that are not part of the ciphertext, so they are
    // cut off before decrypting.
    QCOMPARE(stored->container.left(2), QByteArray(2, '\0'));
    QProcess openssl;
    // ECB takes no initialisation vector, so the key is all openssl needs. It removes the padding
    // itself and exits with an error when the padding does not fit.
    openssl.start("openssl", {"enc", "-d", "-aes-256-ecb", "-K", QString::fromLatin1(dialogKey)});
    openssl.write(stored->container.mid(2));
    // openssl reads until its input ends; with the channel left open it would not finish and the
    // wait would run out.
    openssl.closeWriteChannel();
    QVERIFY(openssl.waitForFinished(30000));
    QCOMPARE(openssl.exitCode(), 0);
    const QByteArray plain = openssl.readAllStandardOutput();
    // The first four decrypted bytes are the checksum, the rest is the file.
    const QByteArray content = plain.mid(4);
    QVERIFY(content.startsWith(QStringLiteral("Договор поставки № 17").toUtf8()));
    // The size a sender passes on from the file service: the stored container's.
    QCOMPARE(info.value("size").toString(), QString::number(stored->container.size()));
    // The checksum is stored lowest byte first: 78 56 34 12 reads as 0x12345678. Each char goes
    // through quint8 so that a byte above 0x7f is not sign-extended, and the last one is widened
    // to quint32 because a shift by 24 can reach the sign bit of an int.
    const quint32 crc = quint8(plain[0]) | quint8(plain[1]) << 8 | quint8(plain[2]) << 16
                        | quint32(quint8(plain[3])) << 24;
    QProcess python;
    // Python's zlib computes the CRC-32 independently of the project's code and prints it as an
    // unsigned decimal, the same form QByteArray::number() gives; trimmed() drops the newline. The
    // test needs both openssl and python3 on the path.
    python.start("python3", {"-c", "import sys, zlib; print(zlib.crc32(sys.stdin.buffer.read()))"});
    python.write(content);
    python.closeWriteChannel();
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.readAllStandardOutput().trimmed(), QByteArray::number(crc));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestFileListAnswers)
#include "tst_filelistanswers.moc"
