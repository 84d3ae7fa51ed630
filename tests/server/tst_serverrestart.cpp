// The server keeps what a real server keeps across a restart, in its state folder: made again
// on the folder, or its program killed and started again on it, it has every account, session,
// history record, key and file it had, a session logs in again without its password, a shown
// self-destructing message goes on from where it was, and the program listens where it did.
#include "FileService.h"
#include "KorvainTestServer.h"
#include "OwnedProcess.h"
#include "SandboxTestMain.h"
#include "ServerPeer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

namespace {

using ServerTest::Peer;

const int Alice = 1001;
const int Bob = 1002;
const int Carol = 1003;
const QByteArray AliceSession = "alice-session-5b1e0c3d9a8f7e6d";

QJsonObject innerOf(const QJsonObject &record)
{
    return QJsonDocument::fromJson(record.value("msg").toString().toUtf8()).object();
}

QJsonArray historyPage(Peer &peer, int with)
{
    peer.send("historyLoad", {{"user_id", with}, {"count", 10}});
    return peer.take("history_recv").value("history").toArray();
}

QJsonObject recordWithId(const QJsonArray &page, int id)
{
    for (const QJsonValue &record : page) {
        if (record.toObject().value("msg_id").toInt() == id)
            return record.toObject();
    }
    return QJsonObject();
}

// The development server as its own program on the folder; its address, empty when it did not
// start.
QString startProgram(OwnedProcess &program, const QString &folder)
{
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(KORVAIN_DEVSERVER_PROGRAM), {"--state", folder});
    const QRegularExpression address("Server address for the client: (\\S+)");
    QString seen;
    if (!QTest::qWaitFor(
            [&] {
                seen += QString::fromUtf8(program.readAll());
                return address.match(seen).hasMatch() || program.state() == QProcess::NotRunning;
            },
            60000))
        return QString();
    return address.match(seen).captured(1);
}

// A text for bob (base64), as the client sends one.
void sendText(Peer &alice, const char *text = "dGV4dA==")
{
    alice.send("sendMsg", {{"to", Bob},
                           {"msg", text},
                           {"crypted", 1},
                           {"key_version", 2},
                           {"type", "test"},
                           {"test", "test"}});
}

quint16 portOf(const QString &address)
{
    return quint16(address.section(QLatin1Char(':'), -1).toUInt());
}

} // namespace

class TestServerRestart : public QObject {
    Q_OBJECT

private slots:
    void aRestartKeepsWhatTheServerHeld();
    void theProgramComesBackWhereItWas();
    void anUnreadableStateIsRefused_data();
    void anUnreadableStateIsRefused();
};

void TestServerRestart::aRestartKeepsWhatTheServerHeld()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString stateFolder = work.filePath("state");
    const QString fileFolder = work.filePath("files");
    QJsonObject before;
    int textId = 0, keptId = 0, endedId = 0;
    QString fileKey;
    const QByteArray container = QByteArray(2, '\0') + QByteArray(32, 'c');
    {
        KorvainTestServer server;
        QVERIFY(server.state().load(KorvainTestServer::fixturePath("demo.json")));
        QVERIFY(!KorvainTestServer::hasSavedState(stateFolder));
        QVERIFY(server.keepStateIn(stateFolder));
        QVERIFY(KorvainTestServer::hasSavedState(stateFolder));
        QVERIFY(server.listen());
        server.setSpeaksProtocol(true);
        FileService files;
        QVERIFY(files.keepFilesIn(fileFolder));
        fileKey = files.store(container, "plan.txt", Alice);

        Peer alice, bob;
        QVERIFY(alice.start(server.port(), "alice", AliceSession));
        QVERIFY(bob.start(server.port(), "bob"));
        alice.settle();
        bob.settle();
        sendText(alice);
        textId = bob.take("newmsg").value("msg_id").toInt();
        alice.send(
            "saveGroupKey",
            {{"user_id", Carol}, {"my_group_key", "bWluZQ=="}, {"user_group_key", "dGhlaXJz"}});
        // Two messages bob shows: one lives for ten minutes, the other's second ends while the
        // server is down.
        for (const int lifetime : {600, 1}) {
            alice.send("sendSDMsg", {{"to", Bob},
                                     {"msg", "Y2lwaGVy"},
                                     {"sdt", lifetime},
                                     {"crypted", 1},
                                     {"key_version", 2}});
            const int id = bob.take("newmsg_sd").value("msg_id").toInt();
            QVERIFY(id > 0);
            bob.send("showSDMsg", {{"to", Alice}, {"msg_id", id}});
            QVERIFY(!bob.take("newmsg_sd_text").isEmpty());
            (lifetime == 600 ? keptId : endedId) = id;
        }
        QVERIFY(textId > 0);
        alice.settle();
        before = server.state().saved();
    }
    QTest::qWait(1100);

    // Made again on the folder, with no fixture: all of it is there as it was.
    KorvainTestServer server;
    QVERIFY(server.keepStateIn(stateFolder));
    QCOMPARE(server.state().saved(), before);
    QVERIFY(server.listen());
    server.setSpeaksProtocol(true);
    FileService files;
    QVERIFY(files.keepFilesIn(fileFolder));
    const FileService::Stored *file = files.file(fileKey);
    QVERIFY(file);
    QCOMPARE(file->container, container);
    QCOMPARE(file->name, QStringLiteral("plan.txt"));
    QCOMPARE(file->account, Alice);

    // Alice's session logs in again without her password; an unknown one does not.
    Peer alice, stranger;
    QCOMPARE(alice.resume(server.port(), AliceSession), Alice);
    QCOMPARE(stranger.resume(server.port(), "never-logged-in-session"), 0);
    alice.settle();
    QJsonArray page = historyPage(alice, Bob);
    QCOMPARE(recordWithId(page, textId).value("msg").toString(), QStringLiteral("dGV4dA=="));
    // The shown message counts on from its first showing, the one whose time is up is gone.
    const QJsonObject kept = recordWithId(page, keptId);
    QCOMPARE(kept.value("type").toString(), QStringLiteral("msg_sd_started"));
    QCOMPARE(innerOf(kept).value("ttl").toInt(), 600);
    QVERIFY(innerOf(kept).value("time_passed").toInt() >= 1);
    QTRY_VERIFY(recordWithId(historyPage(alice, Bob), endedId).isEmpty());
    // The keys she saved are hers to read.
    alice.send("getGroupKey", {{"user_id", Carol}, {"chat_id", 0}, {"action_id", 7}});
    const QJsonObject keys = alice.take("group_key").value("group_keys").toObject();
    QVERIFY(!keys.isEmpty());
    bool saved = false;
    for (const QJsonValue &key : keys)
        saved = saved || key.toObject().value("group_key").toString() == QStringLiteral("bWluZQ==");
    QVERIFY(saved);
    // New records follow the old ones.
    sendText(alice, "bW9yZQ==");
    QVERIFY(alice.take("newmsg").value("msg_id").toInt() > endedId);
}

// Killed as a crash would end it, and started again with the same command: the program listens
// on its port again, with its services where they were, and the session is still logged in.
void TestServerRestart::theProgramComesBackWhereItWas()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString folder = work.filePath("devserver");
    QString address;
    QJsonObject config;
    int textId = 0;
    {
        OwnedProcess program;
        address = startProgram(program, folder);
        QVERIFY2(!address.isEmpty(), qPrintable(program.readAll()));
        Peer alice;
        QVERIFY(alice.start(portOf(address), "alice", AliceSession));
        alice.send("getServerInfo", QJsonObject());
        config = alice.take("server_info").value("config").toObject();
        sendText(alice);
        textId = alice.take("newmsg").value("msg_id").toInt();
        QVERIFY(textId > 0);
        program.kill();
        QVERIFY(program.waitForFinished(30000));
    }

    OwnedProcess program;
    QCOMPARE(startProgram(program, folder), address);
    Peer alice;
    QCOMPARE(alice.resume(portOf(address), AliceSession), Alice);
    alice.send("getServerInfo", QJsonObject());
    const QJsonObject again = alice.take("server_info").value("config").toObject();
    QVERIFY(!config.value("FILES_URL").toString().isEmpty());
    QCOMPARE(again.value("FILES_URL"), config.value("FILES_URL"));
    QCOMPARE(again.value("BBB_URL"), config.value("BBB_URL"));
    QCOMPARE(recordWithId(historyPage(alice, Bob), textId).value("msg").toString(),
             QStringLiteral("dGV4dA=="));
}

void TestServerRestart::anUnreadableStateIsRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not JSON") << QByteArray("{\"format\": 1, \"state\": ");
    QTest::newRow("another format") << QByteArray(R"({"format": 2, "state": {"accounts": []}})");
    QTest::newRow("no accounts") << QByteArray(R"({"format": 1, "state": {}})");
    QTest::newRow("an account without a login")
        << QByteArray(R"({"format": 1, "state": {"accounts": [{"id": 5}]}})");
}

void TestServerRestart::anUnreadableStateIsRefused()
{
    QFETCH(QByteArray, content);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile file(folder.filePath("state.json"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    file.close();

    KorvainTestServer server;
    QVERIFY(server.state().load(KorvainTestServer::fixturePath("demo.json")));
    const QJsonObject before = server.state().saved();
    QString error;
    QVERIFY(!server.keepStateIn(folder.path(), &error));
    QVERIFY(!error.isEmpty());
    // Nothing of it was taken, and nothing was written over it.
    QCOMPARE(server.state().saved(), before);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestServerRestart)
#include "tst_serverrestart.moc"
