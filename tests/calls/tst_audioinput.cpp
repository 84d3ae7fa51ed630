#include "calls/AudioInput.h"

#include "AudioTestTools.h"

#include <QAudioInput>
#include <QSignalSpy>
#include <QtTest>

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

private:
    bool noServerRun() const { return qEnvironmentVariableIsSet("KORVAIN_TEST_NO_SOUND_SERVER"); }
    // Leaves the process's remembered device list current, as after any earlier capture.
    void settle(AudioInput &input);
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
    for (int module : qAsConst(modules))
        AudioTest::unloadModule(module);
    modules.clear();
}

void TestAudioInput::settle(AudioInput &input)
{
    input.start();
    input.stop();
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
    QVERIFY(capture.isNull());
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
    QByteArray captured;
    connect(&input, &AudioInput::recorded, this,
            [&](const QByteArray &chunk) { captured += chunk; });
    input.start();
    QVERIFY(input.isRunning());
    QCOMPARE(input.captureObject()->format(), format);
    QTRY_VERIFY_WITH_TIMEOUT(AudioTest::endsWithTone(captured, 1000), 15000);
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

QTEST_GUILESS_MAIN(TestAudioInput)
#include "tst_audioinput.moc"
