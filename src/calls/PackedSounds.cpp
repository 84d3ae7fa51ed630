/*
 * Loads a sound from the program's resources and turns it into 16-bit PCM held in memory.
 * decoded() looks the URL up in a cache shared by the whole process and on a miss reads the
 * resource and passes its bytes to decode(), which picks the WAVE or the MPEG path by signature.
 * Both paths report failure by returning a sound with empty PCM, and decoded() turns that into a
 * null pointer.
 */
#include "calls/PackedSounds.h"

#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QtEndian>

#include <mpg123.h>

#include <mutex>

Q_LOGGING_CATEGORY(lcPackedSounds, "korvain.calls.sounds", QtInfoMsg)

namespace Calls {

namespace {

QAudioFormat pcmFormat(int rate, int channels)
{
    QAudioFormat format;
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleSize(16);
    format.setSampleType(QAudioFormat::SignedInt);
    format.setByteOrder(QAudioFormat::LittleEndian);
    return format;
}

// PCM WAVE, 8-bit (unsigned) or 16-bit samples.
DecodedSound decodeWave(const QByteArray &file)
{
    DecodedSound sound;
    int channels = 0, rate = 0, bits = 0;
    // Chunks start after the 12 bytes of "RIFF", the file size and "WAVE", whose presence decode()
    // has checked.
    int at = 12;
    while (at + 8 <= file.size()) {
        const QByteArray id = file.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(file.constData() + at + 4);
        const int body = at + 8;
        // A chunk that claims more bytes than the file has left ends the walk, so a truncated data
        // chunk gives empty PCM, not a shortened sound.
        if (size > quint32(file.size() - body))
            break;
        // The fields read below end at byte 16 of the chunk. A shorter one is skipped like an
        // unknown chunk, which leaves channels at 0 and gets the data chunk refused.
        if (id == "fmt " && size >= 16) {
            const char *fmt = file.constData() + body;
            if (qFromLittleEndian<quint16>(fmt) != 1) // integer PCM only
                return sound;
            channels = qFromLittleEndian<quint16>(fmt + 2);
            rate = int(qFromLittleEndian<quint32>(fmt + 4));
            bits = qFromLittleEndian<quint16>(fmt + 14);
        } else if (id == "data") {
            // Also catches a data chunk that comes before any format chunk, since the three values
            // are still 0 then.
            if (channels < 1 || channels > 2 || rate <= 0 || (bits != 8 && bits != 16))
                return sound;
            const QByteArray data = file.mid(body, int(size));
            const int frame = channels * bits / 8;
            // Dividing first drops an incomplete last frame: 10 bytes of 16-bit stereo hold 2
            // whole frames of 4 bytes, so 4 samples.
            const int samples = data.size() / frame * channels;
            sound.format = pcmFormat(rate, channels);
            sound.pcm.resize(samples * 2);
            auto *out = reinterpret_cast<qint16 *>(sound.pcm.data());
            // 8-bit samples have their silence at 128: 128 becomes 0, 0 becomes -32768 and 255
            // becomes 32512.
            for (int i = 0; i < samples; ++i)
                out[i] = bits == 8 ? qint16((int(quint8(data.at(i))) - 128) * 256)
                                   : qFromLittleEndian<qint16>(data.constData() + 2 * i);
            return sound;
        }
        at = body + size + (size & 1); // chunks are padded to an even length
    }
    return sound;
}

DecodedSound decodeMpeg(const QByteArray &file)
{
    DecodedSound sound;
    static std::once_flag initialised;
    // decode() can be called directly, without the lock decoded() holds, so the library's
    // initialisation needs its own guard against two threads.
    std::call_once(initialised, [] { mpg123_init(); });
    int status = MPG123_OK;
    std::unique_ptr<mpg123_handle, void (*)(mpg123_handle *)> handle(mpg123_new(nullptr, &status),
                                                                     mpg123_delete);
    if (!handle)
        return sound;
    mpg123_handle *decoder = handle.get();
    // 16-bit little-endian samples at the stream's own rate and channels.
    mpg123_format_none(decoder);
    // Rate 0 stands for every rate, so the library has no cause to resample.
    mpg123_format2(decoder, 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_ENDIAN, 0);
    if (mpg123_open_feed(decoder) != MPG123_OK ||
        mpg123_feed(decoder, reinterpret_cast<const unsigned char *>(file.constData()),
                    size_t(file.size())) != MPG123_OK)
        return sound;

    QByteArray pcm;
    long rate = 0;
    int channels = 0, encoding = 0;
    char chunk[16384];
    for (;;) {
        size_t done = 0;
        status = mpg123_read(decoder, chunk, sizeof chunk, &done);
        if (status == MPG123_NEW_FORMAT) {
            // One format for the whole sound: a stream that changes it is not one of ours.
            long newRate = 0;
            int newChannels = 0;
            mpg123_getformat(decoder, &newRate, &newChannels, &encoding);
            // The first format is accepted because rate is still 0. A later report of the same
            // format passes too.
            if ((rate && (newRate != rate || newChannels != channels)) ||
                encoding != MPG123_ENC_SIGNED_16)
                return sound;
            rate = newRate;
            channels = newChannels;
        }
        // Appended before the status is looked at, because the read that reports the end may still
        // deliver samples.
        pcm.append(chunk, int(done));
        // The whole file was fed at once, so a request for more input means the end of the sound.
        if (status == MPG123_NEED_MORE || status == MPG123_DONE)
            break;
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT)
            return sound;
    }
    if (!rate || pcm.isEmpty())
        return sound;
    sound.format = pcmFormat(int(rate), channels);
    sound.pcm = pcm;
    return sound;
}

} // namespace

DecodedSound PackedSounds::decode(const QByteArray &file)
{
    // The length check makes sure the chunk walk in decodeWave() starts inside the file or at its
    // end.
    if (file.size() >= 12 && file.startsWith("RIFF") && file.mid(8, 4) == "WAVE")
        return decodeWave(file);
    // An ID3 tag, or the first frame's sync bits.
    if (file.startsWith("ID3") ||
        (file.size() >= 2 && quint8(file.at(0)) == 0xFF && (quint8(file.at(1)) & 0xE0) == 0xE0))
        return decodeMpeg(file);
    return DecodedSound();
}

std::shared_ptr<const DecodedSound> PackedSounds::decoded(const QUrl &source)
{
    static QMutex lock;
    static QHash<QUrl, std::shared_ptr<const DecodedSound>> known;
    // Held while decoding as well, so threads that ask for the same new sound decode it once. The
    // price is that a request for any other sound waits too.
    QMutexLocker locker(&lock);
    const auto found = known.constFind(source);
    if (found != known.cend())
        return *found;

    std::shared_ptr<const DecodedSound> sound;
    // "qrc:/mp3/a.mp3" has the path "/mp3/a.mp3", which becomes the resource name ":/mp3/a.mp3".
    QFile file(QLatin1Char(':') + source.path());
    if (source.scheme() == QLatin1String("qrc") && file.open(QIODevice::ReadOnly)) {
        auto decoded = std::make_shared<DecodedSound>(decode(file.readAll()));
        if (!decoded->pcm.isEmpty())
            sound = std::move(decoded);
    }
    if (!sound)
        qCWarning(lcPackedSounds) << "sound cannot be decoded:" << source.toString();
    // A null result is stored as well, so a sound that failed is neither tried nor logged again.
    // Entries are not removed, so the PCM stays in memory until the process ends.
    known.insert(source, sound);
    return sound;
}

} // namespace Calls
