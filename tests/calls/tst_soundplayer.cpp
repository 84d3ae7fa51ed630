// The packed sounds and their player: each sound decodes to what its file holds, the WAVE reader
// on small files of its own, the source that loops a sound or plays it once, and the player on
// the test run's null sink: a stream is open only while a sound plays, a sound is heard at its
// volume, one played once to its end, and it ends by itself, a loop until it is stopped or
// replaced, and no media framework is loaded for any of it. Run once more without a sound
// server, where every sound ends in silence with an error.
#include "SandboxTestMain.h"

#include "AudioTestTools.h"
#include "LoadedLibraries.h"
#include "calls/PackedSounds.h"
#include "calls/SoundPlayer.h"
#include "calls/SoundSource.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QtEndian>

using Calls::DecodedSound;
using Calls::PackedSounds;
using Calls::SoundPlayer;
using Calls::SoundSource;

namespace {

// Real-time playback of the longest sound, with room for a loaded machine.
const int SoundTimeout = 30000;

QUrl packed(const QString &name)
{
    return QUrl(QStringLiteral("qrc:/mp3/") + name);
}

bool withoutSoundServer()
{
    return qEnvironmentVariableIsSet("KORVAIN_TEST_NO_SOUND_SERVER");
}

// The sound server's playback streams of this process.
int openStreams()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0)
        return -1;
    const QByteArray own = "application.process.id = \"" +
                           QByteArray::number(QCoreApplication::applicationPid()) + '"';
    return pactl.readAllStandardOutput().count(own);
}

// A WAVE file of one "fmt " chunk (after an odd-sized chunk of another kind, padded as RIFF
// pads) and the data.
QByteArray wave(quint16 kind, quint16 channels, quint32 rate, quint16 bits, const QByteArray &data)
{
    QByteArray fmt(16, '\0');
    qToLittleEndian<quint16>(kind, fmt.data());
    qToLittleEndian<quint16>(channels, fmt.data() + 2);
    qToLittleEndian<quint32>(rate, fmt.data() + 4);
    qToLittleEndian<quint32>(rate * channels * bits / 8, fmt.data() + 8);
    qToLittleEndian<quint16>(channels * bits / 8, fmt.data() + 12);
    qToLittleEndian<quint16>(bits, fmt.data() + 14);
    const auto chunk = [](const char *id, const QByteArray &body) {
        QByteArray size(4, '\0');
        qToLittleEndian<quint32>(quint32(body.size()), size.data());
        return QByteArray(id) + size + body +
               (body.size() % 2 ? QByteArray(1, '\0') : QByteArray());
    };
    const QByteArray body =
        "WAVE" + chunk("LIST", "odd") + chunk("fmt ", fmt) + chunk("data", data);
    QByteArray size(4, '\0');
    qToLittleEndian<quint32>(quint32(body.size()), size.data());
    return "RIFF" + size + body;
}

QByteArray samples16(std::initializer_list<qint16> values)
{
    QByteArray pcm;
    for (qint16 v : values) {
        char bytes[2];
        qToLittleEndian(v, bytes);
        pcm.append(bytes, 2);
    }
    return pcm;
}

} // namespace

class TestSoundPlayer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void packedSoundsDecode_data();
    void packedSoundsDecode();
    void waveFiles_data();
    void waveFiles();
    void source_data();
    void source();
    void aSoundPlayedOnceEndsAndClosesItsStream();
    void aLoopPlaysUntilStopped();
    void aNewSoundTakesThePlaceOfTheOld();
    void aSoundIsHeardAtItsVolume_data();
    void aSoundIsHeardAtItsVolume();
    void theEndOfAReplacedSoundIsNotTheNewOnes();
    void playersGoWhilePlaying();
    void noMediaFramework();
};

void TestSoundPlayer::initTestCase()
{
    if (!withoutSoundServer() && openStreams() < 0)
        QFAIL("pactl cannot reach the test run's sound server");
}

void TestSoundPlayer::packedSoundsDecode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("samples");
    // The MP3 figures from a walk over each file's frame headers (Python): frames times the
    // samples of a frame (576 for MPEG-2, 1152 for MPEG-1), none of them with a gapless tag. The
    // WAVE one from Python's wave module. All of them mono.
    QTest::newRow("ring") << "ring.mp3" << 22050 << 117 * 576;
    QTest::newRow("busy") << "busy.mp3" << 22050 << 29 * 576;
    QTest::newRow("end") << "call_end.mp3" << 22050 << 27 * 576;
    QTest::newRow("message") << "newmsg3.mp3" << 44100 << 17 * 1152;
    QTest::newRow("dial tone") << "tone.wav" << 8000 << 24000;
    QTest::newRow("not packed") << "none.mp3" << 0 << 0;
}

void TestSoundPlayer::packedSoundsDecode()
{
    QFETCH(QString, name);
    QFETCH(int, rate);
    QFETCH(int, samples);
    const auto sound = PackedSounds::decoded(packed(name));
    if (!samples) {
        QVERIFY(!sound);
        return;
    }
    QVERIFY(sound);
    QCOMPARE(sound->format.sampleRate(), rate);
    QCOMPARE(sound->format.channelCount(), 1);
    QCOMPARE(sound->format.sampleSize(), 16);
    QCOMPARE(sound->format.sampleType(), QAudioFormat::SignedInt);
    QCOMPARE(sound->pcm.size(), samples * 2);
    // A tone, not silence or noise at full scale.
    double energy = 0;
    int loudest = 0;
    for (int i = 0; i < samples; ++i) {
        const int v = qFromLittleEndian<qint16>(sound->pcm.constData() + 2 * i);
        energy += double(v) * v;
        loudest = std::max(loudest, std::abs(v));
    }
    const double rms = std::sqrt(energy / samples);
    QVERIFY2(rms > 1000 && loudest < 32767, qPrintable(QString::number(rms)));
    // Decoded once for the process.
    QCOMPARE(PackedSounds::decoded(packed(name)).get(), sound.get());
}

void TestSoundPlayer::waveFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QByteArray>("pcm");
    // Unsigned 8-bit samples centre on 128; each step is 256 of a 16-bit one.
    QTest::newRow("8-bit mono") << wave(1, 1, 8000, 8, QByteArray("\x00\x80\xff\x01", 4)) << 8000
                                << 1 << samples16({-32768, 0, 32512, -32512});
    const QByteArray stereo = samples16({1, -1, 300, -32768});
    QTest::newRow("16-bit stereo") << wave(1, 2, 44100, 16, stereo) << 44100 << 2 << stereo;
    // A half frame at the end is left out.
    QTest::newRow("16-bit, odd byte")
        << wave(1, 1, 16000, 16, stereo + 'x') << 16000 << 1 << stereo;
    QTest::newRow("floating point")
        << wave(3, 1, 8000, 32, QByteArray(8, '\0')) << 0 << 0 << QByteArray();
    QTest::newRow("24-bit") << wave(1, 1, 8000, 24, QByteArray(6, '\0')) << 0 << 0 << QByteArray();
    QTest::newRow("three channels")
        << wave(1, 3, 8000, 16, QByteArray(6, '\0')) << 0 << 0 << QByteArray();
    QByteArray cut = wave(1, 1, 8000, 16, stereo);
    cut.chop(3);
    QTest::newRow("data cut short") << cut << 0 << 0 << QByteArray();
    QTest::newRow("not a sound") << QByteArray("RIFF\x04\0\0\0AVI ", 12) << 0 << 0 << QByteArray();
}

void TestSoundPlayer::waveFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(QByteArray, pcm);
    const DecodedSound sound = PackedSounds::decode(file);
    QCOMPARE(sound.pcm, pcm);
    if (pcm.isEmpty())
        return;
    QCOMPARE(sound.format.sampleRate(), rate);
    QCOMPARE(sound.format.channelCount(), channels);
    QCOMPARE(sound.format.sampleSize(), 16);
}

void TestSoundPlayer::source_data()
{
    QTest::addColumn<QByteArray>("pcm");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<int>("tail");
    QTest::addColumn<QList<int>>("reads");
    QTest::addColumn<QByteArray>("served");
    QTest::addColumn<bool>("ends");
    QTest::newRow("loop, over and over") << QByteArray("abcd") << true << 0 << QList<int>{3, 3, 6}
                                         << QByteArray("abcdabcdabcd") << false;
    QTest::newRow("once, then the tail of silence, then nothing")
        << QByteArray("abcd") << false << 3 << QList<int>{3, 3, 6} << QByteArray("abcd\0\0\0", 7)
        << true;
    QTest::newRow("once, no tail")
        << QByteArray("abcd") << false << 0 << QList<int>{10} << QByteArray("abcd") << true;
    // A loop of nothing would spin the output's thread.
    QTest::newRow("empty loop") << QByteArray() << true << 2 << QList<int>{4, 4}
                                << QByteArray("\0\0", 2) << true;
}

void TestSoundPlayer::source()
{
    QFETCH(QByteArray, pcm);
    QFETCH(bool, loop);
    QFETCH(int, tail);
    QFETCH(QList<int>, reads);
    QFETCH(QByteArray, served);
    QFETCH(bool, ends);
    SoundSource source(pcm, loop, tail);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray got;
    for (int size : reads)
        got += source.read(size);
    QCOMPARE(got, served);
    QCOMPARE(source.atEnd(), ends);
    if (ends)
        QCOMPARE(source.read(8), QByteArray());
}

void TestSoundPlayer::aSoundPlayedOnceEndsAndClosesItsStream()
{
    SoundPlayer player;
    QSignalSpy errors(&player, &SoundPlayer::error);
    QSignalSpy states(&player, &SoundPlayer::stateChanged);
    QVERIFY(!player.playbackThread());
    QCOMPARE(openStreams(), withoutSoundServer() ? -1 : 0);

    player.play({packed(QStringLiteral("call_end.mp3")), false});
    QCOMPARE(player.state(), SoundPlayer::PlayingState);
    if (withoutSoundServer()) {
        QTRY_COMPARE_WITH_TIMEOUT(player.state(), SoundPlayer::StoppedState, SoundTimeout);
        QCOMPARE(errors.size(), 1);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(openStreams(), 1, SoundTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), SoundPlayer::StoppedState, SoundTimeout);
    QCOMPARE(states.size(), 2);
    QVERIFY(errors.isEmpty());
    QTRY_COMPARE(openStreams(), 0);
    // The sound it played stays what it was given.
    QCOMPARE(player.sound().source, packed(QStringLiteral("call_end.mp3")));
}

void TestSoundPlayer::aLoopPlaysUntilStopped()
{
    if (withoutSoundServer())
        QSKIP("needs the sound server");
    SoundPlayer player;
    QSignalSpy errors(&player, &SoundPlayer::error);
    // Under a second long: it has run out a few times over before the check.
    player.play({packed(QStringLiteral("busy.mp3")), true});
    QTRY_COMPARE_WITH_TIMEOUT(openStreams(), 1, SoundTimeout);
    QTest::qWait(2500);
    QCOMPARE(player.state(), SoundPlayer::PlayingState);
    QCOMPARE(openStreams(), 1);
    player.stop();
    QCOMPARE(player.state(), SoundPlayer::StoppedState);
    QTRY_COMPARE(openStreams(), 0);
    QVERIFY(errors.isEmpty());
}

// A sound given while another plays takes its place in the same stream's stead; the end of one
// played once does not stop the loop that came after it.
void TestSoundPlayer::aNewSoundTakesThePlaceOfTheOld()
{
    if (withoutSoundServer())
        QSKIP("needs the sound server");
    SoundPlayer player;
    QSignalSpy errors(&player, &SoundPlayer::error);
    player.play({packed(QStringLiteral("ring.mp3")), true});
    QTRY_COMPARE_WITH_TIMEOUT(openStreams(), 1, SoundTimeout);
    player.play({packed(QStringLiteral("call_end.mp3")), false});
    player.play({packed(QStringLiteral("tone.wav")), true});
    QTest::qWait(1500); // past the end of call_end.mp3
    QCOMPARE(player.state(), SoundPlayer::PlayingState);
    QCOMPARE(openStreams(), 1);
    player.play({packed(QStringLiteral("call_end.mp3")), false});
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), SoundPlayer::StoppedState, SoundTimeout);
    QTRY_COMPARE(openStreams(), 0);
    QVERIFY(errors.isEmpty());
}

void TestSoundPlayer::aSoundIsHeardAtItsVolume_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<int>("volume");
    QTest::newRow("call end, once") << "call_end.mp3" << false << 100;
    QTest::newRow("message, once, at half the volume") << "newmsg3.mp3" << false << 50;
    QTest::newRow("ring, a loop, at a quarter") << "ring.mp3" << true << 25;
}

// What the null sink plays, against the sound itself: its level is the volume's, and a sound
// played once is heard to its end (an output closed as it runs dry would cut what it still held).
void TestSoundPlayer::aSoundIsHeardAtItsVolume()
{
    QFETCH(QString, file);
    QFETCH(bool, loop);
    QFETCH(int, volume);
    if (withoutSoundServer())
        QSKIP("needs the sound server");
    SoundPlayer player;
    player.setVolume(volume);
    const AudioTest::Listened listened = AudioTest::listen(player, [&] {
        player.play({packed(file), loop});
    });
    QVERIFY2(listened.failure.isEmpty(), listened.failure.constData());
    const AudioTest::Heard &heard = listened.heard;
    QVERIFY2(std::abs(heard.level - volume / 100.0) < 0.1 * volume / 100.0,
             heard.report.constData());
    if (!loop)
        QVERIFY2(heard.missingEnd < 0.02, heard.report.constData());
}

// The end of a sound played once, reported while a newer sound plays, does not end the newer.
void TestSoundPlayer::theEndOfAReplacedSoundIsNotTheNewOnes()
{
    if (withoutSoundServer())
        QSKIP("needs the sound server");
    SoundPlayer player;
    QSignalSpy states(&player, &SoundPlayer::stateChanged);
    // Long enough that the server is asked while it plays, however busy the machine.
    player.play({packed(QStringLiteral("ring.mp3")), false});
    // This thread takes no events until the sound has ended: its end waits in the queue until
    // after the next sound is given.
    bool opened = false;
    bool closed = false;
    for (QDeadlineTimer deadline(SoundTimeout); !closed && !deadline.hasExpired();
         QThread::msleep(20)) {
        const int streams = openStreams();
        closed = opened && streams == 0;
        opened = opened || streams == 1;
    }
    QVERIFY2(closed, "the sound did not end");
    // Once the player's thread has done all it had to, its report is on its way here.
    QVERIFY(QMetaObject::invokeMethod(
        QAbstractEventDispatcher::instance(player.playbackThread()), [] {},
        Qt::BlockingQueuedConnection));
    player.play({packed(QStringLiteral("busy.mp3")), true});
    QCoreApplication::processEvents();
    QCOMPARE(player.state(), SoundPlayer::PlayingState);
    QTRY_COMPARE_WITH_TIMEOUT(openStreams(), 1, SoundTimeout);
    QCOMPARE(player.state(), SoundPlayer::PlayingState);
    QCOMPARE(states.size(), 1);
    player.stop();
    QTRY_COMPARE(openStreams(), 0);
}

// A player that goes, or changes its sound, while its output is asking for more: what the output
// still has queued must not reach a stream that is gone (the process aborts in the sound
// library). Many times over, as it shows only now and then.
void TestSoundPlayer::playersGoWhilePlaying()
{
    if (withoutSoundServer())
        QSKIP("needs the sound server");
    // The output fills its buffer in a run of queued feeds some 20 ms after it starts; the
    // player goes at a different moment around then each round.
    for (int round = 0; round < 120; ++round) {
        SoundPlayer player;
        QSignalSpy errors(&player, &SoundPlayer::error);
        player.play({packed(QStringLiteral("ring.mp3")), true});
        QTest::qWait(5 + round % 30);
        if (round % 2)
            player.play({packed(QStringLiteral("busy.mp3")), true});
        QVERIFY(errors.isEmpty());
    }
    QTRY_COMPARE(openStreams(), 0);
}

// After every sound above: neither a media service plug-in of Qt nor GStreamer was loaded.
void TestSoundPlayer::noMediaFramework()
{
    {
        SoundPlayer player;
        player.play({packed(QStringLiteral("newmsg3.mp3")), false});
        QTRY_COMPARE_WITH_TIMEOUT(player.state(), SoundPlayer::StoppedState, SoundTimeout);
    }
    QCOMPARE(loadedLibraries(QStringLiteral("/mediaservice/")), QStringList());
    QCOMPARE(loadedLibraries(QStringLiteral("libgst")), QStringList());
}

KORVAIN_SOUND_TEST_MAIN(TestSoundPlayer)
#include "tst_soundplayer.moc"
