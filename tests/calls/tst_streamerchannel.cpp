// The streamer channel over its shared directory: the handshake, the session request with the
// server address and the program's events against a fake streamer program (fake_streamer.py);
// replies that are not the expected command; the 5000 ms reply time through its timer; the
// request file written so that nothing planted in the directory is followed, and every failure
// to deliver it reported.
#include "SandboxTestMain.h"

#include "calls/SharedDirChannel.h"
#include "calls/StreamerChannel.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Exercises a streamer channel end to end on a temporary directory: the channel's requests are
// read back from in.json, and replies are put there as out.json, either by a Python child process
// or by putReply. The usual order in a test is to attach the spies, set the directory, then call
// checkStreamer, so that signals raised inside those calls are counted too. Replies are noticed
// through the event loop, which is why checks on them poll or wait, while the effects of
// checkStreamer itself are compared at once. The reply timer is fired by hand instead of being
// waited out.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file looks the same as an empty one, so request() then yields an
    // empty object and the comparison fails with readable output.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts a reply as the program does: beside the directory's files, then renamed into place.
bool putReply(const QString &dir, const QByteArray &bytes)
{
    const QString partial = dir + QStringLiteral("/.reply");
    QFile file(partial);
    // A short write counts as failure, so a truncated reply is not renamed into place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    // Closing flushes QFile's buffer. Renaming first could show the channel an out.json that is
    // still empty.
    file.close();
    // QFile::rename does not overwrite, so this returns false while an earlier out.json is still
    // waiting to be taken.
    return QFile::rename(partial, dir + QStringLiteral("/out.json"));
}

QJsonObject request(const QString &dir)
{
    return QJsonDocument::fromJson(readAll(dir + QStringLiteral("/in.json"))).object();
}

const QJsonObject CheckRequest{{"command", "checkStreamer"}};

// QJsonObject keeps its keys sorted, so two equal objects give the same text whatever order or
// spacing they were written with. Expected requests can therefore be compared as strings with the
// lines of FakeStreamer::requests().
QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// All signals of one streamer channel.
struct Spies {
    // Counting starts here, so build it before the directory is set or a request is made.
    explicit Spies(Calls::StreamerChannel *channel)
        : ready(channel, &Calls::StreamerChannel::streamerReady)
        , timeout(channel, &Calls::StreamerChannel::timeout)
        , failSend(channel, &Calls::StreamerChannel::failSend)
        , init(channel, &Calls::StreamerChannel::initConnection)
        , established(channel, &Calls::StreamerChannel::connectionEstablished)
        , microphone(channel, &Calls::StreamerChannel::microphoneDetectionError)
    {
    }
    QSignalSpy ready, timeout, failSend, init, established, microphone;
};

// The fake streamer program on a directory; its stdout holds one line per request it took.
struct FakeStreamer {
    // Starts the process without waiting for it; call started() before relying on the program.
    FakeStreamer(const QString &dir, const QStringList &options)
    {
        process.setProgram(QStringLiteral("python3"));
        process.setArguments(
            QStringList{QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/fake_streamer.py"), dir} +
            options);
        // The program's errors go straight to the test's own stderr, which keeps its stdout free
        // for the lines parsed below.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
    }
    ~FakeStreamer()
    {
        process.kill();
        // Waiting after the kill means the program is gone before the test's directory is replaced
        // by the next init().
        process.waitForFinished(10000);
    }
    bool started()
    {
        if (!process.waitForStarted(10000))
            return false;
        // A line may come in pieces.
        while (!process.canReadLine())
            if (!process.waitForReadyRead(20000))
                return false;
        // This consumes the greeting line, so requests() later sees just what follows it. Another
        // first line makes the start count as failed.
        return process.readLine().trimmed() == "ready";
    }
    // Each request as compact JSON, in the order taken.
    QStringList requests()
    {
        // An incomplete line stays in the process's buffer for a later call. Because taken
        // accumulates, polling this method yields the whole list so far and not just the newest
        // lines.
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            // JSON objects are rewritten by Qt's own serialiser to match compact(). Anything else
            // is kept as it came, so it shows up in a failed comparison.
            taken << QString::fromUtf8(
                QJsonDocument::fromJson(line).isObject()
                    ? QJsonDocument::fromJson(line).toJson(QJsonDocument::Compact)
                    : line);
        }
        return taken;
    }
    QProcess process;
    QStringList taken;
};

// Runs the timeout path without the wait. Emitting the signal by hand does not stop a timer, so it
// is stopped first, or it could fire again later. The receivers live on the same thread and have
// run when this returns. A failed check here leaves just this helper, so callers must still verify
// the effect themselves.
void fireTimer(QTimer *timer)
{
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 5000);
    timer->stop();
    QMetaObject::invokeMethod(timer, "timeout");
}

} // namespace

class TestStreamerChannel : public QObject {
    Q_OBJECT
private slots:
    void init();
    void handshakeWithFakeStreamer_data();
    void handshakeWithFakeStreamer();
    void replyToTheCheck_data();
    void replyToTheCheck();
    void silentProgramTimesOut();
    void lateReplySendsEmptyUrl();
    void checkWithoutDirectory();
    void directoryFollowsTheSetting();
    void requestFile_data();
    void requestFile();
    void failedSendStopsTheTimer();

private:
    std::unique_ptr<QTemporaryDir> dir;
};

void TestStreamerChannel::init()
{
    // QtTest calls init() before each data row as well, so no row sees files left by another. The
    // new directory is created before the old one is deleted.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestStreamerChannel::handshakeWithFakeStreamer_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("session, then every event")
        << "abc"
        << QStringList{"initConnection", "connectionEstablished", "microphoneDetectionError"};
    // An empty session is still an answer: streamerReady must come once and carry it.
    QTest::newRow("empty session, no events") << QString() << QStringList();
    // Repeated events must not be merged: initConnection is expected twice and
    // connectionEstablished once, 2 + 1 + 0 = 3 signals in all.
    QTest::newRow("events twice") << "s-2"
                                  << QStringList{"initConnection", "initConnection",
                                                 "connectionEstablished"};
}

void TestStreamerChannel::handshakeWithFakeStreamer()
{
    QFETCH(QString, session);
    QFETCH(QStringList, events);

    FakeStreamer program(dir->path(), {QStringLiteral("--session"), session,
                                       QStringLiteral("--events"), events.join(',')});
    QVERIFY(program.started());
    Calls::StreamerChannel channel;
    Spies spies(&channel);
    channel.setSharedDirPath(dir->path());
    channel.checkStreamer(QStringLiteral("wss://calls.example.org:8443"));
    QVERIFY(channel.timer()->isActive());

    // wait() notices just signals emitted while it runs. That holds here because the event loop
    // has not turned since the request was written.
    QVERIFY(spies.ready.wait(20000));
    QCOMPARE(spies.ready.size(), 1);
    QCOMPARE(spies.ready.first().first().toString(), session);
    QVERIFY(!channel.timer()->isActive());
    // The check carries no address; the address given to checkStreamer goes out with the session
    // request that follows the reply.
    const QStringList expected{
        compact(CheckRequest),
        compact({{"command", "getSession"}, {"url", "wss://calls.example.org:8443"}})};
    // Waits for at least two requests and then compares the full list, so an extra one already
    // taken fails the test too.
    QTRY_VERIFY_WITH_TIMEOUT(program.requests().size() >= expected.size(), 20000);
    QCOMPARE(program.requests().join('\n'), expected.join('\n'));
    // Events arrive over time, so the total is awaited first and the counts per kind are compared
    // afterwards.
    QTRY_COMPARE_WITH_TIMEOUT(spies.init.size() + spies.established.size() +
                                  spies.microphone.size(),
                              events.size(), 20000);
    QCOMPARE(spies.init.size(), events.count(QStringLiteral("initConnection")));
    QCOMPARE(spies.established.size(), events.count(QStringLiteral("connectionEstablished")));
    QCOMPARE(spies.microphone.size(), events.count(QStringLiteral("microphoneDetectionError")));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(dir->filePath(QStringLiteral("out.json"))), 20000);
    QCOMPARE(spies.timeout.size() + spies.failSend.size(), 0);
}

void TestStreamerChannel::replyToTheCheck_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("answered"); // the timer stops and the session request goes out

    QTest::newRow("checkStreamer") << QByteArray(R"({"command":"checkStreamer"})") << true;
    // The command is matched exactly: a different case or a trailing space does not count as an
    // answer.
    QTest::newRow("CheckStreamer") << QByteArray(R"({"command":"CheckStreamer"})") << false;
    QTest::newRow("CHECKSTREAMER") << QByteArray(R"({"command":"CHECKSTREAMER"})") << false;
    QTest::newRow("trailing space") << QByteArray(R"({"command":"checkStreamer "})") << false;
    QTest::newRow("command a number") << QByteArray(R"({"command":1})") << false;
    // A session without a command must not be taken for a session reply, so streamerReady has to
    // stay silent as well.
    QTest::newRow("no command") << QByteArray(R"({"streamerSession":"x"})") << false;
    QTest::newRow("not JSON") << QByteArray("checkStreamer") << false;
    QTest::newRow("a JSON array") << QByteArray(R"(["checkStreamer"])") << false;
}

void TestStreamerChannel::replyToTheCheck()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, answered);

    Calls::StreamerChannel channel;
    Spies spies(&channel);
    channel.setSharedDirPath(dir->path());
    channel.checkStreamer(QStringLiteral("wss://calls.example.org"));
    QCOMPARE(request(dir->path()), CheckRequest);
    QVERIFY(putReply(dir->path(), reply));
    // Taken and deleted whatever it holds.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(dir->filePath(QStringLiteral("out.json"))), 20000);
    // Checked without a further wait: once the reply has left the directory, it must already have
    // been acted on.
    QCOMPARE(channel.timer()->isActive(), !answered);
    const QJsonObject getSession{{"command", "getSession"}, {"url", "wss://calls.example.org"}};
    // Nobody takes in.json in this test, so after a rejected reply it must still hold the first
    // request.
    QCOMPARE(request(dir->path()), answered ? getSession : CheckRequest);
    // A rejected reply leaves the wait running, so the timeout must still be reported afterwards.
    if (!answered) {
        fireTimer(channel.timer());
        QCOMPARE(spies.timeout.size(), 1);
    }
    QCOMPARE(spies.ready.size() + spies.failSend.size() + spies.init.size(), 0);
}

void TestStreamerChannel::silentProgramTimesOut()
{
    FakeStreamer program(dir->path(), {QStringLiteral("--no-check-reply")});
    QVERIFY(program.started());
    Calls::StreamerChannel channel;
    Spies spies(&channel);
    channel.setSharedDirPath(dir->path());
    channel.checkStreamer(QStringLiteral("wss://calls.example.org"));
    // The request must have been taken before the timer is fired, so this covers a program that is
    // running but silent.
    QTRY_COMPARE_WITH_TIMEOUT(program.requests(), QStringList{compact(CheckRequest)}, 20000);
    QCOMPARE(spies.timeout.size(), 0);
    fireTimer(channel.timer());
    QCOMPARE(spies.timeout.size(), 1);
    QVERIFY(!channel.timer()->isActive());
    QCOMPARE(spies.ready.size() + spies.failSend.size(), 0);
}

void TestStreamerChannel::lateReplySendsEmptyUrl()
{
    Calls::StreamerChannel channel;
    Spies spies(&channel);
    channel.setSharedDirPath(dir->path());
    channel.checkStreamer(QStringLiteral("wss://calls.example.org"));
    fireTimer(channel.timer());
    QCOMPARE(spies.timeout.size(), 1);
    QVERIFY(putReply(dir->path(), R"({"command":"checkStreamer"})"));
    // in.json still holds the check request until the reply is handled, hence the polling. The
    // timeout dropped the address, so the late reply is still followed by a session request, but
    // with an empty url.
    QTRY_COMPARE_WITH_TIMEOUT(request(dir->path()),
                              (QJsonObject{{"command", "getSession"}, {"url", ""}}), 20000);
    QVERIFY(!channel.timer()->isActive());
}

void TestStreamerChannel::checkWithoutDirectory()
{
    Calls::StreamerChannel channel;
    Spies spies(&channel);
    QVERIFY(!channel.transport());
    // With no directory set there is no transport, and the check is a silent no-op: no timer, no
    // failure signal.
    channel.checkStreamer(QStringLiteral("wss://calls.example.org"));
    QVERIFY(!channel.timer()->isActive());
    QVERIFY(!channel.transport());
    QCOMPARE(spies.failSend.size() + spies.timeout.size(), 0);
}

void TestStreamerChannel::directoryFollowsTheSetting()
{
    QTemporaryDir other;
    QVERIFY(other.isValid());
    Calls::StreamerChannel channel;
    Spies spies(&channel);
    channel.setSharedDirPath(dir->path());
    Calls::SharedDirChannel *transport = channel.transport();
    QVERIFY(transport);
    channel.setSharedDirPath(dir->path());
    // The transport object is kept, both for the same path and for a new one, so a pointer to it
    // stays usable across the change.
    QCOMPARE(channel.transport(), transport);

    channel.setSharedDirPath(other.path());
    QCOMPARE(channel.transport(), transport);
    QCOMPARE(transport->sharedDirPath(), other.path());
    // The old directory is no longer read; the new one is.
    QVERIFY(putReply(dir->path(), R"({"command":"initConnection"})"));
    QVERIFY(putReply(other.path(), R"({"command":"connectionEstablished"})"));
    QVERIFY(spies.established.wait(20000));
    // Gives a pending notification from the old directory a chance to arrive before its absence is
    // checked.
    QCoreApplication::processEvents();
    QCOMPARE(spies.init.size(), 0);
    QVERIFY(QFile::exists(dir->filePath(QStringLiteral("out.json"))));
    channel.checkStreamer(QStringLiteral("wss://calls.example.org"));
    QCOMPARE(request(other.path()), CheckRequest);
    QVERIFY(!QFile::exists(dir->filePath(QStringLiteral("in.json"))));
}

using Plant = std::function<bool(const QString &dir, const QString &victim)>;
// QtTest stores row values in QVariant, so a column of this type needs the declaration. A Plant
// prepares the shared directory and returns false if it could not; victim is a path outside it
// where no file exists.
Q_DECLARE_METATYPE(Plant)

void TestStreamerChannel::requestFile_data()
{
    QTest::addColumn<Plant>("plant");
    QTest::addColumn<bool>("delivered");

    QTest::newRow("empty directory")
        << Plant([](const QString &, const QString &) { return true; }) << true;
    // putReply serves here just to create a file, which is then renamed to be the stale request.
    // The new request must replace it.
    QTest::newRow("older request not taken") << Plant([](const QString &dir, const QString &) {
        return putReply(dir, "{}") &&
               QFile::rename(dir + QStringLiteral("/out.json"), dir + QStringLiteral("/in.json"));
    }) << true;
    QTest::newRow("leftover tmpin") << Plant([](const QString &dir, const QString &) {
        QFile file(dir + QStringLiteral("/tmpin"));
        return file.open(QIODevice::WriteOnly) && file.write("partial") == 7;
    }) << true;
    // The link dangles, since victim is not created. Writing through it would create victim, which
    // is what the test looks for.
    QTest::newRow("tmpin links to another file")
        << Plant([](const QString &dir, const QString &victim) {
               return QFile::link(victim, dir + QStringLiteral("/tmpin"));
           })
        << true;
    // A file cannot be renamed over a directory, and one with content cannot be removed by a plain
    // delete, so delivery has to fail.
    QTest::newRow("in.json a directory that stays")
        << Plant([](const QString &dir, const QString &) {
               return QDir(dir).mkpath(QStringLiteral("in.json/held"));
           })
        << false;
}

void TestStreamerChannel::requestFile()
{
    QFETCH(Plant, plant);
    QFETCH(bool, delivered);

    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    QVERIFY(plant(dir->path(), victim));
    Calls::StreamerChannel channel;
    Spies spies(&channel);
    channel.setSharedDirPath(dir->path());
    channel.checkStreamer(QStringLiteral("wss://calls.example.org"));

    QVERIFY2(!QFile::exists(victim), "a link in the shared directory was followed");
    // Failure is reported before checkStreamer returns, so no wait is needed; a timer left running
    // would add a second report later.
    QCOMPARE(spies.failSend.size(), delivered ? 0 : 1);
    QCOMPARE(channel.timer()->isActive(), delivered);
    if (delivered) {
        QCOMPARE(readAll(dir->filePath(QStringLiteral("in.json"))),
                 QByteArray(R"({"command":"checkStreamer"})"));
    }
    // Nothing half-written is left behind.
    QVERIFY(!QFileInfo(dir->filePath(QStringLiteral("tmpin"))).exists());
    // exists() follows links and is false for a dangling one, so a leftover link needs this
    // separate check.
    QVERIFY(!QFileInfo(dir->filePath(QStringLiteral("tmpin"))).isSymLink());
}

void TestStreamerChannel::failedSendStopsTheTimer()
{
    // A directory that refuses new files, even to root.
    QString refusing = dir->filePath(QStringLiteral("readonly"));
    QVERIFY(QDir().mkpath(refusing));
    QVERIFY(QFile::setPermissions(refusing, QFile::ReadOwner | QFile::ExeOwner));
    // Root ignores permission bits, so a probe file tells whether the directory really refuses. If
    // the probe opens, /proc/self is used instead, where no files can be created.
    if (QFile probe(refusing + QStringLiteral("/probe")); probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        refusing = QStringLiteral("/proc/self");
    }
    Calls::StreamerChannel channel;
    Spies spies(&channel);
    channel.setSharedDirPath(refusing);
    channel.checkStreamer(QStringLiteral("wss://calls.example.org"));
    QCOMPARE(spies.failSend.size(), 1);
    QVERIFY(!channel.timer()->isActive());
    QCOMPARE(spies.timeout.size(), 0);

    // The address went with the failure: a later session request carries none.
    channel.setSharedDirPath(dir->path());
    QVERIFY(putReply(dir->path(), R"({"command":"checkStreamer"})"));
    QTRY_COMPARE_WITH_TIMEOUT(request(dir->path()),
                              (QJsonObject{{"command", "getSession"}, {"url", ""}}), 20000);
    // Restores the write permission before the temporary directory is cleaned up. The path is
    // spelled out because refusing may have become /proc/self.
    QFile::setPermissions(dir->filePath(QStringLiteral("readonly")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestStreamerChannel)
#include "tst_streamerchannel.moc"
