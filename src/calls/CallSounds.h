#pragma once

#include <QMediaPlaylist>
#include <QUrl>

namespace Calls {

// The packed call sounds (":/mp3/<name>") as the call windows' media player takes them. The
// player is given a copy on disk: Qt's GStreamer back end streams "qrc:" media through one
// source it reuses, and a sound given to the player while the one before still loads, or after
// that one was stopped, fails with "Internal data stream error".
class CallSounds {
public:
    // The copy in this process's temporary folder, made at first use; the resource itself when
    // no copy can be written.
    static QUrl url(const QString &name);
    // A playlist holding that one sound.
    static QMediaPlaylist *playlist(const QString &name, QMediaPlaylist::PlaybackMode mode,
                                    QObject *parent);
};

} // namespace Calls
