/*
 * Tracks a device name and a running flag; naming a device restarts a running source and leaves a
 * stopped one stopped.
 */
#include "calls/AudioInput.h"

AudioInput::AudioInput(QObject *parent)
    : QObject(parent)
{
}

void AudioInput::start()
{
    running = true;
}

void AudioInput::stop()
{
    running = false;
}

void AudioInput::setAudioInput(const QString &name)
{
    preferred = name;
    if (running) {
        stop();
        start();
    }
}
