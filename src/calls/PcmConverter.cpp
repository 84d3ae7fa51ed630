/*
 * Converts a stream of PCM in a source format to the call format, 48000 Hz 16-bit stereo, chunk by
 * chunk. convert() cuts the bytes into frames, reads them as floats through sampleAt(), resamples
 * them and writes them back through toSample(). Incomplete bytes, unfinished frames and the
 * fractional read position are carried over between calls, so one converter serves one stream and
 * must get its chunks in order.
 */
#include "calls/PcmConverter.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr int callRate = 48000;

template <typename T> T load(const char *p, bool bigEndian)
{
    return bigEndian ? qFromBigEndian<T>(p) : qFromLittleEndian<T>(p);
}

// Clamping keeps loud float input from wrapping round: 1.5 scales to 49151 and is written as
// 32767.
qint16 toSample(float value)
{
    const float scaled = std::round(value * 32767.0f);
    return qint16(std::clamp(scaled, -32768.0f, 32767.0f));
}
} // namespace

QAudioFormat PcmConverter::callFormat()
{
    QAudioFormat format;
    format.setSampleRate(callRate);
    format.setChannelCount(2);
    format.setSampleSize(16);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    return format;
}

PcmConverter::PcmConverter(const QAudioFormat &source)
    : source(source)
{
    passThrough = source == callFormat();
    sampleBytes = source.sampleSize() / 8;
    frameBytes = sampleBytes * source.channelCount();
    // Besides limiting sampleAt() to layouts it can read, this keeps frameBytes above zero for the
    // division in convert().
    const bool knownLayout = (source.sampleType() == QAudioFormat::SignedInt &&
                              (sampleBytes == 1 || sampleBytes == 2 || sampleBytes == 4)) ||
                             (source.sampleType() == QAudioFormat::UnSignedInt &&
                              (sampleBytes == 1 || sampleBytes == 2 || sampleBytes == 4)) ||
                             (source.sampleType() == QAudioFormat::Float && sampleBytes == 4);
    valid = passThrough || (knownLayout && source.channelCount() > 0 && source.sampleRate() > 0);
    // Source frames to advance per output frame: 44100 Hz gives 0.91875, 96000 Hz gives 2.
    if (valid)
        step = double(source.sampleRate()) / callRate;
}

float PcmConverter::sampleAt(const char *frame, int channel) const
{
    const char *p = frame + channel * sampleBytes;
    const bool big = source.byteOrder() == QAudioFormat::BigEndian;
    switch (source.sampleType()) {
    case QAudioFormat::SignedInt:
        if (sampleBytes == 1)
            return float(qint8(*p)) / 128.0f;
        if (sampleBytes == 2)
            return float(load<qint16>(p, big)) / 32768.0f;
        // Goes through double because a float cannot hold every 32-bit integer exactly.
        return float(double(load<qint32>(p, big)) / 2147483648.0);
    case QAudioFormat::UnSignedInt:
        if (sampleBytes == 1)
            return (float(quint8(*p)) - 128.0f) / 128.0f;
        if (sampleBytes == 2)
            return (float(load<quint16>(p, big)) - 32768.0f) / 32768.0f;
        return float((double(load<quint32>(p, big)) - 2147483648.0) / 2147483648.0);
    case QAudioFormat::Float: {
        // Loaded as an integer so that the byte order can be swapped before the bits are taken as
        // a float.
        const quint32 bits = load<quint32>(p, big);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    default:
        return 0.0f;
    }
}

QByteArray PcmConverter::convert(const QByteArray &chunk)
{
    if (passThrough)
        return chunk;
    if (!valid)
        return {};

    tail.append(chunk);
    const int frames = tail.size() / frameBytes;
    const int channels = source.channelCount();
    // Mono plays on both sides; of more channels the first two are the front pair.
    for (int i = 0; i < frames; ++i) {
        const char *frame = tail.constData() + i * frameBytes;
        const float left = sampleAt(frame, 0);
        pending.push_back(left);
        pending.push_back(channels > 1 ? sampleAt(frame, 1) : left);
    }
    // Bytes of an incomplete frame stay for the next chunk: 5 bytes of 16-bit mono make 2 frames
    // and leave 1 byte.
    tail.remove(0, frames * frameBytes);

    // Linear interpolation between neighbouring source frames.
    const int available = int(pending.size() / 2);
    QByteArray out;
    // Interpolation needs the following frame, so output normally stops short of the last one. At
    // step 1 the position falls on whole frames and no neighbour is needed, so the last frame goes
    // out at once. For 24000 Hz, 3 frames and a position of 0, output is made at 0, 0.5, 1 and
    // 1.5, while 2 waits for the next chunk.
    while (position + 1.0 < available || (step == 1.0 && position < available)) {
        const int index = int(position);
        const float fraction = float(position - index);
        for (int channel = 0; channel < 2; ++channel) {
            const float a = pending[size_t(index) * 2 + channel];
            const float b = index + 1 < available ? pending[size_t(index + 1) * 2 + channel] : a;
            const qint16 sample = toSample(a + (b - a) * fraction);
            char bytes[2];
            qToLittleEndian(sample, bytes);
            out.append(bytes, 2);
        }
        position += step;
    }
    // Keep the frame the next output frame starts from.
    const int consumed = std::min(int(position), std::max(available - 1, 0));
    pending.erase(pending.begin(), pending.begin() + consumed * 2);
    position -= consumed;
    return out;
}
