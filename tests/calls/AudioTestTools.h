#pragma once

#include "calls/PackedSounds.h"
#include "calls/SoundPlayer.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

// Tones, spectra and PulseAudio modules for the audio tests.
namespace AudioTest {

// The left channel of call PCM (48000 Hz, stereo, s16le) as numbers.
inline std::vector<double> leftChannel(const QByteArray &pcm)
{
    std::vector<double> samples;
    for (int i = 0; i + 4 <= pcm.size(); i += 4)
        samples.push_back(qFromLittleEndian<qint16>(pcm.constData() + i));
    return samples;
}

// Magnitude of every 1/window-second bin of the first `window` samples (a plain DFT, Goertzel
// per bin), and the frequency of the strongest.
struct Spectrum {
    std::vector<double> magnitude; // index k: k * rate / window Hz
    double binHz = 0;

    int strongestBin() const
    {
        int best = 1;
        for (int k = 1; k < int(magnitude.size()); ++k)
            if (magnitude[k] > magnitude[best])
                best = k;
        return best;
    }
    double strongestHz() const { return strongestBin() * binHz; }
    // How far the strongest bin stands above the mean of the others.
    double dominance() const
    {
        const int best = strongestBin();
        double others = 0;
        for (int k = 1; k < int(magnitude.size()); ++k)
            if (std::abs(k - best) > 2)
                others += magnitude[k];
        others /= std::max<size_t>(1, magnitude.size() - 6);
        return others > 0 ? magnitude[best] / others : 1e9;
    }
};

inline Spectrum spectrum(const std::vector<double> &samples, int offset, int window, int rate)
{
    Spectrum result;
    result.binHz = double(rate) / window;
    result.magnitude.assign(window / 2, 0.0);
    if (offset + window > int(samples.size()))
        return result;
    for (int k = 1; k < window / 2; ++k) {
        const double w = 2 * M_PI * k / window;
        const double coefficient = 2 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (int n = 0; n < window; ++n) {
            const double s0 = samples[size_t(offset + n)] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        result.magnitude[size_t(k)] =
            std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2));
    }
    return result;
}

// Share of a stretch's power that lies within two bins of `hz`: by Parseval the positive bins
// together hold window/2 times the sum of the squared samples, so a clean tone on a bin gives
// about 1 and noise or another tone next to nothing. Goertzel over five bins only: cheap enough
// to keep up with the audio even unoptimised under ASan.
inline double toneShare(const std::vector<double> &samples, double hz, int rate)
{
    const int window = int(samples.size());
    double energy = 0;
    for (double x : samples)
        energy += x * x;
    if (window == 0 || energy == 0)
        return 0;
    const int centre = int(std::lround(hz * window / rate));
    double inBins = 0;
    for (int k = std::max(1, centre - 2); k <= centre + 2 && k < window / 2; ++k) {
        const double coefficient = 2 * std::cos(2 * M_PI * k / window);
        double s1 = 0, s2 = 0;
        for (double x : samples) {
            const double s0 = x + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        inBins += std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2);
    }
    return inBins / (window / 2.0 * energy);
}

// Watches call PCM as it arrives for a tone of `hz` that holds most of its power. Each 100 ms
// stretch is looked at once, when it is complete, so a long wait costs no more than the audio
// it waits through, and a failed wait says what the last stretch held.
class ToneWatch {
public:
    explicit ToneWatch(double hz) : hz(hz) {}

    void feed(const QByteArray &pcm)
    {
        pending += pcm;
        const int whole = (pending.size() / StretchBytes) * StretchBytes;
        for (int at = 0; at < whole; at += StretchBytes) {
            lastShare = toneShare(
                leftChannel(QByteArray::fromRawData(pending.constData() + at, StretchBytes)), hz,
                48000);
            ++stretches;
        }
        pending.remove(0, whole);
    }
    // Whether the newest whole stretch holds the tone.
    bool heard() const { return stretches > 0 && lastShare > 0.8; }
    QByteArray report() const
    {
        return QStringLiteral("%1 stretches of 100 ms; %2 Hz held %3 of the last one's power")
            .arg(stretches)
            .arg(hz)
            .arg(lastShare)
            .toUtf8();
    }

private:
    static constexpr int StretchSamples = 4800;
    static constexpr int StretchBytes = StretchSamples * 4;
    double hz;
    QByteArray pending;
    int stretches = 0;
    double lastShare = 0;
};

// A sine of `hz` in call PCM, starting at sample `first` so that consecutive pieces join.
inline QByteArray tone(double hz, int samples, qint64 first = 0, double amplitude = 0.5)
{
    QByteArray pcm(samples * 4, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const auto value = qint16(
            std::lround(amplitude * 32767 * std::sin(2 * M_PI * hz * double(first + i) / 48000)));
        qToLittleEndian(value, pcm.data() + i * 4);
        qToLittleEndian(value, pcm.data() + i * 4 + 2);
    }
    return pcm;
}

// Loads a null sink of the test's own into the running PulseAudio server; its monitor source is
// "<name>.monitor". Returns the module index, or -1.
inline int loadNullSink(const QString &name)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                 QStringLiteral("sink_name=") + name, QStringLiteral("rate=48000"),
                 QStringLiteral("channels=2")});
    if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0)
        return -1;
    bool ok = false;
    const int index = pactl.readAllStandardOutput().trimmed().toInt(&ok);
    return ok ? index : -1;
}

inline bool pactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

inline bool unloadModule(int index)
{
    return pactl({QStringLiteral("unload-module"), QString::number(index)});
}

// Whether Qt's device list holds a device of that name yet (the sound server's events reach it
// a moment after a module loads).
inline bool listed(QAudio::Mode mode, const QString &name)
{
    for (const QAudioDeviceInfo &device : QAudioDeviceInfo::availableDevices(mode))
        if (device.deviceName() == name)
            return true;
    return false;
}

inline bool soundServerRuns()
{
    return pactl({QStringLiteral("info")});
}

// The streams a process holds open on the sound server, playing ("sink-inputs") or capturing
// ("source-outputs"), each as its kind, sample format and name; "pactl failed" when the server
// could not be asked.
inline QStringList streamsOf(qint64 pid)
{
    QStringList streams;
    for (const QString &kind : {QStringLiteral("sink-inputs"), QStringLiteral("source-outputs")}) {
        QProcess process;
        process.start(QStringLiteral("pactl"),
                      {QStringLiteral("--format=json"), QStringLiteral("list"), kind});
        if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0)
            return {QStringLiteral("pactl failed")};
        const QJsonArray listed = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
        for (const QJsonValue &stream : listed) {
            const QJsonObject properties = stream[QLatin1String("properties")].toObject();
            if (properties[QLatin1String("application.process.id")].toString() ==
                QString::number(pid))
                streams << QStringLiteral("%1 %2 %3").arg(
                    kind, stream[QLatin1String("sample_specification")].toString(),
                    properties[QLatin1String("media.name")].toString());
        }
    }
    return streams;
}

// The first channel of 16-bit PCM of `channels` channels as numbers.
inline std::vector<double> firstChannel(const QByteArray &pcm, int channels)
{
    std::vector<double> samples;
    const int frame = 2 * channels;
    for (int i = 0; i + frame <= pcm.size(); i += frame)
        samples.push_back(qFromLittleEndian<qint16>(pcm.constData() + i));
    return samples;
}

// The root mean square of every 5 ms.
inline std::vector<double> envelope(const std::vector<double> &samples, int rate)
{
    const size_t block = size_t(rate / 200);
    std::vector<double> result;
    for (size_t at = 0; at + block <= samples.size(); at += block) {
        double energy = 0;
        for (size_t i = at; i < at + block; ++i)
            energy += samples[i] * samples[i];
        result.push_back(std::sqrt(energy / double(block)));
    }
    return result;
}

// A sound as it was heard, against the sound itself: how loud (1 for all of it), and how much of
// its end is missing, in seconds. Their envelopes are laid over each other where they match
// best, so what the recording lacks at its start (a sound server may drop some of a monitor's
// first moments) changes neither.
struct Heard {
    double level = 0;
    double missingEnd = 0;
    QByteArray report;
};

inline Heard heard(const std::vector<double> &recorded, const std::vector<double> &sound, int rate)
{
    Heard result;
    const std::vector<double> got = envelope(recorded, 48000);
    const std::vector<double> own = envelope(sound, rate);
    if (got.empty() || own.empty())
        return result;
    const int gotSize = int(got.size());
    const int ownSize = int(own.size());
    int offset = 0; // where the sound starts in the recording, in blocks
    double best = -1;
    for (int d = -ownSize + 1; d < gotSize; ++d) {
        double match = 0;
        for (int i = std::max(0, -d); i < ownSize && i + d < gotSize; ++i)
            match += own[size_t(i)] * got[size_t(i + d)];
        if (match > best) {
            best = match;
            offset = d;
        }
    }
    const double ownPeak = *std::max_element(own.begin(), own.end());
    const double gotPeak = *std::max_element(got.begin(), got.end());
    std::vector<double> ratios;
    int ownLast = 0, gotLast = 0;
    for (int i = 0; i < ownSize; ++i) {
        if (own[size_t(i)] > ownPeak / 10)
            ownLast = i;
        if (own[size_t(i)] > ownPeak / 2 && i + offset >= 0 && i + offset < gotSize)
            ratios.push_back(got[size_t(i + offset)] / own[size_t(i)]);
    }
    for (int i = 0; i < gotSize; ++i)
        if (got[size_t(i)] > gotPeak / 10)
            gotLast = i;
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
        result.level = ratios[ratios.size() / 2];
    }
    result.missingEnd = (ownLast + offset - gotLast) * 0.005;
    result.report = QStringLiteral("level %1, %2 s of the end missing, over %3 blocks of %4 heard")
                        .arg(result.level)
                        .arg(result.missingEnd)
                        .arg(ratios.size())
                        .arg(gotSize)
                        .toUtf8();
    return result;
}

// What a null sink plays, recorded from its monitor by the sound server's own recorder into a
// file (48000 Hz, stereo, s16le), from the moment start() returns. Qt scales a stream's samples
// for its volume before they reach the server, whose volume of the stream stays at 100 %: a
// volume shows only in what is heard. The recording is a file so that a busy test's event loop
// cannot make the recorder lose any of it.
class SinkRecording {
public:
    explicit SinkRecording(const QString &sink = QStringLiteral("nullsink"))
        : monitor(sink + QStringLiteral(".monitor"))
    {
    }
    ~SinkRecording()
    {
        if (recorder.state() == QProcess::NotRunning)
            return;
        recorder.terminate();
        if (!recorder.waitForFinished(10000)) {
            recorder.kill();
            recorder.waitForFinished(10000);
        }
    }

    // True once the sound server records.
    bool start()
    {
        if (!folder.isValid())
            return false;
        recorder.start(QStringLiteral("parec"),
                       {QStringLiteral("--device=") + monitor, QStringLiteral("--format=s16le"),
                        QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"),
                        QStringLiteral("--raw"), QStringLiteral("--latency-msec=20"), path()});
        if (!recorder.waitForStarted(10000))
            return false;
        for (QDeadlineTimer deadline(20000); !deadline.hasExpired(); QThread::msleep(20)) {
            if (recorder.state() == QProcess::NotRunning)
                return false;
            for (const QString &stream : streamsOf(recorder.processId()))
                if (stream.startsWith(QLatin1String("source-outputs")))
                    return true;
        }
        return false;
    }

    // The first channel so far.
    std::vector<double> samples() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? firstChannel(file.readAll(), 2)
                                              : std::vector<double>();
    }

    // Whether a sound was heard and the recording goes on `seconds` past its start: while the
    // sink plays nothing, its monitor may record nothing either.
    bool heardFor(double seconds) const
    {
        const std::vector<double> recorded = samples();
        for (size_t i = 0; i < recorded.size(); ++i)
            if (std::abs(recorded[i]) > 100)
                return double(recorded.size() - i) / 48000 >= seconds;
        return false;
    }

private:
    QString path() const { return folder.filePath(QStringLiteral("sink.raw")); }

    QString monitor;
    QTemporaryDir folder;
    QProcess recorder;
};

// A player's sound as the test run's null sink played it, recorded while `start` sets it going:
// until it has ended and some silence followed, or for a while of a loop. `failure` says why
// there is nothing to compare: the sound failed, or was not heard in time.
struct Listened {
    QByteArray failure;
    bool loop = false;
    Heard heard;
};

inline Listened listen(Calls::SoundPlayer &player, const std::function<void()> &start,
                       int timeoutMs = 30000)
{
    Listened result;
    SinkRecording recorder;
    const bool recording = recorder.start();
    QSignalSpy errors(&player, &Calls::SoundPlayer::error);
    start();
    if (!recording) {
        result.failure = "the null sink's monitor cannot be recorded";
        return result;
    }
    const Calls::SoundPlayer::Sound sound = player.sound();
    result.loop = sound.loop;
    const auto decoded = Calls::PackedSounds::decoded(sound.source);
    if (!decoded) {
        result.failure = "no packed sound: " + sound.source.toString().toUtf8();
        return result;
    }
    const double seconds =
        sound.loop ? 0.6
                   : 0.3 + double(decoded->pcm.size()) / decoded->format.bytesForDuration(1000000);
    const auto done = [&] {
        return !errors.isEmpty() ||
               ((sound.loop || player.state() == Calls::SoundPlayer::StoppedState) &&
                recorder.heardFor(seconds));
    };
    for (QDeadlineTimer deadline(timeoutMs); !done() && !deadline.hasExpired();)
        QTest::qWait(50);
    if (!errors.isEmpty())
        result.failure = "the sound failed: " + errors.first().first().toString().toUtf8();
    else if (!done())
        result.failure = "not heard for " + QByteArray::number(seconds) + " s";
    else
        result.heard =
            heard(recorder.samples(), firstChannel(decoded->pcm, decoded->format.channelCount()),
                  decoded->format.sampleRate());
    return result;
}

} // namespace AudioTest
