#include "calls/AudioDeviceList.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QWaitCondition>

namespace {
struct Listing {
    QList<QAudioDeviceInfo> devices;
    qint64 madeAt = 0;
    bool made = false;
    bool listing = false; // a caller is listing now, outside the lock
};

struct Shared {
    QMutex lock;
    QWaitCondition listed;
    Listing input;
    Listing output;
    AudioDeviceList::Lister lister;
    AudioDeviceList::Clock clock;
    QElapsedTimer sinceStart;

    Shared() { sinceStart.start(); }
    Listing &of(QAudio::Mode mode) { return mode == QAudio::AudioInput ? input : output; }
    qint64 now() const { return clock ? clock() : sinceStart.elapsed(); }
};

Shared &shared()
{
    static Shared instance;
    return instance;
}

QAudioDeviceInfo systemDefault(QAudio::Mode mode)
{
    return mode == QAudio::AudioInput ? QAudioDeviceInfo::defaultInputDevice()
                                      : QAudioDeviceInfo::defaultOutputDevice();
}
} // namespace

QList<QAudioDeviceInfo> AudioDeviceList::devices(QAudio::Mode mode, int maxAgeMs)
{
    Shared &s = shared();
    QMutexLocker locker(&s.lock);
    Listing &l = s.of(mode);
    for (;;) {
        if (l.made && s.now() - l.madeAt < maxAgeMs)
            return l.devices;
        if (!l.listing)
            break;
        // Someone lists already: take what there was, or wait for the first listing.
        if (l.made && maxAgeMs >= intervalMs)
            return l.devices;
        s.listed.wait(&s.lock);
    }
    l.listing = true;
    const Lister lister = s.lister;
    locker.unlock();
    const QList<QAudioDeviceInfo> fresh =
        lister ? lister(mode) : QAudioDeviceInfo::availableDevices(mode);
    locker.relock();
    l.devices = fresh;
    l.madeAt = s.now();
    l.made = true;
    l.listing = false;
    s.listed.wakeAll();
    return fresh;
}

QAudioDeviceInfo AudioDeviceList::byName(QAudio::Mode mode, const QString &name, int maxAgeMs)
{
    // No name matches nothing: the default, without a listing that may cost tens of
    // milliseconds on the caller's thread.
    if (name.isEmpty())
        return systemDefault(mode);
    const auto find = [&](const QList<QAudioDeviceInfo> &list) {
        QAudioDeviceInfo chosen;
        for (const QAudioDeviceInfo &device : list)
            if (device.deviceName() == name)
                chosen = device;
        return chosen;
    };
    QAudioDeviceInfo chosen = find(devices(mode, maxAgeMs));
    if (chosen.isNull() && !name.isEmpty() && maxAgeMs > missAgeMs)
        chosen = find(devices(mode, missAgeMs));
    if (chosen.isNull())
        chosen = systemDefault(mode);
    return chosen;
}

// A listing made with the old lister or clock would not be the one the test asks for.
template <typename Change>
static void changeAndForget(Change change)
{
    Shared &s = shared();
    QMutexLocker locker(&s.lock);
    change(s);
    s.input = Listing();
    s.output = Listing();
}

void AudioDeviceList::setListerForTesting(Lister lister)
{
    changeAndForget([&](Shared &s) { s.lister = std::move(lister); });
}

void AudioDeviceList::setClockForTesting(Clock clock)
{
    changeAndForget([&](Shared &s) { s.clock = std::move(clock); });
}
