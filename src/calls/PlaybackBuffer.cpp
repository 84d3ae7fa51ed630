#include "calls/PlaybackBuffer.h"

#include <algorithm>

namespace {
constexpr int stepMs = 100;
constexpr int maxDelayMs = 1000;
constexpr int measureEveryMs = 500;
} // namespace

PlaybackBuffer::PlaybackBuffer(const QAudioFormat &format, Clock clock)
    : format(format)
    , clock(std::move(clock))
{
}

int PlaybackBuffer::bytesFor(int ms) const
{
    const qint64 frame = format.channelCount() * format.sampleSize() / 8;
    if (frame <= 0)
        return 0;
    const qint64 perSecond = qint64(format.sampleRate()) * frame;
    qint64 bytes = (perSecond * ms + 999) / 1000;
    bytes = (bytes + frame - 1) / frame * frame;
    return int(bytes);
}

void PlaybackBuffer::start(int timeToBufferMs)
{
    extraDelayMs = timeToBufferMs;
    threshold = bytesFor(timeToBufferMs);
    maximum = bytesFor(maxDelayMs) + bytesFor(timeToBufferMs);
    if (timeToBufferMs == 0) {
        adaptive = true;
        rateStart = clock();
        warmUp = true;
    }
}

void PlaybackBuffer::write(const QByteArray &data)
{
    bool measure = adaptive;
    if (warmUp) {
        warmUpReceived += data.size();
        if (warmUpReceived < bytesFor(maxDelayMs)) {
            measure = false;
        } else {
            warmUpReceived = 0;
            warmUp = false;
        }
    }
    if (measure)
        measureRate();
    bytesSinceCheck += data.size();
    buffer.append(data);
}

void PlaybackBuffer::measureRate()
{
    const qint64 now = clock();
    const qint64 elapsed = now - rateStart;
    if (elapsed < measureEveryMs)
        return;
    rateStart = now;
    const qint64 rate = (bytesSinceCheck * measureEveryMs + elapsed - 1) / elapsed;
    if (rate < qint64(bytesFor(measureEveryMs)) * 75 / 100) {
        if (extraDelayMs <= maxDelayMs - stepMs) {
            extraDelayMs += stepMs;
            threshold = std::max(minimum, bytesFor(extraDelayMs));
        }
    } else if (extraDelayMs > 0) {
        // The flow is back: the delayed audio only adds latency now.
        extraDelayMs = 0;
        threshold = minimum;
        buffer.clear();
    }
    bytesSinceCheck = 0;
}

void PlaybackBuffer::play(PlaybackSink &sink)
{
    const int size = buffer.size();
    const int target = threshold;
    if (target != appliedThreshold) {
        if (size < target)
            return;
        appliedThreshold = target;
        if (size == 0) {
            waitingForThreshold = true;
            return;
        }
        waitingForThreshold = false;
    } else if (size == 0) {
        waitingForThreshold = true;
        return;
    } else if (size >= target) {
        waitingForThreshold = false;
    } else if (waitingForThreshold) {
        return;
    }

    const int period = sink.periodSize();
    if (period <= 0)
        return;
    const int periods = sink.bytesFree() / period;

    if (warmUp && qint64(size) < qint64(period) * periods * 125 / 100) {
        const int perMs =
            format.sampleRate() * (format.channelCount() * format.sampleSize() / 8) / 1000;
        const int minimumMs = perMs > 0 ? minimum / perMs : 0;
        if (minimumMs <= maxDelayMs - stepMs) {
            minimum += bytesFor(stepMs);
            threshold = std::max(threshold, minimum);
        }
    }

    for (int i = 0; i < periods; ++i) {
        const QByteArray piece = buffer.left(period);
        buffer.remove(0, piece.size());
        if (!piece.isEmpty())
            sink.write(piece);
        if (piece.size() < period)
            break;
    }
}

void PlaybackBuffer::verify()
{
    if (buffer.size() >= maximum)
        buffer.clear();
}
