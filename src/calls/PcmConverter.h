#pragma once

#include <QAudioFormat>
#include <QByteArray>

#include <vector>

// Turns PCM of whatever format a device settled on into call PCM (48000 Hz, stereo, signed 16-bit
// little-endian). Chunks may split frames anywhere; the tail and the resampler's phase carry over
// to the next chunk, so a stream converted piece by piece equals the stream converted at once.
class PcmConverter {
public:
    explicit PcmConverter(const QAudioFormat &source = callFormat());

    static QAudioFormat callFormat();
    // True when the source is call PCM already and chunks pass through untouched.
    bool isPassThrough() const { return passThrough; }
    // False for formats nothing can be made of (no channels, no rate, an unknown sample layout).
    bool isValid() const { return valid; }

    QByteArray convert(const QByteArray &chunk);

private:
    float sampleAt(const char *frame, int channel) const;

    QAudioFormat source;
    bool passThrough = false;
    bool valid = false;
    int sampleBytes = 0;
    int frameBytes = 0;
    double step = 1.0;          // source frames per output frame
    double position = 0.0;      // of the next output frame, in frames of `pending`
    QByteArray tail;            // bytes of an incomplete source frame
    std::vector<float> pending; // stereo source frames still needed for interpolation
};
