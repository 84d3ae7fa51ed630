#pragma once

#include "calls/PcmConverter.h"

#include <QAudioDeviceInfo>
#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>

#include <functional>

class QAudioInput;
class QThread;
class QTimer;

// The one microphone of the process, shared by every call. Chunks come out as call PCM
// (48000 Hz, stereo, s16le) whatever format the device had to settle on.
// The capture object lives on a thread of its own: listing the devices takes tens of
// milliseconds and opening one can block for seconds (the sound server answers when it has
// data), and calls must go on meanwhile. So a start only asks the capture thread to choose,
// check and open. Running means started and not stopped, whether the device is still opening or
// already delivers; a device that cannot be opened makes it idle again once the capture thread
// says so.
class AudioInput : public QObject {
    Q_OBJECT
public:
    explicit AudioInput(QObject *parent = nullptr);
    ~AudioInput() override;

    // The preferred device name; empty: the system default.
    QString device() const { return preferred; }
    bool isRunning() const { return running; }
    // What the last start opened, and the capture object it made (replaced at every start; it
    // lives on the capture thread). Both wait until the capture thread has made its choice.
    QAudioDeviceInfo openedDevice() const;
    QAudioInput *captureObject() const;
    // The format asked of the device at the next start; call PCM unless a test wants to see
    // what a device of another format gives.
    void setRequestedFormat(const QAudioFormat &format) { requested = format; }

    // How the capture thread opens a capture object; empty: QAudioInput::start(). For tests that
    // hold an opening up or make it fail.
    using Opener = std::function<QIODevice *(QAudioInput *)>;
    static void setOpenerForTesting(Opener opener);

public slots:
    void start();
    void stop();
    void setAudioInput(QString audioInput);

signals:
    void recorded(QByteArray chunk);

protected:
    bool event(QEvent *event) override;

private slots:
    void deviceMonitor();

private:
    class Capture;
    // From the capture thread, for the start numbered `generation`; late ones are dropped.
    void captured(quint64 generation, const QByteArray &chunk);
    void handOnPiece();
    void openFailed(quint64 generation);
    void checked(quint64 generation, bool changed);
    void scheduleCheck();
    void checkDue();
    // Remembers devices as the process's list; true when that differs from the last one.
    static bool remember(const QList<QAudioDeviceInfo> &devices);

    QThread *captureThread;
    Capture *worker; // on the capture thread
    bool running = false;
    quint64 generation = 0; // of the current start
    quint64 choicesAsked = 0; // starts handed to the capture thread
    QQueue<QByteArray> pieces;   // captured, not yet handed on
    bool nextPieceQueued = false;
    QString preferred;
    QAudioFormat requested = PcmConverter::callFormat();
    QTimer *checkTimer;        // single shot; at most one check is pending
    bool checkListing = false; // a due check waits for the capture thread's listing

    static QList<QAudioDeviceInfo> knownDevices; // at the last device check, for the process
};
