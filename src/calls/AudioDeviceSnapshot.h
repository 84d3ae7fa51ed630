#pragma once

#include <QAudio>
#include <QByteArray>
#include <QStringList>

#include <memory>

// A cheap account of everything Qt's audio device listing depends on: equal snapshots mean the
// listing has not changed, so it need not be made again. Making one is a few dozen system calls;
// a listing through ALSA's name hints reads the whole ALSA configuration, loads its plug-ins and
// connects to the sound server, every time.
//
// Qt lists the devices of its ALSA plug-in and of its PulseAudio plug-in. The ALSA names come
// from the ALSA configuration files (one of which asks whether a sound server runs) and the sound
// cards; those are watched through the files themselves, found by reading the configuration as
// ALSA does, the cards' device nodes and the kernel's card list, and the sound server's sockets
// and client configuration. The PulseAudio plug-in keeps its list of sinks and sources from the
// server's own change notices: reading it costs a lock, so it is part of the snapshot as it is.
class AudioDeviceSnapshot {
public:
    // Where the snapshot looks. The defaults are those of this system and environment; a test
    // points them into a folder of its own.
    struct Places {
        QStringList files;       // by status: configuration files, sockets
        QStringList directories; // by their own status, their entries' names and status
        QStringList contents;    // by what they hold (kernel lists)
        // ALSA's top configuration files. What they load and include is watched as well, found
        // by reading them (with the cards of the kernel's list alsaCards), and read again
        // whenever any of it changes.
        QStringList alsa;
        QString alsaCards;
        static Places ofThisSystem();
    };

    explicit AudioDeviceSnapshot(Places places = Places::ofThisSystem(), bool plugins = true);
    ~AudioDeviceSnapshot();

    // Changes whenever the device listing of mode may have changed. Any thread.
    QByteArray take(QAudio::Mode mode) const;

private:
    struct Alsa;

    Places places;
    bool plugins;
    std::unique_ptr<Alsa> alsa; // what the configuration was last found to read, and its status
};
