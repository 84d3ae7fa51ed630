// The call library through the client's bridge, beside bench_barepion (two bare pion peers on
// loopback): set-up from the offer to a connected pair, a click's way from the microphone signal
// through the far side's decoder and playback buffer until its device plays it, the playback
// buffer's delay beside the least a bare output needs to play the same decoded sound without
// gaps, and the CPU of eight pairs under call-sized traffic. Each figure
// is measured over several runs and written as Google Benchmark JSON (median and cv of the runs)
// for ratios.py; the single runs are printed.
#include "calls/AudioInput.h"
#include "calls/OpusDecoderFacade.h"
#include "calls/OpusEncoderFacade.h"
#include "calls/PcmConverter.h"
#include "calls/PionFacade.h"
#include "calls/PlaybackBuffer.h"

#include "CallBenchTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimer>
#include <QtEndian>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace CallBench;

constexpr int sampleRate = 48000;
constexpr int channels = 2;
constexpr int frameSamples = 960; // 20 ms, one Opus packet
constexpr int frameBytes = frameSamples * channels * 2;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::vector<double> setupTimes(int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        Pair pair;
        if (!pair.connect()) {
            std::fprintf(stderr, "bench_calls: no connection within 20 s\n");
            std::exit(1);
        }
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return times;
}

// A device that drains in real time from a buffer of the size AudioOutput asks for. What is
// written waits behind what it still holds: `written` learns how long, in ms.
class DrainingSink : public PlaybackSink {
public:
    DrainingSink() { clock.start(); }
    int periodSize() const override { return frameBytes; }
    int bytesFree() const override { return capacity - filled(); }
    void write(const QByteArray &data) override
    {
        const int ahead = filled();
        level = ahead + data.size();
        since = clock.nsecsElapsed();
        if (written)
            written(data, ahead * 1000.0 / (sampleRate * channels * 2));
    }
    std::function<void(const QByteArray &data, double aheadMs)> written;
    int filled() const
    {
        const qint64 drained =
            (clock.nsecsElapsed() - since) * sampleRate * channels * 2 / 1000000000;
        return int(std::max<qint64>(0, level - drained));
    }

private:
    static constexpr int capacity = channels * 10240;
    QElapsedTimer clock;
    qint64 level = 0;
    qint64 since = 0;
};

struct LatencyRun {
    double clickMs = 0;    // median over the clicks, to the device playing them
    double decodedMs = 0;  // median over the clicks, to the decoder's output
    double bufferedMs = 0; // jitter buffer and device at the end
    double bareMs = 0;     // what a bare output would hold, see bareDelay()
    int threshold = 0;
    int extraDelay = 0;
};

double bytesToMs(int bytes)
{
    return bytes * 1000.0 / (sampleRate * channels * 2);
}

// What a bare output needs to play a stream of 20 ms chunks without gaps, from the times the
// chunks reached it (ns): it starts once it holds enough that no later chunk comes after its turn,
// and then plays in real time. Gives how long a chunk waits on average before it plays. The first
// second is left out, as the jitter buffer's warm-up is.
double bareDelay(const std::vector<qint64> &arrivals)
{
    const size_t first = 50;
    if (arrivals.size() <= first)
        return 0;
    const qint64 chunkNs = 20 * 1000000LL;
    qint64 start = 0; // the least lead over the first chunk's arrival with no chunk late
    for (size_t i = first; i < arrivals.size(); ++i)
        start = std::max(start, arrivals[i] - arrivals[first] - qint64(i - first) * chunkNs);
    double waited = 0;
    for (size_t i = first; i < arrivals.size(); ++i)
        waited += arrivals[first] + start + qint64(i - first) * chunkNs - arrivals[i];
    return waited / (arrivals.size() - first) / 1e6;
}

// The first sample of a click in 16-bit stereo PCM, or -1.
int clickSample(const QByteArray &pcm, qint16 level)
{
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    for (int i = 0; i < pcm.size() / (channels * 2); ++i) {
        if (std::abs(int(samples[i * channels])) > level / 4)
            return i;
    }
    return -1;
}

// Clicks every half second into the microphone's signal, 20 ms chunks of silence between; the
// far side's decoded PCM goes through a playback buffer to a device that plays it in real time,
// as it goes to the speaker. A click's latency ends when the device plays it: the playback
// buffer's and the device's delay are part of it.
LatencyRun clickLatency(int clicks)
{
    Pair pair;
    if (!pair.connect()) {
        std::fprintf(stderr, "bench_calls: no connection within 20 s\n");
        std::exit(1);
    }
    AudioInput input;
    OpusEncoderFacade encoder;
    OpusDecoderFacade decoder;
    // As Calls::WebRTC wires one peer.
    QObject::connect(&input, &AudioInput::recorded, &encoder, &OpusEncoderFacade::encode);
    QObject::connect(&encoder, &OpusEncoderFacade::encoded, pair.caller.get(),
                     &PionFacade::sendAudio);
    QObject::connect(pair.callee.get(), &PionFacade::audioReceived, &decoder,
                     &OpusDecoderFacade::decode);

    QElapsedTimer clock;
    clock.start();
    PlaybackBuffer playback(PcmConverter::callFormat(), [&clock] { return clock.elapsed(); });
    playback.start(0);
    DrainingSink sink;

    constexpr int clickAt = frameSamples / 2;
    constexpr qint16 clickLevel = 20000;
    std::vector<double> latencies;
    std::vector<double> decodedLatencies;
    int lost = 0;
    qint64 clickSentNs = -1; // the click on its way, until the device plays it
    bool decoded = false;    // it has left the decoder
    sink.written = [&](const QByteArray &pcm, double aheadMs) {
        if (clickSentNs < 0 || !decoded)
            return;
        const int at = clickSample(pcm, clickLevel);
        if (at < 0)
            return;
        latencies.push_back((clock.nsecsElapsed() - clickSentNs) / 1e6 + aheadMs +
                            (at - clickAt) * 1000.0 / sampleRate);
        clickSentNs = -1;
    };
    std::vector<qint64> arrivals; // of the decoded chunks
    QObject::connect(&decoder, &OpusDecoderFacade::decoded, &decoder, [&](const QByteArray &pcm) {
        arrivals.push_back(clock.nsecsElapsed());
        if (clickSentNs >= 0 && !decoded) {
            const int at = clickSample(pcm, clickLevel);
            if (at >= 0) {
                decodedLatencies.push_back((clock.nsecsElapsed() - clickSentNs) / 1e6 +
                                           (at - clickAt) * 1000.0 / sampleRate);
                decoded = true;
            }
        }
        playback.write(pcm);
        playback.play(sink);
    });

    QByteArray silence(frameBytes, '\0');
    QByteArray click = silence;
    for (int i = 0; i < 24; ++i) { // half a millisecond, both channels
        const qint16 v = i % 2 ? -clickLevel : clickLevel;
        qToLittleEndian<qint16>(v, click.data() + (clickAt + i) * channels * 2);
        qToLittleEndian<qint16>(v, click.data() + (clickAt + i) * channels * 2 + 2);
    }
    const int chunksPerClick = 25;
    // A click not played within this long was dropped on its way (the buffer cuts its delay by
    // dropping what it holds): it is counted as lost and the next one goes.
    const qint64 lostAfterNs = 2000 * 1000000LL;
    int chunk = 0;
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    QObject::connect(&feed, &QTimer::timeout, &feed, [&] {
        playback.play(sink);
        const bool withClick = chunk % chunksPerClick == chunksPerClick - 1;
        ++chunk;
        const qint64 now = clock.nsecsElapsed();
        if (withClick && clickSentNs >= 0 && now - clickSentNs > lostAfterNs) {
            ++lost;
            clickSentNs = -1;
        }
        if (withClick && clickSentNs < 0) {
            clickSentNs = now;
            decoded = false;
            emit input.recorded(click);
        } else {
            emit input.recorded(silence);
        }
    });
    feed.start(20);
    waitFor(
        [&] { return int(latencies.size()) >= clicks || chunk > chunksPerClick * (clicks + 4); },
        (clicks + 6) * chunksPerClick * 20);
    feed.stop();
    if (latencies.empty() || decodedLatencies.empty()) {
        std::fprintf(stderr, "bench_calls: no click came through\n");
        std::exit(1);
    }
    if (lost > 0)
        std::fprintf(stderr, "bench_calls: %d clicks never played\n", lost);
    LatencyRun run;
    run.clickMs = quantile(latencies, 0.5);
    run.decodedMs = quantile(decodedLatencies, 0.5);
    run.bufferedMs = bytesToMs(playback.buffered() + sink.filled());
    run.bareMs = bareDelay(arrivals);
    run.threshold = playback.startThreshold();
    run.extraDelay = playback.extraDelay();
    return run;
}

// CPU seconds of the process while the pairs send 50 packets a second each way.
double trafficCpu(int pairs, int size, int seconds)
{
    std::vector<std::unique_ptr<Pair>> all;
    long received = 0;
    for (int i = 0; i < pairs; ++i) {
        all.push_back(std::make_unique<Pair>());
        if (!all.back()->connect()) {
            std::fprintf(stderr, "bench_calls: no connection within 20 s\n");
            std::exit(1);
        }
        for (PionFacade *f : {all.back()->caller.get(), all.back()->callee.get()})
            QObject::connect(f, &PionFacade::audioReceived, f, [&received] { ++received; });
    }
    const QByteArray packet(size, char(0x5a));
    QTimer send;
    send.setTimerType(Qt::PreciseTimer);
    QObject::connect(&send, &QTimer::timeout, &send, [&] {
        for (const auto &pair : all) {
            pair->caller->sendAudio(packet);
            pair->callee->sendAudio(packet);
        }
    });
    const double start = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    send.start(20);
    waitFor([&] { return clock.elapsed() >= seconds * 1000; }, seconds * 1000 + 1000);
    send.stop();
    const double used = cpuSeconds() - start;
    std::fprintf(stderr, "  %ld packets received\n", received);
    return used;
}

} // namespace

int main(int argc, char **argv)
{
    if (!restartInScratch(argv, "korvain-bench-calls"))
        return 1;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvain-bench-calls"));
    // Per-callback info lines would only measure the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("korvain.*.info=false"));

    const Flags flags = readFlags(argc, argv);
    const QString out = flags.out;
    // For a comparison: every packet through a direct call into the library, none queued.
    if (qgetenv("KORVAIN_BENCH_DIRECT_AUDIO") == "1")
        PionFacade::setAudioQueued(false);
    const int runs = flags.runs;

    std::vector<double> p50, p95, latency, decodedLatency, buffered, bare, cpu;
    for (int r = 0; r < runs; ++r) {
        const std::vector<double> times = setupTimes(50);
        p50.push_back(quantile(times, 0.5));
        p95.push_back(quantile(times, 0.95));
        const LatencyRun click = clickLatency(12);
        latency.push_back(click.clickMs);
        decodedLatency.push_back(click.decodedMs);
        buffered.push_back(click.bufferedMs);
        bare.push_back(click.bareMs);
        std::printf("  click played after %.1f ms, decoded after %.1f ms; playback buffer: %.1f ms "
                    "held (start threshold %d bytes, extra delay %d ms); a bare output: %.1f ms\n",
                    click.clickMs, click.decodedMs, click.bufferedMs, click.threshold,
                    click.extraDelay, click.bareMs);
        cpu.push_back(trafficCpu(8, 1276, 10));
    }
    QJsonArray benchmarks;
    for (const QJsonArray &a :
         {aggregate("BM_CallSetupP50", "ms", p50), aggregate("BM_CallSetupP95", "ms", p95),
          aggregate("BM_CallClickLatency", "ms", latency),
          aggregate("BM_CallClickDecoded", "ms", decodedLatency),
          aggregate("BM_CallPlaybackDelay", "ms", buffered),
          aggregate("BM_BarePlaybackDelay", "ms", bare), aggregate("BM_CallsCpu8", "s", cpu)})
        for (const QJsonValue &v : a)
            benchmarks.append(v);
    if (!out.isEmpty()) {
        QFile file(out);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "bench_calls: cannot write %s\n", qPrintable(out));
            return 1;
        }
        file.write(QJsonDocument(QJsonObject{{"benchmarks", benchmarks}}).toJson());
    }
    removeScratch("korvain-bench-calls");
    return 0;
}
