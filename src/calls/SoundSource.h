#pragma once

#include <QByteArray>
#include <QIODevice>

namespace Calls {

// A decoded sound as an audio output pulls it: over and over from its start, or once and then
// `tail` bytes of silence before its end, so that an output closed when it has run dry has played
// every sample of the sound itself.
class SoundSource : public QIODevice {
public:
    SoundSource(const QByteArray &pcm, bool loop, qint64 tail, QObject *parent = nullptr);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool atEnd() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    const QByteArray pcm;
    const bool loop;
    const qint64 tail;
    qint64 position = 0; // bytes served, the tail's included
};

} // namespace Calls
