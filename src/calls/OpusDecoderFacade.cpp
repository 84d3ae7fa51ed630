/*
 * Turns Opus packets into PCM through one codec instance that the constructor tries to create.
 * Each decode() call ends in one signal, either the PCM or an error text. The codec carries its
 * state from one call to the next, so packets must arrive in stream order, with an empty one in
 * the place of each loss.
 */
#include "OpusDecoderFacade.h"

#include <QLoggingCategory>

#include <opus.h>

namespace {
Q_LOGGING_CATEGORY(lcDecoder, "korvain.calls.audio.decoder", QtInfoMsg)

constexpr int sampleRate = 48000;
} // namespace

void OpusDecoderFacade::DecoderDeleter::operator()(OpusDecoder *state) const
{
    opus_decoder_destroy(state);
}

OpusDecoderFacade::OpusDecoderFacade(QObject *parent)
    : QObject(parent)
{
    qCInfo(lcDecoder) << "OpusDecoderFacade::OpusDecoderFacade(QObject*)";

    int result = OPUS_OK;
    decoder.reset(opus_decoder_create(sampleRate, channels, &result));
    if (result != OPUS_OK || !decoder) {
        decoder.reset();
        const QString text = QString::fromUtf8(opus_strerror(result));
        qCCritical(lcDecoder).noquote() << text;
        emit error(QStringLiteral("Failed to create Opus decoder: %0").arg(text));
    }
}

OpusDecoderFacade::~OpusDecoderFacade()
{
    qCInfo(lcDecoder) << "virtual OpusDecoderFacade::~OpusDecoderFacade()";
}

void OpusDecoderFacade::decode(const QByteArray &data)
{
    if (!decoder) {
        emit error(QStringLiteral("Opus decoder is not available"));
        return;
    }

    // Room for 2 * 960 samples of 2 bytes, 3840 bytes in all. A packet that decodes to more makes
    // the codec return an error.
    QByteArray pcm(channels * frameSize * 2, '\0');
    // No data at all asks the codec to conceal one lost frame.
    const auto *packet =
        data.isEmpty() ? nullptr : reinterpret_cast<const unsigned char *>(data.constData());
    const int samples = opus_decode(decoder.get(), packet, data.size(),
                                    reinterpret_cast<opus_int16 *>(pcm.data()), frameSize, 0);
    if (samples < 0) {
        const char *text = opus_strerror(samples);
        qCCritical(lcDecoder) << "Decode error:" << text;
        emit error(QStringLiteral("Opus decoder failed: %0").arg(QString::fromUtf8(text)));
        return;
    }
    // The codec counts samples per channel: a 10 ms packet gives 480, so 480 * 2 * 2 = 1920 bytes
    // are kept.
    pcm.truncate(samples * channels * 2);
    emit decoded(pcm);
}
