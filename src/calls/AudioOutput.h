#pragma once

#include "calls/PlaybackBuffer.h"

#include <QAudioDeviceInfo>
#include <QByteArray>
#include <QElapsedTimer>
#include <QIODevice>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class QAudioOutput;
class QTimer;

// Plays the decoded audio of one call peer through an adaptive jitter buffer, on a thread of its
// own. Its public slots only post to that thread. Delete it with deleteLater: its destructor
// ends the thread, and the thread object goes once it has finished. finishAll() ends every
// playback thread; it runs as the application object goes, whatever main() does.
class AudioOutput : public QObject {
    Q_OBJECT
public:
    explicit AudioOutput(QObject *parent = nullptr);
    ~AudioOutput() override;

    // The device the last start was given (set on the caller's thread).
    QString deviceName() const;
    // Playback threads of the process whose objects still exist.
    static int playbackThreads();
    // Deletes every output still there on its own thread and waits until each playback thread
    // has ended, so that no device check lists devices while the program's statics and Qt
    // Multimedia go. On the thread that made the outputs, once nothing makes new ones.
    static void finishAll();

public slots:
    void start(QAudioDeviceInfo devinfo, int time_to_buffer);
    void write(QByteArray data);

signals:
    void error(QString);
    void outputChanged();

protected:
    bool event(QEvent *event) override;

private slots:
    void startPrivate(QAudioDeviceInfo devinfo, int time_to_buffer);
    void writePrivate(QByteArray data);
    void verifyBuffer();
    void prePlay();
    void play();
    void deviceMonitor();

private:
    class DeviceSink;

    bool destroying = false; // read on this object's thread only
    bool started = false;
    QPointer<QAudioOutput> audioOutput;
    QPointer<QIODevice> device;
    bool playScheduled = false;
    QAudioFormat format;
    QElapsedTimer rateTimer;
    std::unique_ptr<PlaybackBuffer> buffer;
    std::unique_ptr<DeviceSink> sink;
    QTimer *checkTimer = nullptr; // a child: a pending check goes with this object

    mutable QMutex nameLock;
    QString startedOn;

    static std::atomic<int> threadObjects;
    static QMutex knownDevicesLock;
    static QList<QAudioDeviceInfo> knownDevices; // at the last device check, for the process
};
