#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include <functional>

class AudioInput;
class WSClient;

namespace Calls {

class CallsSPD;
class ChatCallKeyStorage;

// One participant's link to one other participant (the companion) of a group call: a call peer
// and its signalling protector, whose items travel through the server as
// "chatCall.SendPayloadToUser". Made and disposed of (deleteLater) by the group call director.
class ChatCallConnection : public QObject {
    Q_OBJECT
public:
    // Makes the audio peer of a link. The peer has the signals callSDP(QString, QString, QString)
    // and stateChanged(int) and the slots callUser(QString) and handlePeerMessage(QString,
    // QString); by default it is a Calls::WebRTC. Tests put a peer without media in its place.
    using PeerFactory = std::function<QObject *(AudioInput *, QJsonObject *, QObject *parent)>;
    static void setPeerFactory(PeerFactory factory);

    // iceServers belongs to the director and outlives the link.
    ChatCallConnection(WSClient *client, AudioInput *audio,
                       QSharedPointer<ChatCallKeyStorage> keyStorage, int chatId, int companionId,
                       QJsonObject *iceServers, bool initiator);
    ~ChatCallConnection() override;

    int companion() const { return companionId; }
    bool isInitiator() const { return initiator; }
    QObject *peerObject() const { return peer.data(); }
    CallsSPD *protector() const { return spd.data(); }

    // Every group link uses this invite id; the protector sends nothing without one.
    static QString groupInviteId();
    // The text shown for a peer connection state; empty for states without one.
    static QString peerStateText(int state);

    // This link asks its companion for the key of the running call from now on: the one asked
    // before has left without answering.
    void askForCallKey();
    // The companion has asked us for the key of the running call, which we wait for ourselves.
    bool owesCallKey() const;

public slots:
    void sendData(const QString &inviteId, const QString &data, const QString &type,
                  const QString &key);
    void handlePayload(const QString &kind, const QString &payload);
    void setConnectionState(const QString &state);

signals:
    void stateChanged(QString state);
    // No call key could be agreed with the companion; the director ends the call.
    void keyExchangeFailed();

private slots:
    void beginKeyExchange();
    void onPeerState(int state);

private:
    void sendPublicKey();
    // A step of the key exchange or of the signalling: shown unless the pair talks already, when
    // late items (candidates above all) must not hide that it does.
    void showProgress(const QString &text);

    QPointer<WSClient> client;
    int chatId;
    int companionId;
    QSharedPointer<CallsSPD> spd;
    int ownId;
    QSharedPointer<QObject> peer;
    bool initiator;
    bool started = false;   // the deferred start step has run
    bool connected = false; // the peer's connection is up; only its next state replaces the text
};

} // namespace Calls
