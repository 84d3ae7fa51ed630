#pragma once

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QByteArray>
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

// Whether the last 100 ms of call PCM hold a tone of `hz`, standing well above every other bin.
inline bool endsWithTone(const QByteArray &pcm, double hz)
{
    const std::vector<double> left = leftChannel(pcm);
    if (left.size() < 4800)
        return false;
    const Spectrum last = spectrum(left, int(left.size()) - 4800, 4800, 48000);
    return last.strongestHz() == hz && last.dominance() > 20;
}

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

} // namespace AudioTest
