#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

struct OpusEncoder;

// Cuts call PCM (48000 Hz, stereo, s16le, interleaved) into 20 ms frames and emits one Opus
// packet per frame. Pieces may be of any size; a partial frame waits for the next piece.
class OpusEncoderFacade : public QObject {
    Q_OBJECT
public:
    explicit OpusEncoderFacade(QObject *parent = nullptr);
    ~OpusEncoderFacade() override;

public slots:
    void encode(const QByteArray &data);

signals:
    void encoded(const QByteArray &chunk);
    void error(const QString &error);

private:
    QByteArray encodeNextFrame();
    int frameBytes() const { return channels * frameSize * 2; }

    struct EncoderDeleter {
        void operator()(OpusEncoder *state) const;
    };

    std::unique_ptr<OpusEncoder, EncoderDeleter> encoder; // null when the codec could not be made
    int channels = 2;
    int frameSize = 960; // samples per channel in 20 ms at 48000 Hz
    QByteArray pcmBuffer;
};
