#include "calls/WebRTC.h"

#include "app/Settings.h"
#include "calls/AudioDeviceList.h"
#include "calls/AudioInput.h"
#include "calls/AudioOutput.h"
#include "calls/OpusDecoderFacade.h"
#include "calls/OpusEncoderFacade.h"
#include "calls/PionFacade.h"
#include "platform/LogDirectory.h"

#include "AudioTestTools.h"
#include "LogCapture.h"
#include "SandboxTestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

// One audio peer of a call: the order of the peer messages it sends, how it starts capture
// when connected, a loopback call between two peers carrying audio both ways through
// PulseAudio null sinks, and where its playback goes.
namespace {

struct Sent {
    QString data;
    QString type;
};

QList<Sent> sent(const QSignalSpy &spy)
{
    QList<Sent> out;
    for (const QList<QVariant> &args : spy)
        out << Sent{args.at(1).toString(), args.at(2).toString()};
    return out;
}

int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}

// Raw call PCM recorded from a PulseAudio source while it lives.
class Recorder {
public:
    explicit Recorder(const QString &source)
    {
        process.start(QStringLiteral("parec"),
                      {QStringLiteral("--device=") + source, QStringLiteral("--rate=48000"),
                       QStringLiteral("--channels=2"), QStringLiteral("--format=s16le"),
                       QStringLiteral("--raw"), QStringLiteral("--latency-msec=20")});
    }
    ~Recorder()
    {
        process.kill();
        process.waitForFinished();
    }
    bool started() { return process.waitForStarted(); }
    // What was recorded since the last call.
    QByteArray takeNew() { return process.readAllStandardOutput(); }

private:
    QProcess process;
};

// Plays a tone into a PulseAudio sink while it lives.
class Player {
public:
    Player(const QString &sink, double hz, int seconds)
    {
        process.start(QStringLiteral("pacat"),
                      {QStringLiteral("--playback"), QStringLiteral("--device=") + sink,
                       QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"),
                       QStringLiteral("--format=s16le"), QStringLiteral("--raw"),
                       QStringLiteral("--latency-msec=20")});
        process.waitForStarted();
        process.write(AudioTest::tone(hz, 48000 * seconds));
        process.closeWriteChannel();
    }
    ~Player()
    {
        process.kill();
        process.waitForFinished();
    }

private:
    QProcess process;
};

} // namespace

class TestWebRTC : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void candidatesWaitForRemoteDescription_data();
    void candidatesWaitForRemoteDescription();
    void descriptionKind_data();
    void descriptionKind();
    void connectedTwiceEncodesEachChunkOnce();
    void connectedWithoutMicrophone();
    void loopbackCallCarriesAudio();
    void preferredOutputMovesPlayback_data();
    void preferredOutputMovesPlayback();
    void rebuildsLeaveNoThread();
    void finishAllEndsEveryPlaybackThread();
    void playbackEndsWithTheApplication();
    void outputWithoutDevice();
    void outputGoesWithCallsPending();
    void peerListsNoDevicesHere();
    void noStreamUntilTheCallBegins_data();
    void noStreamUntilTheCallBegins();

private:
    QJsonObject noServers{{"iceServers", QJsonArray()}};
    QList<int> modules;
};

void TestWebRTC::initTestCase()
{
    QCOMPARE(qgetenv("KORVAIN_PEERLIB_LOOPBACK_ONLY"), QByteArray("1"));
    QVERIFY2(AudioTest::soundServerRuns(), "no PulseAudio server: run through scripts/test.sh");
    for (const char *sink : {"korvainpeera", "korvainpeerb", "korvainpeerc"}) {
        const int module = AudioTest::loadNullSink(QString::fromLatin1(sink));
        QVERIFY(module >= 0);
        modules << module;
        QTRY_VERIFY_WITH_TIMEOUT(AudioTest::listed(QAudio::AudioOutput, QString::fromLatin1(sink)),
                                 20000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        AudioTest::listed(QAudio::AudioInput, QStringLiteral("korvainpeera.monitor")), 20000);
}

void TestWebRTC::cleanupTestCase()
{
    for (int module : qAsConst(modules))
        AudioTest::unloadModule(module);
}

void TestWebRTC::cleanup()
{
    AudioDeviceList::setListerForTesting({});
    AudioDeviceList::setClockForTesting({});
    AudioDeviceList::setSnapshotForTesting({});
    KorvainSettings::Settings::instance()->setPreferredAudioOutput(QString());
    // Outputs go by deferred delete on their own threads, and their threads after them.
    QTRY_COMPARE_WITH_TIMEOUT(AudioOutput::playbackThreads(), 0, 20000);
}

void TestWebRTC::candidatesWaitForRemoteDescription_data()
{
    QTest::addColumn<QString>("remote");
    QTest::addColumn<bool>("candidateFirst");
    QTest::newRow("offering side: answer") << R"({"type":"answer","sdp":"v=0"})" << false;
    QTest::newRow("answering side: offer") << R"({"type":"offer","sdp":"v=0"})" << false;
    // A remote candidate before any description is handed on and releases nothing.
    QTest::newRow("remote candidate first") << R"({"type":"answer","sdp":"v=0"})" << true;
}

void TestWebRTC::candidatesWaitForRemoteDescription()
{
    QFETCH(QString, remote);
    QFETCH(bool, candidateFirst);
    Calls::WebRTC peer(nullptr, &noServers);
    QSignalSpy spy(&peer, &Calls::WebRTC::callSDP);
    PionFacade *bridge = peer.bridge();

    emit bridge->answerReply(QStringLiteral(R"({"type":"offer","sdp":"local"})"));
    emit bridge->iceCandidate(QStringLiteral("c1"));
    emit bridge->iceCandidate(QStringLiteral("c2"));
    if (candidateFirst)
        peer.handlePeerMessage(QStringLiteral("invite"), QStringLiteral(R"({"candidate":"r1"})"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(2).toString(), QStringLiteral("offer"));

    peer.handlePeerMessage(QStringLiteral("invite"), remote);
    emit bridge->iceCandidate(QStringLiteral("c3"));
    // A second description releases nothing more and changes nothing.
    peer.handlePeerMessage(QStringLiteral("invite"), remote);
    emit bridge->iceCandidate(QStringLiteral("c4"));

    const QList<Sent> out = sent(spy);
    QStringList candidates;
    for (int i = 1; i < out.size(); ++i) {
        QCOMPARE(out.at(i).type, QStringLiteral("candidate"));
        candidates << out.at(i).data;
    }
    QCOMPARE(candidates, (QStringList{"c1", "c2", "c3", "c4"}));
    for (const QList<QVariant> &args : spy.mid(1))
        QCOMPARE(args.at(0).toString(), QStringLiteral("invite"));
}

void TestWebRTC::descriptionKind_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kind");
    QTest::newRow("offer") << R"({"type":"offer","sdp":"x"})"
                           << "offer";
    QTest::newRow("answer") << R"({"type":"answer","sdp":"x"})"
                            << "answer";
    QTest::newRow("other type") << R"({"type":"pranswer","sdp":"x"})"
                                << "";
    QTest::newRow("not JSON") << "v=0"
                              << "";
}

void TestWebRTC::descriptionKind()
{
    QFETCH(QString, text);
    QFETCH(QString, kind);
    Calls::WebRTC peer(nullptr, &noServers);
    QSignalSpy spy(&peer, &Calls::WebRTC::callSDP);
    emit peer.bridge()->answerReply(text);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(1).toString(), text); // passed on unchanged
    QCOMPARE(spy.at(0).at(2).toString(), kind);
}

void TestWebRTC::connectedTwiceEncodesEachChunkOnce()
{
    AudioInput input;
    Calls::WebRTC peer(&input, &noServers);
    QSignalSpy encoded(peer.encoder(), &OpusEncoderFacade::encoded);
    QSignalSpy established(&peer, &Calls::WebRTC::connectionEstablished);
    QSignalSpy states(&peer, &Calls::WebRTC::stateChanged);

    emit input.recorded(AudioTest::tone(1000, 960));
    QCOMPARE(encoded.count(), 0); // nothing is sent before the connection is up
    QVERIFY(!input.isRunning());

    emit peer.bridge()->stateChanged(2);
    emit peer.bridge()->stateChanged(3);
    emit peer.bridge()->stateChanged(5);
    emit peer.bridge()->stateChanged(3);
    QCOMPARE(established.count(), 2);
    QCOMPARE(states.count(), 4);
    QVERIFY(input.isRunning());
    emit input.recorded(AudioTest::tone(1000, 960));
    QCOMPARE(encoded.count(), 1);
    input.stop();
}

void TestWebRTC::connectedWithoutMicrophone()
{
    Calls::WebRTC peer(nullptr, &noServers);
    QSignalSpy established(&peer, &Calls::WebRTC::connectionEstablished);
    emit peer.bridge()->stateChanged(3);
    QCOMPARE(established.count(), 1);
}

void TestWebRTC::loopbackCallCarriesAudio()
{
    KorvainSettings::Settings::instance()->setPreferredAudioOutput(QStringLiteral("korvainpeerb"));
    AudioInput microphoneA;
    microphoneA.setAudioInput(QStringLiteral("korvainpeera.monitor"));
    AudioInput microphoneB;
    Calls::WebRTC a(&microphoneA, &noServers);
    Calls::WebRTC b(&microphoneB, &noServers);
    QSignalSpy fromA(&a, &Calls::WebRTC::callSDP);
    QSignalSpy statesA(&a, &Calls::WebRTC::stateChanged);
    QSignalSpy statesB(&b, &Calls::WebRTC::stateChanged);
    // What A sends, and when B's messages reached it, in one order.
    QStringList timeline;
    LogCapture log;
    // Each hand-over lives with its receiver: a message still queued when the peers go is
    // dropped with them instead of running later against a peer that is gone.
    connect(&a, &Calls::WebRTC::callSDP, &b,
            [&](const QString &id, const QString &data, const QString &type) {
                timeline << QStringLiteral("A sent ") + type;
                // Queued on the receiver, so nothing is left pending once it is gone.
                QMetaObject::invokeMethod(
                    &b, [&b, id, data] { b.handlePeerMessage(id, data); }, Qt::QueuedConnection);
            });
    connect(
        &b, &Calls::WebRTC::callSDP, &a,
        [&](const QString &id, const QString &data, const QString &) {
            QMetaObject::invokeMethod(
                &a,
                [&a, &timeline, id, data] {
                    timeline << QStringLiteral("A got ") +
                                    QJsonDocument::fromJson(data.toUtf8()).object().value("type").toString();
                    a.handlePeerMessage(id, data);
                },
                Qt::QueuedConnection);
        });

    a.callUser(QStringLiteral("invite-1"));
    const auto connected = [](const QSignalSpy &spy) {
        for (const QList<QVariant> &args : spy)
            if (args.at(0).toInt() == 3)
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(connected(statesA) && connected(statesB), 20000);

    // The offer first; A's candidates only once the answer was applied, all on loopback.
    QVERIFY(timeline.size() >= 3);
    QCOMPARE(timeline.first(), QStringLiteral("A sent offer"));
    const int answered = timeline.indexOf(QStringLiteral("A got answer"));
    QVERIFY(answered > 0);
    QCOMPARE(timeline.mid(1, answered - 1), QStringList());
    QVERIFY(timeline.count(QStringLiteral("A sent candidate")) >= 1);
    for (const Sent &message : sent(fromA))
        if (message.type == QLatin1String("candidate"))
            QVERIFY2(message.data.contains(" 127.0.0.1 "), qPrintable(message.data));

    // A tone played into A's microphone sink comes out of B into B's speaker sink.
    {
        Player tone(QStringLiteral("korvainpeera"), 1000, 20);
        Recorder speakerB(QStringLiteral("korvainpeerb.monitor"));
        QVERIFY(speakerB.started());
        AudioTest::ToneWatch heard(1000);
        QTRY_VERIFY2_WITH_TIMEOUT((heard.feed(speakerB.takeNew()), heard.heard()),
                                  heard.report().constData(), 20000);
    }

    // The other way: a tone emitted as B's captured audio, tapped where A decodes it.
    microphoneB.stop();
    AudioTest::ToneWatch decodedA(1500);
    connect(a.decoder(), &OpusDecoderFacade::decoded, this,
            [&](const QByteArray &pcm) { decodedA.feed(pcm); });
    qint64 position = 0;
    QTimer pace;
    connect(&pace, &QTimer::timeout, &microphoneB, [&] {
        emit microphoneB.recorded(AudioTest::tone(1500, 960, position));
        position += 960;
    });
    pace.start(20);
    QTRY_VERIFY2_WITH_TIMEOUT(decodedA.heard(), decodedA.report().constData(), 20000);
    pace.stop();
    microphoneA.stop();

    // No description, candidate or ICE password reached a log line or the library's log.
    QStringList secrets;
    for (const Sent &message : sent(fromA)) {
        const QRegularExpressionMatch pwd =
            QRegularExpression("a=ice-pwd:([^\\\\\\r\\n\"]+)").match(message.data);
        if (pwd.hasMatch())
            secrets << pwd.captured(1);
    }
    secrets.removeDuplicates();
    QCOMPARE(secrets.size(), 1);
    QFile libraryLog(LogDirectory::filePath(QStringLiteral("log.log")));
    QVERIFY(libraryLog.open(QIODevice::ReadOnly));
    const QString libraryLines = QString::fromUtf8(libraryLog.readAll());
    const QString lines = log.lines().join('\n');
    QVERIFY(!libraryLines.isEmpty());
    QVERIFY(!libraryLines.contains(secrets.first()));
    for (const QString &text : {QStringLiteral("ice-pwd"), QStringLiteral("typ host"),
                                QStringLiteral("a=fingerprint"), secrets.first()})
        QVERIFY2(!lines.contains(text), qPrintable(text));
    QVERIFY(lines.contains("invite-1")); // the invite id is named, the messages are not
}

void TestWebRTC::preferredOutputMovesPlayback_data()
{
    QTest::addColumn<QString>("preferred");
    QTest::addColumn<QString>("device"); // empty: the system default
    QTest::newRow("by name") << "korvainpeerc"
                             << "korvainpeerc";
    QTest::newRow("unknown: default") << "no such speaker" << QString();
}

void TestWebRTC::preferredOutputMovesPlayback()
{
    QFETCH(QString, preferred);
    QFETCH(QString, device);
    if (device.isEmpty())
        device = QAudioDeviceInfo::defaultOutputDevice().deviceName();
    KorvainSettings::Settings::instance()->setPreferredAudioOutput(QStringLiteral("korvainpeerb"));
    auto peer = std::make_unique<Calls::WebRTC>(nullptr, &noServers);
    peer->callUser(QStringLiteral("invite"));
    QCOMPARE(peer->output()->deviceName(), QStringLiteral("korvainpeerb"));
    QPointer<AudioOutput> first = peer->output();
    KorvainSettings::Settings::instance()->setPreferredAudioOutput(preferred);
    QCOMPARE(peer->output()->deviceName(), device);
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 20000);

    // Decoded audio reaches the new output: it plays into that sink.
    if (device == QLatin1String("korvainpeerc")) {
        Recorder speaker(QStringLiteral("korvainpeerc.monitor"));
        QVERIFY(speaker.started());
        qint64 position = 0;
        QTimer pace;
        connect(&pace, &QTimer::timeout, this, [&] {
            emit peer->decoder()->decoded(AudioTest::tone(1000, 960, position));
            position += 960;
        });
        pace.start(20);
        AudioTest::ToneWatch heard(1000);
        QTRY_VERIFY2_WITH_TIMEOUT((heard.feed(speaker.takeNew()), heard.heard()),
                                  heard.report().constData(), 20000);
    }

    // Once the peer is gone, a change of preference reaches nothing.
    QPointer<AudioOutput> last = peer->output();
    peer.reset();
    QTRY_VERIFY_WITH_TIMEOUT(last.isNull(), 20000);
    KorvainSettings::Settings::instance()->setPreferredAudioOutput(QStringLiteral("korvainpeerb"));
}

void TestWebRTC::rebuildsLeaveNoThread()
{
    Calls::WebRTC peer(nullptr, &noServers);
    QList<QPointer<QThread>> threads;
    const int before = threadCount();
    for (int i = 0; i < 20; ++i) {
        threads << QPointer<QThread>(peer.output()->thread());
        KorvainSettings::Settings::instance()->setPreferredAudioOutput(
            i % 2 ? QStringLiteral("korvainpeerb") : QStringLiteral("korvainpeerc"));
    }
    // Each replaced output ended its thread, and the thread object went with it.
    for (const QPointer<QThread> &thread : qAsConst(threads))
        QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(AudioOutput::playbackThreads(), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= before, 20000);
}

// As the program ends: a peer just gone has only asked its output's thread to delete it, and
// another output has no owner at all. Both threads are over, their device checks with them,
// before anything else of the process goes. The peer's output is held as its destructor begins,
// so that finishAll still finds it listed and asks for its deletion a second time: the output's
// own destructor turns the loop, where that request arrives, and deleted it twice.
void TestWebRTC::finishAllEndsEveryPlaybackThread()
{
    std::atomic<int> listings{0};
    AudioDeviceList::setListerForTesting([&listings](QAudio::Mode mode) {
        ++listings;
        return QAudioDeviceInfo::availableDevices(mode);
    });
    auto peer = std::make_unique<Calls::WebRTC>(nullptr, &noServers);
    QPointer<AudioOutput> ownerless = new AudioOutput;
    ownerless->start(QAudioDeviceInfo::defaultOutputDevice(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(listings > 0, 20000);
    QVERIFY(AudioOutput::playbackThreads() >= 2);

    // The destructor's first line is its log line: held there, on its thread.
    static QtMessageHandler passOn = nullptr;
    static std::atomic<bool> begun{false};
    begun = false;
    passOn = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (message.contains(QLatin1String("~AudioOutput")) && !begun.exchange(true))
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            passOn(type, context, message);
        });
    peer.reset();
    QElapsedTimer waited;
    waited.start();
    while (!begun && waited.elapsed() < 20000)
        std::this_thread::yield();
    QVERIFY(begun);
    AudioOutput::finishAll();
    qInstallMessageHandler(passOn);
    QCOMPARE(AudioOutput::playbackThreads(), 0);
    QVERIFY(ownerless.isNull());
}

// A program whose main() ends with a playback thread still running, its output never deleted:
// the thread ends with the application object, before the statics it lists devices with go.
void TestWebRTC::playbackEndsWithTheApplication()
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVAIN_PLAYBACK_LEFT_RUNNING"), QStringLiteral("1"));
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.readAllStandardOutput().trimmed(), QByteArray("playback threads left: 0"));
}

void TestWebRTC::outputWithoutDevice()
{
    auto *output = new AudioOutput;
    QStringList errors;
    connect(
        output, &AudioOutput::error, this, [&errors](const QString &text) { errors << text; },
        Qt::QueuedConnection);
    output->start(QAudioDeviceInfo(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(
        errors, QStringList{QStringLiteral("Failed to open output audio device")}, 20000);
    output->write(AudioTest::tone(1000, 960)); // dropped
    output->deleteLater();
}

// Writes posted behind the output's deletion are delivered while the sound system's output is
// torn down; the object they reach must still be whole (a leak at exit otherwise).
void TestWebRTC::outputGoesWithCallsPending()
{
    auto *output = new AudioOutput;
    QPointer<QThread> thread(output->thread());
    output->start(QAudioDeviceInfo::defaultOutputDevice(), 0);
    output->write(AudioTest::tone(1000, 960));
    // Runs on the playback thread after the start, with the output open.
    QMetaObject::invokeMethod(output, [output] {
        output->deleteLater();
        for (int i = 0; i < 5; ++i)
            output->write(AudioTest::tone(1000, 960));
    });
    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 20000);
}

// A group call builds a peer per companion at once on the thread that handles the call and
// begins its call at once; with the system default as output (no preference) none of them waits
// for a device listing there, however old the last one is and whatever changed. The playback's
// own check lists afresh on its thread.
void TestWebRTC::peerListsNoDevicesHere()
{
    struct Seen {
        std::atomic<qint64> now{0};
        std::atomic<int> snapshots{0};
        QMutex lock;
        QList<Qt::HANDLE> listedOn;
    };
    // Shared with the seams, which playback threads may still call after this function.
    auto seen = std::make_shared<Seen>();
    AudioDeviceList::setClockForTesting([seen] { return seen->now.load(); });
    // The devices may have changed at every check.
    AudioDeviceList::setSnapshotForTesting(
        [seen](QAudio::Mode) { return QByteArray::number(++seen->snapshots); });
    AudioDeviceList::setListerForTesting([seen](QAudio::Mode mode) {
        {
            QMutexLocker locker(&seen->lock);
            seen->listedOn << QThread::currentThreadId();
        }
        return QAudioDeviceInfo::availableDevices(mode);
    });
    AudioDeviceList::devices(QAudio::AudioOutput);
    seen->now = 60000;
    {
        QMutexLocker locker(&seen->lock);
        seen->listedOn.clear();
    }

    auto peer = std::make_unique<Calls::WebRTC>(nullptr, &noServers);
    peer->callUser(QStringLiteral("invite"));
    QCOMPARE(peer->output()->deviceName(), QAudioDeviceInfo::defaultOutputDevice().deviceName());
    const auto listedHere = [&seen] {
        QMutexLocker locker(&seen->lock);
        return seen->listedOn.contains(QThread::currentThreadId());
    };
    QVERIFY2(!listedHere(), "making the peer listed the devices");
    QTRY_VERIFY_WITH_TIMEOUT(
        [&seen] {
            QMutexLocker locker(&seen->lock);
            return !seen->listedOn.isEmpty();
        }(),
        20000);
    QVERIFY(!listedHere());
}

void TestWebRTC::noStreamUntilTheCallBegins_data()
{
    QTest::addColumn<bool>("offering"); // or answering the remote side's first message
    QTest::newRow("offering") << true;
    QTest::newRow("answering") << false;
}

// A peer kept ready for the next call holds no stream on the sound server: its playback opens
// when its call begins, and goes with it.
void TestWebRTC::noStreamUntilTheCallBegins()
{
    QFETCH(bool, offering);
    const qint64 self = QCoreApplication::applicationPid();
    QTRY_COMPARE_WITH_TIMEOUT(AudioTest::streamsOf(self), QStringList(), 20000);
    auto peer = std::make_unique<Calls::WebRTC>(nullptr, &noServers);
    // What the peer asked of its playback thread is done once this has run there.
    QMetaObject::invokeMethod(peer->output(), [] {}, Qt::BlockingQueuedConnection);
    QCOMPARE(AudioTest::streamsOf(self), QStringList());

    if (offering)
        peer->callUser(QStringLiteral("invite"));
    else
        peer->handlePeerMessage(QStringLiteral("invite"), QStringLiteral("{}"));
    QTRY_COMPARE_WITH_TIMEOUT(AudioTest::streamsOf(self).size(), 1, 20000);
    peer.reset();
    QTRY_COMPARE_WITH_TIMEOUT(AudioTest::streamsOf(self), QStringList(), 20000);
}

// Calls still queued by the last peers and their threads are delivered before the end.
static void deliverLeftovers()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// playbackEndsWithTheApplication's program: an output started and left to run as main() ends.
static int leavePlaybackRunning(int argc, char **argv)
{
    {
        QApplication app(argc, argv);
        static std::atomic<int> listings{0};
        AudioDeviceList::setListerForTesting([](QAudio::Mode mode) {
            ++listings;
            return QAudioDeviceInfo::availableDevices(mode);
        });
        (new AudioOutput)->start(QAudioDeviceInfo::defaultOutputDevice(), 0);
        QElapsedTimer waited;
        waited.start();
        while (listings == 0 && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        AudioDeviceList::setListerForTesting({});
    }
    printf("playback threads left: %d\n", AudioOutput::playbackThreads());
    fflush(stdout);
    return 0;
}

int main(int argc, char **argv)
{
    keepSoundServer();
    if (qEnvironmentVariableIsSet("KORVAIN_PLAYBACK_LEFT_RUNNING"))
        return leavePlaybackRunning(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    return runSandboxed<TestWebRTC>(argc, argv, deliverLeftovers);
}

#include "tst_webrtc.moc"
