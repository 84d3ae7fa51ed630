#include "calls/AudioOutput.h"

#include "calls/AudioDeviceList.h"
#include "calls/PcmConverter.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcAudioOutput, "korvain.calls.audio.output", QtInfoMsg)

constexpr int checkIntervalMs = AudioDeviceList::intervalMs;
constexpr int playIntervalMs = 10;
constexpr int bufferBytesPerChannel = 10240;

// Every playback thread and its output (null once that has gone), for finishAll.
QMutex playbackLock;
QHash<QThread *, AudioOutput *> &playback()
{
    static auto *threads = new QHash<QThread *, AudioOutput *>; // outlives every thread
    return *threads;
}
} // namespace

std::atomic<int> AudioOutput::threadObjects{0};
QMutex AudioOutput::knownDevicesLock;
QList<QAudioDeviceInfo> AudioOutput::knownDevices;

class AudioOutput::DeviceSink : public PlaybackSink {
public:
    DeviceSink(QAudioOutput *output, QIODevice *device)
        : output(output)
        , device(device)
    {
    }
    int periodSize() const override { return output ? output->periodSize() : 0; }
    int bytesFree() const override { return output ? output->bytesFree() : 0; }
    void write(const QByteArray &data) override
    {
        if (device)
            device->write(data);
    }

private:
    QPointer<QAudioOutput> output;
    QPointer<QIODevice> device;
};

AudioOutput::AudioOutput(QObject *parent)
    : QObject(parent)
{
    qCInfo(lcAudioOutput) << "AudioOutput::AudioOutput(QObject*)";
    qRegisterMetaType<QAudioDeviceInfo>();
    auto *thread = new QThread;
    // The thread object goes once its loop has ended, which the destructor below asks for.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    ++threadObjects;
    {
        QMutexLocker locker(&playbackLock);
        playback().insert(thread, this);
    }
    connect(thread, &QObject::destroyed, [thread] {
        QMutexLocker locker(&playbackLock);
        playback().remove(thread);
        --threadObjects;
    });
    moveToThread(thread);
    thread->start(QThread::InheritPriority);
    // Whatever main() does, every playback thread ends with the application object: one left
    // running listed devices while the program's statics went, and crashed at exit. Added once
    // however many outputs there were.
    qRemovePostRoutine(finishAll);
    qAddPostRoutine(finishAll);
}

AudioOutput::~AudioOutput()
{
    destroying = true;
    qCInfo(lcAudioOutput) << "virtual AudioOutput::~AudioOutput()";
    {
        QMutexLocker locker(&playbackLock);
        playback()[thread()] = nullptr;
    }
    started = false;
    sink.reset();
    // The output's own destructor runs this thread's pending events: calls still posted to this
    // object must find it whole, not a bare QObject past its connection data (which then leaks).
    if (audioOutput) {
        audioOutput->stop();
        delete audioOutput;
    }
    thread()->quit();
}

bool AudioOutput::event(QEvent *event)
{
    // Deleted once: the output's destructor turns this thread's loop, which delivers a second
    // deleteLater posted from another thread (finishAll's, while the owner's was being carried
    // out) inside this object's own destructor.
    if (event->type() == QEvent::DeferredDelete && destroying)
        return true;
    return QObject::event(event);
}

int AudioOutput::playbackThreads()
{
    return threadObjects;
}

void AudioOutput::finishAll()
{
    QList<QThread *> threads;
    {
        QMutexLocker locker(&playbackLock);
        for (auto it = playback().cbegin(); it != playback().cend(); ++it) {
            // An output still there (a pending deleteLater included) goes at its thread's next
            // turn; its destructor takes the lock first, so it is whole until then.
            if (it.value())
                it.value()->deleteLater();
            threads << it.key();
        }
    }
    for (QThread *thread : qAsConst(threads)) {
        thread->wait();
        // Its own deleteLater needs an event loop of this thread, which may be over.
        if (thread->thread() == QThread::currentThread())
            delete thread;
    }
}

QString AudioOutput::deviceName() const
{
    QMutexLocker locker(&nameLock);
    return startedOn;
}

void AudioOutput::start(QAudioDeviceInfo devinfo, int time_to_buffer)
{
    {
        QMutexLocker locker(&nameLock);
        startedOn = devinfo.deviceName();
    }
    QMetaObject::invokeMethod(this, "startPrivate", Qt::QueuedConnection,
                              Q_ARG(QAudioDeviceInfo, devinfo), Q_ARG(int, time_to_buffer));
}

void AudioOutput::write(QByteArray data)
{
    QMetaObject::invokeMethod(this, "writePrivate", Qt::QueuedConnection, Q_ARG(QByteArray, data));
}

void AudioOutput::startPrivate(QAudioDeviceInfo devinfo, int time_to_buffer)
{
    if (started || audioOutput) {
        // Owners replace an output rather than start it twice.
        qCWarning(lcAudioOutput) << "output already started";
        return;
    }
    format = PcmConverter::callFormat();
    if (!devinfo.isFormatSupported(format))
        qCCritical(lcAudioOutput) << "Audio format unsupported";

    audioOutput = new QAudioOutput(devinfo, format, this);
    audioOutput->setBufferSize(format.channelCount() * bufferBytesPerChannel);

    buffer = std::make_unique<PlaybackBuffer>(format, [this] { return rateTimer.elapsed(); });
    rateTimer.start();
    buffer->start(time_to_buffer);

    device = audioOutput->start();
    if (!device) {
        emit error(QStringLiteral("Failed to open output audio device"));
        return;
    }
    sink = std::make_unique<DeviceSink>(audioOutput, device);

    auto *playTimer = new QTimer(this);
    playTimer->setTimerType(Qt::PreciseTimer);
    connect(playTimer, &QTimer::timeout, this, &AudioOutput::prePlay);
    playTimer->start(playIntervalMs);
    auto *verifyTimer = new QTimer(this);
    connect(verifyTimer, &QTimer::timeout, this, &AudioOutput::verifyBuffer);
    verifyTimer->start(std::max(time_to_buffer, playIntervalMs));

    checkTimer = new QTimer(this);
    checkTimer->setSingleShot(true);
    checkTimer->setInterval(checkIntervalMs);
    connect(checkTimer, &QTimer::timeout, this, &AudioOutput::deviceMonitor);

    started = true;
    deviceMonitor();
}

void AudioOutput::writePrivate(QByteArray data)
{
    if (!started)
        return;
    buffer->write(data);
    prePlay();
}

void AudioOutput::verifyBuffer()
{
    if (started)
        buffer->verify();
}

void AudioOutput::prePlay()
{
    if (!started || playScheduled)
        return;
    playScheduled = true;
    QMetaObject::invokeMethod(this, "play", Qt::QueuedConnection);
}

void AudioOutput::play()
{
    if (!started)
        return;
    playScheduled = false;
    buffer->play(*sink);
}

void AudioOutput::deviceMonitor()
{
    if (!started)
        return;
    const QList<QAudioDeviceInfo> devices = AudioDeviceList::devices(QAudio::AudioOutput);
    bool changed = false;
    {
        QMutexLocker locker(&knownDevicesLock);
        if (devices != knownDevices) {
            knownDevices = devices;
            changed = true;
        }
    }
    if (changed) {
        qCInfo(lcAudioOutput) << "output device change detected";
        emit outputChanged();
        return;
    }
    checkTimer->start();
}
