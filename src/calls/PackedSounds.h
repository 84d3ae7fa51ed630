#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QUrl>

#include <memory>

namespace Calls {

// A sound as an audio output takes it: signed 16-bit little-endian PCM.
struct DecodedSound {
    QAudioFormat format;
    QByteArray pcm;
};

// The sounds packed with the program (":/mp3/…", MP3 or WAV), decoded without a media framework:
// a media player would set up video outputs and probe their devices for a second or more, on
// the thread that made it, for an audio file of a few kilobytes.
class PackedSounds {
public:
    // The sound at a "qrc:" URL, decoded at its first use in the process and kept; any thread.
    // Null when it is not packed or cannot be decoded.
    static std::shared_ptr<const DecodedSound> decoded(const QUrl &source);
    // A file's bytes decoded, the format told by its signature (RIFF WAVE or MPEG audio). Empty
    // PCM when the file is neither or is broken.
    static DecodedSound decode(const QByteArray &file);
};

} // namespace Calls
