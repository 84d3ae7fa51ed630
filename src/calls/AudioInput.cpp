#include "calls/AudioInput.h"

#include "calls/AudioDeviceList.h"

#include <QAudioInput>
#include <QCoreApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

namespace {
Q_LOGGING_CATEGORY(lcAudioInput, "korvain.calls.audio.input", QtInfoMsg)

constexpr int checkIntervalMs = AudioDeviceList::intervalMs;
constexpr int notifyIntervalMs = 20;
// Left at its default, a pulse capture buffer delivers nothing for seconds.
constexpr int captureBufferBytes = 48000 * 4 / 10;

QMutex openerLock;
AudioInput::Opener &opener()
{
    static AudioInput::Opener instance;
    return instance;
}

QMutex knownDevicesLock;

// 20 ms of call PCM: what a device delivers per notification when it keeps pace.
constexpr int pieceBytes = 48000 * 4 / 50;

// Captured call PCM on its way to the owner's thread.
class ChunkEvent : public QEvent {
public:
    ChunkEvent(quint64 generation, const QByteArray &chunk)
        : QEvent(type())
        , generation(generation)
        , chunk(chunk)
    {
    }
    static QEvent::Type type()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    const quint64 generation;
    const QByteArray chunk;
};

// The owner's turn to hand on the next piece of a backlog.
class NextPieceEvent : public QEvent {
public:
    NextPieceEvent()
        : QEvent(type())
    {
    }
    static QEvent::Type type()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
};
} // namespace

QList<QAudioDeviceInfo> AudioInput::knownDevices;

// The capture object and what reads it, on the capture thread. Everything here runs there, but
// for the record of the last choice, which the owner reads under the lock.
class AudioInput::Capture : public QObject {
public:
    explicit Capture(AudioInput *owner)
        : owner(owner)
    {
    }

    // A start: choose the device from a fresh listing, make a new capture object, run the
    // device check that precedes the opening, then open.
    void begin(quint64 generation, const QString &preferred, const QAudioFormat &requested)
    {
        // A fresh listing (a start is once per call), which the choice walks and the check
        // compares: a change made just before the start must not restart capture a moment later.
        const QList<QAudioDeviceInfo> listing = AudioDeviceList::devices(QAudio::AudioInput, 0);
        const QAudioDeviceInfo chosen = AudioDeviceList::byName(QAudio::AudioInput, preferred);
        QAudioFormat format = requested;
        if (!chosen.isFormatSupported(format)) {
            qCCritical(lcAudioInput) << "Default format not supported, trying to use the nearest.";
            format = chosen.nearestFormat(format);
        }
        QAudioInput *made = replace(chosen, format);
        const bool changed = remember(listing);
        QMetaObject::invokeMethod(
            owner, [o = owner, generation, changed] { o->checked(generation, changed); },
            Qt::QueuedConnection);
        open(generation, made);
    }

    // Makes the next capture object and drops the previous one; nothing is opened.
    // The pulse back end runs this thread's pending events while a capture object stops or is
    // destroyed, so whatever comes after that may find a later start's work done already: the
    // state is settled before, and nothing here relies on it after.
    QAudioInput *replace(const QAudioDeviceInfo &device, const QAudioFormat &format)
    {
        QPointer<QAudioInput> previous = audio;
        QPointer<QIODevice> previousDevice = inputDevice;
        inputDevice.clear();
        audio = new QAudioInput(device, format, this);
        audio->setNotifyInterval(notifyIntervalMs);
        audio->setBufferSize(captureBufferBytes);
        // The device may not give call PCM: what it gives is converted before anyone sees it.
        converter = PcmConverter(audio->format());
        QAudioInput *made = audio;
        {
            QMutexLocker locker(&choiceLock);
            madeCapture = audio;
            madeDevice = device;
            ++choicesMade;
            choiceMade.wakeAll();
        }
        if (previousDevice)
            previousDevice->disconnect(this);
        if (previous)
            previous->stop();
        delete previous.data();
        return made;
    }

    // May block until the sound server has the stream ready. Nothing when a later start has
    // replaced `made` meanwhile.
    void open(quint64 generation, QAudioInput *made)
    {
        if (!audio || audio != made)
            return;
        current = generation;
        Opener open;
        {
            QMutexLocker locker(&openerLock);
            open = opener();
        }
        QPointer<QIODevice> opened = open ? open(made) : made->start();
        if (audio != made)
            return;
        inputDevice = opened;
        if (!inputDevice) {
            QMetaObject::invokeMethod(
                owner, [o = owner, generation] { o->openFailed(generation); },
                Qt::QueuedConnection);
            return;
        }
        connect(inputDevice, &QIODevice::readyRead, this, &Capture::read);
    }

    // The capture object stays until the next start.
    void stop()
    {
        QPointer<QAudioInput> capture = audio;
        QPointer<QIODevice> captureDevice = inputDevice;
        inputDevice.clear();
        if (captureDevice)
            captureDevice->disconnect(this);
        if (capture)
            capture->stop();
        if (capture)
            capture->reset();
    }

    void release()
    {
        stop();
        QPointer<QAudioInput> last = audio;
        audio.clear();
        delete last.data();
    }

    // Waits until `count` choices have been made.
    void waitForChoice(quint64 count, QPointer<QAudioInput> *capture, QAudioDeviceInfo *chosen)
    {
        QMutexLocker locker(&choiceLock);
        while (choicesMade < count)
            choiceMade.wait(&choiceLock);
        if (capture)
            *capture = madeCapture;
        if (chosen)
            *chosen = madeDevice;
    }

private:
    void read()
    {
        if (!inputDevice || sender() != inputDevice)
            return;
        const QByteArray chunk = converter.convert(inputDevice->readAll());
        if (!chunk.isEmpty())
            QCoreApplication::postEvent(owner, new ChunkEvent(current, chunk));
    }

    AudioInput *owner; // outlives this object's thread
    QPointer<QAudioInput> audio;
    QPointer<QIODevice> inputDevice;
    PcmConverter converter;
    quint64 current = 0;

    QMutex choiceLock;
    QWaitCondition choiceMade;
    quint64 choicesMade = 0;
    QPointer<QAudioInput> madeCapture;
    QAudioDeviceInfo madeDevice;
};

AudioInput::AudioInput(QObject *parent)
    : QObject(parent)
    , captureThread(new QThread(this))
    , worker(new Capture(this))
    , checkTimer(new QTimer(this))
{
    qCInfo(lcAudioInput) << "AudioInput::AudioInput(QObject*)";
    checkTimer->setSingleShot(true);
    checkTimer->setInterval(checkIntervalMs);
    connect(checkTimer, &QTimer::timeout, this, &AudioInput::checkDue);
    captureThread->setObjectName(QStringLiteral("korvain-capture"));
    worker->moveToThread(captureThread);
    captureThread->start();
}

AudioInput::~AudioInput()
{
    Capture *w = worker;
    QMetaObject::invokeMethod(
        w, [w] { w->release(); }, Qt::BlockingQueuedConnection);
    // Deleted as the thread finishes.
    w->deleteLater();
    captureThread->quit();
    captureThread->wait();
}

void AudioInput::setOpenerForTesting(Opener open)
{
    QMutexLocker locker(&openerLock);
    opener() = std::move(open);
}

QAudioInput *AudioInput::captureObject() const
{
    QPointer<QAudioInput> capture;
    worker->waitForChoice(choicesAsked, &capture, nullptr);
    return capture.data();
}

QAudioDeviceInfo AudioInput::openedDevice() const
{
    QAudioDeviceInfo chosen;
    worker->waitForChoice(choicesAsked, nullptr, &chosen);
    return chosen;
}

bool AudioInput::remember(const QList<QAudioDeviceInfo> &devices)
{
    QMutexLocker locker(&knownDevicesLock);
    if (devices == knownDevices)
        return false;
    knownDevices = devices;
    return true;
}

void AudioInput::start()
{
    qCInfo(lcAudioInput) << "void AudioInput::start()";
    if (isRunning())
        return;

    Capture *w = worker;
    ++choicesAsked;
    if (QAudioDeviceInfo::defaultInputDevice().isNull()) {
        // No input device at all (the system has a default whenever it has one): nothing to
        // choose from or wait for, but a capture object as after any start.
        const QAudioFormat format = requested;
        QMetaObject::invokeMethod(
            w, [w, format] { w->replace(QAudioDeviceInfo(), format); },
            Qt::BlockingQueuedConnection);
        qCWarning(lcAudioInput) << "no capture device could be opened";
        return;
    }
    // The capture thread chooses, checks and opens; this one goes on meanwhile.
    running = true;
    const quint64 started = ++generation;
    QMetaObject::invokeMethod(
        w, [w, started, name = preferred, format = requested] { w->begin(started, name, format); },
        Qt::QueuedConnection);
}

void AudioInput::stop()
{
    qCInfo(lcAudioInput) << "void AudioInput::stop()";
    if (!isRunning())
        return;
    running = false;
    ++generation; // chunks already on their way are dropped
    pieces.clear();
    checkTimer->stop();
    Capture *w = worker;
    QMetaObject::invokeMethod(
        w, [w] { w->stop(); }, Qt::QueuedConnection);
}

void AudioInput::setAudioInput(QString audioInput)
{
    qCInfo(lcAudioInput) << "void AudioInput::setAudioInput(QString)";
    preferred = audioInput;
    if (isRunning()) {
        stop();
        start();
    }
}

bool AudioInput::event(QEvent *event)
{
    if (event->type() == ChunkEvent::type()) {
        const auto *chunk = static_cast<ChunkEvent *>(event);
        captured(chunk->generation, chunk->chunk);
        return true;
    }
    if (event->type() == NextPieceEvent::type()) {
        nextPieceQueued = false;
        handOnPiece();
        return true;
    }
    return QObject::event(event);
}

// A chunk goes on in pieces of one notification each, one piece per turn of this thread's
// event loop: a backlog that arrives at once (some sources deliver seconds together, and a
// device that was slow to open hands over what it gathered meanwhile) then leaves room for a
// call's other work between pieces. The bytes and their order stay as they were.
void AudioInput::captured(quint64 started, const QByteArray &chunk)
{
    if (!running || started != generation)
        return;
    for (int at = 0; at < chunk.size(); at += pieceBytes)
        pieces.enqueue(chunk.mid(at, pieceBytes));
    if (!nextPieceQueued)
        handOnPiece();
}

void AudioInput::handOnPiece()
{
    if (pieces.isEmpty())
        return;
    emit recorded(pieces.dequeue());
    if (!pieces.isEmpty() && !nextPieceQueued) {
        nextPieceQueued = true;
        // Below the usual priority: whatever else is queued by then goes first.
        QCoreApplication::postEvent(this, new NextPieceEvent, Qt::LowEventPriority);
    }
}

void AudioInput::openFailed(quint64 started)
{
    if (!running || started != generation)
        return;
    qCWarning(lcAudioInput) << "no capture device could be opened";
    running = false;
    ++generation;
    pieces.clear();
    checkTimer->stop();
}

// The check a start ran before opening. Its listing is the one capture opens with, so even a
// change (a list new to the process: devices changed while nothing was watching) is taken in
// already, and the checks follow while this start runs.
void AudioInput::checked(quint64 started, bool changed)
{
    if (changed)
        qCInfo(lcAudioInput) << "input device change detected";
    if (started == generation)
        scheduleCheck();
}

// Checks only while capture runs: a stopped microphone has nothing to restart, and the next
// start lists afresh anyway.
void AudioInput::scheduleCheck()
{
    if (running && !checkTimer->isActive() && !checkListing)
        checkTimer->start();
}

// A due check lists on the capture thread, then compares here.
void AudioInput::checkDue()
{
    checkListing = true;
    QMetaObject::invokeMethod(
        worker,
        [o = this] {
            AudioDeviceList::devices(QAudio::AudioInput);
            QMetaObject::invokeMethod(
                o,
                [o] {
                    o->checkListing = false;
                    o->deviceMonitor();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void AudioInput::deviceMonitor()
{
    if (remember(AudioDeviceList::devices(QAudio::AudioInput))) {
        qCInfo(lcAudioInput) << "input device change detected";
        if (isRunning()) {
            stop();
            start();
        }
        return;
    }
    scheduleCheck();
}
