#include "calls/AudioInput.h"

#include "calls/AudioDeviceList.h"

#include "AudioTestTools.h"

#include <QAudioInput>
#include <QBuffer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>

// The shared microphone against PulseAudio null sinks of the test run's own server: device
// choice, restarts on device changes, and a tone played into a sink coming back out of its
// monitor as call PCM. Run with PULSE_SERVER pointing nowhere, only withoutSoundServer runs.
class TestAudioInput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void withoutSoundServer();
    void deviceByName_data();
    void deviceByName();
    void startTwiceKeepsOneCapture();
    void toneComesBackAsCallPcm_data();
    void toneComesBackAsCallPcm();
    void deviceChangesRestartOnce();
    void preferenceChangeWhileRunning();
    void opensOnTheCaptureThread_data();
    void opensOnTheCaptureThread();
    void quickRestartsKeepOneCapture();
    void backlogLeavesRoomForOtherWork();
    void checksEndWithCapture_data();
    void checksEndWithCapture();
    void captureAfterAnIdleChangeIsWatched();

private:
    bool noServerRun() const { return qEnvironmentVariableIsSet("KORVAIN_TEST_NO_SOUND_SERVER"); }
    // Leaves the process's remembered device list current, as after any earlier capture.
    void settle(AudioInput &input);
    // Counts the input device checks from here on (each renews the listing's snapshot).
    void countChecks();
    std::atomic<int> checks{0};
    QList<int> modules;
};

void TestAudioInput::initTestCase()
{
    if (noServerRun())
        return;
    QVERIFY2(AudioTest::soundServerRuns(), "no PulseAudio server: run through scripts/test.sh");
}

void TestAudioInput::cleanup()
{
    AudioInput::setOpenerForTesting({});
    AudioDeviceList::setListerForTesting({});
    AudioDeviceList::setSnapshotForTesting({});
    for (int module : qAsConst(modules))
        AudioTest::unloadModule(module);
    modules.clear();
}

void TestAudioInput::settle(AudioInput &input)
{
    input.start();
    input.stop();
}

void TestAudioInput::countChecks()
{
    checks = 0;
    // Listings older than the check interval are renewed by the next check; one that finds the
    // same snapshot keeps its devices.
    AudioDeviceList::setSnapshotForTesting([this](QAudio::Mode mode) {
        if (mode == QAudio::AudioInput)
            ++checks;
        return QByteArray("unchanged");
    });
}

void TestAudioInput::withoutSoundServer()
{
    if (!noServerRun())
        QSKIP("run separately, with no sound server reachable");
    AudioInput input;
    QSignalSpy recorded(&input, &AudioInput::recorded);
    input.start();
    QVERIFY(!input.isRunning());
    QVERIFY(input.captureObject());
    QPointer<QAudioInput> first = input.captureObject();
    // A later start tries again with a fresh capture object.
    input.start();
    QVERIFY(!input.isRunning());
    QVERIFY(first.isNull());
    input.stop();
    QVERIFY(!recorded.wait(300));
}

void TestAudioInput::deviceByName_data()
{
    QTest::addColumn<QString>("preferred");
    QTest::addColumn<QString>("opened"); // empty: the system default
    QTest::newRow("empty: default") << QString() << QString();
    QTest::newRow("by name") << "korvainmic.monitor"
                             << "korvainmic.monitor";
    QTest::newRow("unknown: default") << "no such microphone" << QString();
}

void TestAudioInput::deviceByName()
{
    QFETCH(QString, preferred);
    QFETCH(QString, opened);
    if (noServerRun())
        QSKIP("needs the sound server");
    const int module = AudioTest::loadNullSink(QStringLiteral("korvainmic"));
    QVERIFY(module >= 0);
    modules << module;
    QTRY_VERIFY_WITH_TIMEOUT(
        AudioTest::listed(QAudio::AudioInput, QStringLiteral("korvainmic.monitor")), 20000);
    if (opened.isEmpty())
        opened = QAudioDeviceInfo::defaultInputDevice().deviceName();
    QVERIFY(!opened.isEmpty());

    AudioInput input;
    input.setAudioInput(preferred);
    QVERIFY(!input.isRunning()); // stored only
    input.start();
    QVERIFY(input.isRunning());
    QCOMPARE(input.openedDevice().deviceName(), opened);
    input.stop();
    QVERIFY(!input.isRunning());
    input.stop();
}

void TestAudioInput::startTwiceKeepsOneCapture()
{
    if (noServerRun())
        QSKIP("needs the sound server");
    AudioInput input;
    input.start();
    QVERIFY(input.isRunning());
    QPointer<QAudioInput> capture = input.captureObject();
    input.start();
    QCOMPARE(input.captureObject(), capture.data());
    QSignalSpy recorded(&input, &AudioInput::recorded);
    QVERIFY(recorded.wait(5000));
    QCOMPARE(recorded.at(0).at(0).toByteArray().size() % 4, 0);
    input.stop();
    // The capture object stays until the next start, which replaces it.
    QVERIFY(!capture.isNull());
    input.start();
    // The replacement is made on the capture thread, which then destroys the old one.
    QVERIFY(input.captureObject() != capture.data());
    QTRY_VERIFY_WITH_TIMEOUT(capture.isNull(), 5000);
    input.stop();
}

void TestAudioInput::toneComesBackAsCallPcm_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("sampleSize");
    QTest::addColumn<QAudioFormat::SampleType>("type");
    // The device gives what is asked; whatever that is, the chunks are call PCM.
    QTest::newRow("call format") << 48000 << 2 << 16 << QAudioFormat::SignedInt;
    QTest::newRow("44.1 kHz mono s16") << 44100 << 1 << 16 << QAudioFormat::SignedInt;
    QTest::newRow("16 kHz stereo float") << 16000 << 2 << 32 << QAudioFormat::Float;
}

void TestAudioInput::toneComesBackAsCallPcm()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, sampleSize);
    QFETCH(QAudioFormat::SampleType, type);
    if (noServerRun())
        QSKIP("needs the sound server");
    const int module = AudioTest::loadNullSink(QStringLiteral("korvaintone"));
    QVERIFY(module >= 0);
    modules << module;
    QProcess player;
    player.start(QStringLiteral("pacat"),
                 {QStringLiteral("--playback"), QStringLiteral("--device=korvaintone"),
                  QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"),
                  QStringLiteral("--format=s16le"), QStringLiteral("--raw"),
                  QStringLiteral("--latency-msec=20")});
    QVERIFY(player.waitForStarted());
    player.write(AudioTest::tone(1000, 48000 * 6));
    player.closeWriteChannel();

    QTRY_VERIFY_WITH_TIMEOUT(
        AudioTest::listed(QAudio::AudioInput, QStringLiteral("korvaintone.monitor")), 20000);
    AudioInput input;
    QAudioFormat format = PcmConverter::callFormat();
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleSize(sampleSize);
    format.setSampleType(type);
    input.setRequestedFormat(format);
    input.setAudioInput(QStringLiteral("korvaintone.monitor"));
    AudioTest::ToneWatch captured(1000);
    connect(&input, &AudioInput::recorded, this,
            [&](const QByteArray &chunk) { captured.feed(chunk); });
    input.start();
    QVERIFY(input.isRunning());
    QCOMPARE(input.captureObject()->format(), format);
    QTRY_VERIFY2_WITH_TIMEOUT(captured.heard(), captured.report().constData(), 15000);
    input.stop();
    player.kill();
    player.waitForFinished();
}

void TestAudioInput::deviceChangesRestartOnce()
{
    if (noServerRun())
        QSKIP("needs the sound server");
    AudioInput input;
    const int kept = AudioTest::loadNullSink(QStringLiteral("korvainkept"));
    QVERIFY(kept >= 0);
    modules << kept;
    input.setAudioInput(QStringLiteral("korvainkept.monitor"));
    // A start whose own check finds a new list schedules no further check: the first capture
    // after a change watches nothing, the next one does.
    QTRY_VERIFY_WITH_TIMEOUT(
        AudioTest::listed(QAudio::AudioInput, QStringLiteral("korvainkept.monitor")), 20000);
    settle(input);
    input.start();
    QCOMPARE(input.openedDevice().deviceName(), QStringLiteral("korvainkept.monitor"));

    // A sink plugged in mid-capture: one restart on the preferred device.
    QPointer<QAudioInput> before = input.captureObject();
    const int plugged = AudioTest::loadNullSink(QStringLiteral("korvainplugged"));
    QVERIFY(plugged >= 0);
    modules << plugged;
    QTRY_VERIFY_WITH_TIMEOUT(before.isNull(), 20000);
    QVERIFY(input.isRunning());
    QCOMPARE(input.openedDevice().deviceName(), QStringLiteral("korvainkept.monitor"));
    // The list it restarted with is the one remembered: further checks find nothing new.
    QPointer<QAudioInput> after = input.captureObject();
    QMetaObject::invokeMethod(&input, "deviceMonitor");
    QMetaObject::invokeMethod(&input, "deviceMonitor");
    QCOMPARE(input.captureObject(), after.data());

    // The preferred device goes away: capture moves to the system default.
    QVERIFY(AudioTest::unloadModule(kept));
    modules.removeOne(kept);
    QTRY_VERIFY_WITH_TIMEOUT(after.isNull(), 20000);
    QVERIFY(input.isRunning());
    QCOMPARE(input.openedDevice().deviceName(),
             QAudioDeviceInfo::defaultInputDevice().deviceName());

    // While idle, a change is remembered and nothing restarts.
    input.stop();
    QPointer<QAudioInput> idle = input.captureObject();
    QVERIFY(AudioTest::unloadModule(plugged));
    modules.removeOne(plugged);
    QTRY_VERIFY_WITH_TIMEOUT(
        !AudioTest::listed(QAudio::AudioInput, QStringLiteral("korvainplugged.monitor")), 20000);
    QMetaObject::invokeMethod(&input, "deviceMonitor");
    QVERIFY(!input.isRunning());
    QCOMPARE(input.captureObject(), idle.data());
}

void TestAudioInput::preferenceChangeWhileRunning()
{
    if (noServerRun())
        QSKIP("needs the sound server");
    const int module = AudioTest::loadNullSink(QStringLiteral("korvainnext"));
    QVERIFY(module >= 0);
    modules << module;
    QTRY_VERIFY_WITH_TIMEOUT(
        AudioTest::listed(QAudio::AudioInput, QStringLiteral("korvainnext.monitor")), 20000);
    AudioInput input;
    settle(input);
    input.start();
    QVERIFY(input.openedDevice().deviceName() != QStringLiteral("korvainnext.monitor"));
    input.setAudioInput(QStringLiteral("korvainnext.monitor"));
    QVERIFY(input.isRunning());
    QCOMPARE(input.openedDevice().deviceName(), QStringLiteral("korvainnext.monitor"));
    input.stop();
}

void TestAudioInput::opensOnTheCaptureThread_data()
{
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("stopWhileOpening");
    QTest::newRow("opens") << true << false;
    QTest::newRow("cannot open") << false << false;
    QTest::newRow("stopped while opening") << true << true;
}

// Opening a device can take seconds (the server answers once it has data) and listing the
// devices tens of milliseconds; the caller of start waits for neither, since a call's other
// links are handled on that thread.
void TestAudioInput::opensOnTheCaptureThread()
{
    QFETCH(bool, opens);
    QFETCH(bool, stopWhileOpening);
    if (noServerRun())
        QSKIP("needs the sound server");
    QSemaphore entered;
    QSemaphore gate;
    QSemaphore done;
    std::atomic<bool> heldTooLong{false};
    std::atomic<int> openings{0};
    std::atomic<Qt::HANDLE> openedOn{nullptr};
    AudioInput::setOpenerForTesting([&](QAudioInput *audio) -> QIODevice * {
        openedOn = QThread::currentThreadId();
        ++openings;
        entered.release();
        if (!gate.tryAcquire(1, 10000))
            heldTooLong = true;
        QIODevice *device = opens ? audio->start() : nullptr;
        done.release();
        return device;
    });

    QMutex listingLock;
    QList<Qt::HANDLE> listedOn;
    AudioDeviceList::setListerForTesting([&](QAudio::Mode mode) {
        {
            QMutexLocker locker(&listingLock);
            listedOn << QThread::currentThreadId();
        }
        return QAudioDeviceInfo::availableDevices(mode);
    });

    AudioInput input;
    QSignalSpy recorded(&input, &AudioInput::recorded);
    input.start();
    QVERIFY2(!heldTooLong, "start waited for the device to open");
    QVERIFY(input.isRunning());
    QVERIFY(entered.tryAcquire(1, 10000));
    QVERIFY(openedOn != QThread::currentThreadId());
    QPointer<QAudioInput> capture = input.captureObject();
    QVERIFY(capture);
    {
        QMutexLocker locker(&listingLock);
        QVERIFY(!listedOn.isEmpty()); // the choice lists afresh
        QVERIFY2(!listedOn.contains(QThread::currentThreadId()), "start listed the devices");
    }
    if (stopWhileOpening)
        input.stop();
    gate.release();
    QVERIFY(done.tryAcquire(1, 10000));

    if (stopWhileOpening) {
        // The stop reaches the device once it is open; nothing captured comes out.
        QTRY_COMPARE_WITH_TIMEOUT(capture->state(), QAudio::StoppedState, 10000);
        QCoreApplication::processEvents();
        QVERIFY(!input.isRunning());
        QCOMPARE(recorded.count(), 0);
    } else if (opens) {
        QVERIFY(recorded.wait(5000));
        QVERIFY(input.isRunning());
        QCOMPARE(recorded.at(0).at(0).toByteArray().size() % 4, 0);
        input.stop();
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!input.isRunning(), 10000);
        QCOMPARE(recorded.count(), 0);
        // A later start tries again.
        input.start();
        QVERIFY(input.isRunning());
        gate.release();
        QVERIFY(done.tryAcquire(1, 10000));
        QCOMPARE(openings.load(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!input.isRunning(), 10000);
    }
}

// Calls that end and begin in quick succession pile starts and stops up on the capture thread,
// where stopping or destroying a capture object runs that thread's pending events.
void TestAudioInput::quickRestartsKeepOneCapture()
{
    if (noServerRun())
        QSKIP("needs the sound server");
    AudioInput input;
    QSignalSpy recorded(&input, &AudioInput::recorded);
    input.start();
    QVERIFY(recorded.wait(10000));
    for (int i = 0; i < 20; ++i) {
        input.stop();
        input.start();
    }
    recorded.clear();
    QPointer<QAudioInput> last = input.captureObject();
    QVERIFY(last);
    QVERIFY(recorded.wait(10000));
    QVERIFY(input.isRunning());
    QCOMPARE(input.captureObject(), last.data());
    QVERIFY(last->state() == QAudio::ActiveState || last->state() == QAudio::IdleState);
    input.stop();
}

// Some sources hand over seconds of audio at once. Every captured byte still comes out, in
// order, but work queued meanwhile on the same thread (a call's other links) need not wait for
// the whole of it.
void TestAudioInput::backlogLeavesRoomForOtherWork()
{
    if (noServerRun())
        QSKIP("needs the sound server");
    const QByteArray backlog = AudioTest::tone(1000, 48000);
    AudioInput::setOpenerForTesting([backlog](QAudioInput *audio) -> QIODevice * {
        auto *source = new QBuffer(audio);
        source->setData(backlog);
        source->open(QIODevice::ReadOnly);
        QTimer::singleShot(0, source, [source] { emit source->readyRead(); });
        return source;
    });
    AudioInput input;
    QByteArray received;
    int pieces = 0;
    int piecesBeforeOtherWork = -1;
    connect(&input, &AudioInput::recorded, this, [&](const QByteArray &chunk) {
        if (received.isEmpty())
            QMetaObject::invokeMethod(
                this, [&] { piecesBeforeOtherWork = pieces; }, Qt::QueuedConnection);
        received += chunk;
        ++pieces;
    });
    input.start();
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), backlog.size(), 10000);
    QVERIFY(received == backlog);
    QVERIFY(piecesBeforeOtherWork >= 1);
    QVERIFY2(piecesBeforeOtherWork < pieces, "other work waited for the whole backlog");
    input.stop();
}

void TestAudioInput::checksEndWithCapture_data()
{
    QTest::addColumn<bool>("opens");
    QTest::newRow("stopped after a capture") << true;
    QTest::newRow("the device did not open") << false;
}

// Device checks watch a running capture, twice a second; once the microphone is stopped (a call
// has ended) nothing is left to restart, and an idle client must not wake for them.
void TestAudioInput::checksEndWithCapture()
{
    QFETCH(bool, opens);
    if (noServerRun())
        QSKIP("needs the sound server");
    AudioInput input;
    settle(input);
    if (!opens)
        AudioInput::setOpenerForTesting([](QAudioInput *) -> QIODevice * { return nullptr; });
    countChecks();
    input.start();
    if (opens) {
        // While it runs the checks go on.
        QTRY_VERIFY_WITH_TIMEOUT(checks >= 3, 10000);
        input.stop();
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!input.isRunning(), 10000);
    }
    // A check already on its way may still end; none follows it.
    QTest::qWait(800);
    const int after = checks;
    QTest::qWait(1200);
    QCOMPARE(checks.load(), after);
}

// With nothing watching while idle, a start may be the first to see devices that changed
// meanwhile: that capture is watched all the same.
void TestAudioInput::captureAfterAnIdleChangeIsWatched()
{
    if (noServerRun())
        QSKIP("needs the sound server");
    QVERIFY(!QAudioDeviceInfo::availableDevices(QAudio::AudioInput).isEmpty());
    std::atomic<bool> changed{false};
    AudioDeviceList::setListerForTesting([&changed](QAudio::Mode mode) {
        const QList<QAudioDeviceInfo> devices = QAudioDeviceInfo::availableDevices(mode);
        return changed ? devices.mid(1) : devices;
    });
    AudioInput input;
    input.start();
    (void)input.openedDevice(); // listed and remembered before the stop reaches the thread
    input.stop();
    // The devices change while nothing captures: the listing loses one.
    changed = true;
    countChecks();
    input.start();
    QTRY_VERIFY_WITH_TIMEOUT(checks >= 3, 10000);
    input.stop();
}

QTEST_GUILESS_MAIN(TestAudioInput)
#include "tst_audioinput.moc"
