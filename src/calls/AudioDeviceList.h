#pragma once

#include <QAudio>
#include <QAudioDeviceInfo>
#include <QList>

#include <functional>

// The audio devices of one mode, listed at most once per interval for the whole process.
// A listing asks every Qt audio plugin (ALSA parses its configuration and loads its plugins each
// time) and takes tens of milliseconds, while every playback thread and the microphone check
// for device changes twice a second. Whoever finds the listing stale first lists afresh; callers
// meanwhile get the previous listing, or wait for the first one. Any thread.
class AudioDeviceList {
public:
    static constexpr int intervalMs = 500;

    // A listing made at most maxAgeMs ago (counted from the end of that listing).
    static QList<QAudioDeviceInfo> devices(QAudio::Mode mode, int maxAgeMs = intervalMs);
    // The device named name in a listing at most maxAgeMs old, last match winning as in a walk
    // of the list; when none matches, a listing at most missAgeMs old is searched once more (a
    // device just plugged in, or chosen in settings a moment ago), then the system default.
    // An empty name is the system default at once, with no listing.
    static QAudioDeviceInfo byName(QAudio::Mode mode, const QString &name, int maxAgeMs = intervalMs);

    using Lister = std::function<QList<QAudioDeviceInfo>(QAudio::Mode)>;
    using Clock = std::function<qint64()>; // milliseconds, monotonic
    // Seams; both reset the remembered listings. An empty function restores the real one.
    static void setListerForTesting(Lister lister);
    static void setClockForTesting(Clock clock);

    static constexpr int missAgeMs = 100;
};
