#pragma once

#include <QAudioFormat>
#include <QByteArray>

#include <functional>

// Where the jitter buffer writes: the device's period and the room it has now.
class PlaybackSink {
public:
    virtual ~PlaybackSink() = default;
    virtual int periodSize() const = 0;
    virtual int bytesFree() const = 0;
    virtual void write(const QByteArray &data) = 0;
};

// The adaptive jitter buffer of one playback: received PCM waits here until it reaches a start
// threshold, then goes to the sink in whole periods. With no start-up time it adapts: during
// the first second of audio the threshold's floor grows while the device starves, afterwards
// every half second a flow under 75 % of real time adds 100 ms of delay (up to 1 s) and a flow
// back at speed drops the delay and what it held. The clock is a parameter so that tests can
// drive it.
class PlaybackBuffer {
public:
    using Clock = std::function<qint64()>; // milliseconds, monotonic

    PlaybackBuffer(const QAudioFormat &format, Clock clock);

    void start(int timeToBufferMs);
    void write(const QByteArray &data);
    void play(PlaybackSink &sink);
    // Empties the buffer once it holds a second above the start-up time.
    void verify();

    int bytesFor(int ms) const;

    bool isAdaptive() const { return adaptive; }
    bool isWarmingUp() const { return warmUp; }
    bool isWaiting() const { return waitingForThreshold; }
    int buffered() const { return buffer.size(); }
    int startThreshold() const { return threshold; }
    int minimumThreshold() const { return minimum; }
    int extraDelay() const { return extraDelayMs; }
    int maxBuffered() const { return maximum; }

private:
    void measureRate();

    QAudioFormat format;
    Clock clock;
    QByteArray buffer;
    bool waitingForThreshold = true;
    int threshold = 0;
    int extraDelayMs = 0;
    int appliedThreshold = 0;
    int maximum = 0;
    qint64 rateStart = 0;
    bool adaptive = false;
    bool warmUp = false;
    qint64 bytesSinceCheck = 0;
    int minimum = 0;
    qint64 warmUpReceived = 0;
};
