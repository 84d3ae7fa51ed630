#include "calls/AudioInput.h"

#include "calls/AudioDeviceList.h"

#include <QAudioInput>
#include <QLoggingCategory>
#include <QTimer>

namespace {
Q_LOGGING_CATEGORY(lcAudioInput, "korvain.calls.audio.input", QtInfoMsg)

constexpr int checkIntervalMs = AudioDeviceList::intervalMs;
constexpr int notifyIntervalMs = 20;
// Left at its default, a pulse capture buffer delivers nothing for seconds.
constexpr int captureBufferBytes = 48000 * 4 / 10;
} // namespace

QList<QAudioDeviceInfo> AudioInput::knownDevices;

AudioInput::AudioInput(QObject *parent)
    : QObject(parent)
    , checkTimer(new QTimer(this))
{
    qCInfo(lcAudioInput) << "AudioInput::AudioInput(QObject*)";
    checkTimer->setSingleShot(true);
    checkTimer->setInterval(checkIntervalMs);
    connect(checkTimer, &QTimer::timeout, this, &AudioInput::deviceMonitor);
}

AudioInput::~AudioInput()
{
    if (inputDevice)
        inputDevice->disconnect(this);
    if (capture)
        capture->stop();
}

void AudioInput::start()
{
    qCInfo(lcAudioInput) << "void AudioInput::start()";
    if (isRunning())
        return;

    QAudioFormat format = requested;
    // A fresh listing (a start is once per call), which the check below then compares: a change
    // made just before the start must not restart capture a moment later.
    const QAudioDeviceInfo chosen = AudioDeviceList::byName(QAudio::AudioInput, preferred, 0);
    if (!chosen.isFormatSupported(format)) {
        qCCritical(lcAudioInput) << "Default format not supported, trying to use the nearest.";
        format = chosen.nearestFormat(format);
    }

    capture = std::shared_ptr<QAudioInput>(new QAudioInput(chosen, format, this));
    capture->setNotifyInterval(notifyIntervalMs);
    capture->setBufferSize(captureBufferBytes);
    opened = chosen;
    // The device may not give call PCM: what it gives is converted before anyone sees it.
    converter = PcmConverter(capture->format());

    deviceMonitor();

    inputDevice = capture->start();
    if (!inputDevice) {
        qCWarning(lcAudioInput) << "no capture device could be opened";
        return;
    }
    connect(inputDevice, &QIODevice::readyRead, this, &AudioInput::processAudioInput);
}

void AudioInput::stop()
{
    qCInfo(lcAudioInput) << "void AudioInput::stop()";
    if (!isRunning())
        return;
    capture->stop();
    capture->reset();
    if (inputDevice)
        inputDevice->disconnect(this);
    inputDevice.clear();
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

void AudioInput::processAudioInput()
{
    if (!inputDevice)
        return;
    const QByteArray chunk = converter.convert(inputDevice->readAll());
    if (!chunk.isEmpty())
        emit recorded(chunk);
}

void AudioInput::deviceMonitor()
{
    const QList<QAudioDeviceInfo> devices = AudioDeviceList::devices(QAudio::AudioInput);
    if (devices != knownDevices) {
        qCInfo(lcAudioInput) << "input device change detected";
        knownDevices = devices;
        if (isRunning()) {
            stop();
            start();
        }
        return;
    }
    if (!checkTimer->isActive())
        checkTimer->start();
}
