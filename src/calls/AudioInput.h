#pragma once

#include "calls/PcmConverter.h"

#include <QAudioDeviceInfo>
#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QAudioInput;
class QTimer;

// The one microphone of the process, shared by every call. Chunks come out as call PCM
// (48000 Hz, stereo, s16le) whatever format the device had to settle on.
class AudioInput : public QObject {
    Q_OBJECT
public:
    explicit AudioInput(QObject *parent = nullptr);
    ~AudioInput() override;

    // The preferred device name; empty: the system default.
    QString device() const { return preferred; }
    bool isRunning() const { return !inputDevice.isNull(); }
    // What the last start opened, and the capture object it made (replaced at every start).
    QAudioDeviceInfo openedDevice() const { return opened; }
    QAudioInput *captureObject() const { return capture.get(); }
    // The format asked of the device at the next start; call PCM unless a test wants to see
    // what a device of another format gives.
    void setRequestedFormat(const QAudioFormat &format) { requested = format; }

public slots:
    void start();
    void stop();
    void setAudioInput(QString audioInput);

signals:
    void recorded(QByteArray chunk);

private slots:
    void processAudioInput();
    void deviceMonitor();

private:
    std::shared_ptr<QAudioInput> capture;
    QPointer<QIODevice> inputDevice;
    QString preferred;
    QAudioDeviceInfo opened;
    PcmConverter converter;
    QAudioFormat requested = PcmConverter::callFormat();
    QTimer *checkTimer; // single shot; at most one check is pending

    static QList<QAudioDeviceInfo> knownDevices; // at the last device check, for the process
};
