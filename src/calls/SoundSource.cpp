/*
 * Serves PCM bytes to an audio output by advancing one byte counter, which a loop wraps by modulo
 * and a single play carries on through a tail of zeros to its end.
 */
#include "calls/SoundSource.h"

#include <algorithm>
#include <cstring>

namespace Calls {

// An empty sound is never looped: the modulo by its size would divide by zero.
SoundSource::SoundSource(const QByteArray &pcm, bool loop, qint64 tail, QObject *parent)
    : QIODevice(parent)
    , pcm(pcm)
    , loop(loop && !pcm.isEmpty())
    , tail(std::max<qint64>(tail, 0))
{
}

qint64 SoundSource::bytesAvailable() const
{
    const qint64 left = loop ? pcm.size() - position % pcm.size() : pcm.size() + tail - position;
    return left + QIODevice::bytesAvailable();
}

bool SoundSource::atEnd() const
{
    return !loop && position >= pcm.size() + tail;
}

qint64 SoundSource::readData(char *data, qint64 maxSize)
{
    qint64 served = 0;
    // A pass stops at the end of the PCM, so one request may take several: 30 bytes asked at
    // position 90 of a looped 100-byte sound copy 10, then 20.
    while (served < maxSize && !atEnd()) {
        const qint64 at = loop ? position % pcm.size() : position;
        qint64 count;
        if (at < pcm.size()) {
            count = std::min(maxSize - served, pcm.size() - at);
            std::memcpy(data + served, pcm.constData() + at, size_t(count));
        } else {
            count = std::min(maxSize - served, pcm.size() + tail - at);
            std::memset(data + served, 0, size_t(count));
        }
        served += count;
        position += count;
    }
    return served;
}

qint64 SoundSource::writeData(const char *, qint64)
{
    return -1;
}

} // namespace Calls
