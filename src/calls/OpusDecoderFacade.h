#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

struct OpusDecoder;

// Decodes one received Opus packet at a time into call PCM (48000 Hz, stereo, s16le,
// interleaved); an empty packet stands for a lost one and yields concealment audio.
class OpusDecoderFacade : public QObject {
    Q_OBJECT
public:
    explicit OpusDecoderFacade(QObject *parent = nullptr);
    ~OpusDecoderFacade() override;

public slots:
    void decode(const QByteArray &data);

signals:
    void decoded(const QByteArray &chunk);
    void error(const QString &error);

private:
    struct DecoderDeleter {
        void operator()(OpusDecoder *state) const;
    };

    std::unique_ptr<OpusDecoder, DecoderDeleter> decoder; // null when the codec could not be made
    int channels = 2;
    int frameSize = 960; // the most samples per channel one packet may decode to
};
