#pragma once

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <cmath>
#include <cstring>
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

} // namespace AudioTest
