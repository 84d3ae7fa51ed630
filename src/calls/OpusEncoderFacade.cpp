/*
 * Collects PCM in a buffer and encodes it in fixed frames through one codec instance. encode()
 * appends the new piece, then calls encodeNextFrame() until it returns an empty packet, which
 * means either too little PCM or a failed frame. Both the buffer and the codec state run on
 * between calls, so pieces must come in stream order.
 */
#include "OpusEncoderFacade.h"

#include <QLoggingCategory>

#include <opus.h>

namespace {
Q_LOGGING_CATEGORY(lcEncoder, "korvain.calls.audio.encoder", QtInfoMsg)

constexpr int sampleRate = 48000;
constexpr int requestedBitrate = 768000; // above the stereo ceiling: the codec applies its maximum
constexpr int maxPacketBytes = 4096;
} // namespace

void OpusEncoderFacade::EncoderDeleter::operator()(OpusEncoder *state) const
{
    opus_encoder_destroy(state);
}

OpusEncoderFacade::OpusEncoderFacade(QObject *parent)
    : QObject(parent)
{
    qCInfo(lcEncoder) << "OpusEncoderFacade::OpusEncoderFacade(QObject*)";

    int result = OPUS_OK;
    encoder.reset(opus_encoder_create(sampleRate, channels, OPUS_APPLICATION_AUDIO, &result));
    if (result != OPUS_OK || !encoder) {
        encoder.reset();
        const QString text = QString::fromUtf8(opus_strerror(result));
        qCCritical(lcEncoder).noquote() << text;
        emit error(QStringLiteral("Failed to create an Opus encoder: %0").arg(text));
        return;
    }

    // A refused bitrate is reported but the encoder stays in use, at the codec's own default rate.
    result = opus_encoder_ctl(encoder.get(), OPUS_SET_BITRATE(requestedBitrate));
    if (result != OPUS_OK)
        emit error(QStringLiteral("Failed to set Opus bitrate: %0")
                       .arg(QString::fromUtf8(opus_strerror(result))));
}

OpusEncoderFacade::~OpusEncoderFacade() = default;

void OpusEncoderFacade::encode(const QByteArray &data)
{
    if (!encoder) {
        // Nothing could ever be encoded: keep no PCM and tell the owner every time.
        emit error(QStringLiteral("Opus encoder is not available"));
        return;
    }
    pcmBuffer.append(data);
    // With 3840 bytes to a frame, a first piece of 5000 bytes gives one packet and leaves 1160
    // bytes for the next call.
    for (QByteArray packet = encodeNextFrame(); !packet.isEmpty(); packet = encodeNextFrame())
        emit encoded(packet);
}

QByteArray OpusEncoderFacade::encodeNextFrame()
{
    if (pcmBuffer.size() < frameBytes())
        return {};

    const QByteArray frame = pcmBuffer.left(frameBytes());
    // The frame leaves the buffer before it is encoded, so one that fails is dropped and not tried
    // again. Whole frames behind it wait for the next encode().
    pcmBuffer.remove(0, frameBytes());

    QByteArray packet(maxPacketBytes, Qt::Uninitialized);
    const int result =
        opus_encode(encoder.get(), reinterpret_cast<const opus_int16 *>(frame.constData()),
                    frameSize, reinterpret_cast<unsigned char *>(packet.data()), packet.size());
    if (result < 0) {
        emit error(
            QStringLiteral("Opus encode failed: %0").arg(QString::fromUtf8(opus_strerror(result))));
        return {};
    }
    packet.truncate(result);
    return packet;
}
