#pragma once

#include <QAudio>
#include <QAudioDeviceInfo>
#include <QByteArray>
#include <QList>

#include <functional>

// The audio devices of one mode, listed at most once per interval for the whole process, and
// only when a snapshot of what the listing depends on has changed since the last one.
// A listing asks every Qt audio plugin (ALSA parses its configuration and loads its plugins each
// time) and takes tens of milliseconds, while every playback thread and the microphone check
// for device changes twice a second: the snapshot costs next to nothing. Whoever finds the
// listing stale first renews it; callers meanwhile get the previous listing, or wait for the
// first one. Any thread.
class AudioDeviceList {
public:
    static constexpr int intervalMs = 500;

    // A listing made or found unchanged at most maxAgeMs ago (counted from the end of that
    // listing or check). A maxAgeMs of 0 lists afresh whatever the snapshot says.
    static QList<QAudioDeviceInfo> devices(QAudio::Mode mode, int maxAgeMs = intervalMs);
    // The device named name in a listing at most maxAgeMs old, last match winning as in a walk
    // of the list; when none matches, a listing at most missAgeMs old is searched once more (a
    // device just plugged in, or chosen in settings a moment ago), then the system default.
    // An empty name is the system default at once, with no listing.
    static QAudioDeviceInfo byName(QAudio::Mode mode, const QString &name, int maxAgeMs = intervalMs);

    using Lister = std::function<QList<QAudioDeviceInfo>(QAudio::Mode)>;
    using Clock = std::function<qint64()>; // milliseconds, monotonic
    // Equal snapshots: the listing of that mode is the same.
    using Snapshot = std::function<QByteArray(QAudio::Mode)>;
    // Seams; each resets the remembered listings. An empty function restores the real one.
    static void setListerForTesting(Lister lister);
    static void setClockForTesting(Clock clock);
    static void setSnapshotForTesting(Snapshot snapshot);

    static constexpr int missAgeMs = 100;
};
