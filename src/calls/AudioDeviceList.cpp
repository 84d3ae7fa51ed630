#include "calls/AudioDeviceList.h"

#include "calls/AudioDeviceSnapshot.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QWaitCondition>

namespace {
struct Listing {
    QList<QAudioDeviceInfo> devices;
    QByteArray snapshot; // taken just before the devices were listed
    qint64 madeAt = 0;   // listed, or last found unchanged
    bool made = false;
    bool listing = false; // a caller is renewing it now, outside the lock
};

struct Shared {
    QMutex lock;
    QWaitCondition listed;
    Listing input;
    Listing output;
    AudioDeviceList::Lister lister;
    AudioDeviceList::Clock clock;
    AudioDeviceList::Snapshot snapshot;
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

const AudioDeviceSnapshot &systemSnapshot()
{
    static const AudioDeviceSnapshot snapshot;
    return snapshot;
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
    const Snapshot snapshotOf = s.snapshot;
    const bool comparable = l.made && maxAgeMs > 0;
    const QByteArray previous = l.snapshot;
    locker.unlock();
    // Taken before the listing: a change while it lists shows at the next renewal.
    const QByteArray seen = snapshotOf ? snapshotOf(mode) : systemSnapshot().take(mode);
    const bool unchanged = comparable && seen == previous;
    QList<QAudioDeviceInfo> fresh;
    if (!unchanged)
        fresh = lister ? lister(mode) : QAudioDeviceInfo::availableDevices(mode);
    locker.relock();
    if (!unchanged) {
        l.devices = fresh;
        l.snapshot = seen;
    }
    l.madeAt = s.now();
    l.made = true;
    l.listing = false;
    s.listed.wakeAll();
    return l.devices;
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

void AudioDeviceList::setSnapshotForTesting(Snapshot snapshot)
{
    changeAndForget([&](Shared &s) { s.snapshot = std::move(snapshot); });
}
