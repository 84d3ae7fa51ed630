#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class AudioInput;
class AudioOutput;
class OpusDecoderFacade;
class OpusEncoderFacade;
class PionFacade;

namespace Calls {

// One audio peer of a call: the library connection, the Opus codec pair, the shared microphone
// and a playback of its own. Local descriptions and candidates go out as peer messages through
// callSDP; the remote side's come in through handlePeerMessage. Local candidates wait until the
// remote description is applied, then go out in the order the library made them.
// The playback opens its device once the call begins (an offer asked for, or the first message
// of the remote side): a peer kept ready for the next call holds no audio stream.
class WebRTC : public QObject {
    Q_OBJECT
public:
    WebRTC(AudioInput *input, QJsonObject *iceServers, QObject *parent = nullptr);
    ~WebRTC() override;

    PionFacade *bridge() const { return pion.get(); }
    OpusDecoderFacade *decoder() const { return opusDecoder; }
    OpusEncoderFacade *encoder() const { return opusEncoder; }
    AudioOutput *output() const { return audioOutput; }

public slots:
    void callUser(QString inviteId);
    void handlePeerMessage(QString inviteId, QString data);

signals:
    void callSDP(QString inviteId, QString data, QString type);
    void connectionEstablished();
    void stateChanged(int state);

private:
    void onLocalDescription(const QString &text);
    void onLocalCandidate(const QString &text);
    void onState(int state);
    void flushCandidates();
    void createOutput();
    void rebuildOutput();
    void begin();

    std::shared_ptr<PionFacade> pion;
    OpusDecoderFacade *opusDecoder = nullptr;
    OpusEncoderFacade *opusEncoder = nullptr;
    AudioOutput *audioOutput = nullptr;
    QPointer<AudioInput> input;
    QString inviteId;
    QStringList pendingCandidates;
    bool remoteDescriptionApplied = false;
    bool begun = false;
    QMetaObject::Connection captureConnection;
};

} // namespace Calls
