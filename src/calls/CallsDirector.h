#pragma once

#include <QJsonObject>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <functional>

class AudioInput;

namespace Calls {

class CallsSPD;
class StreamerChannel;

// One-to-one calls: keeps the state of the one call that can exist at a time, turns the server's
// call events into the call window's states and the window's requests into server commands, and
// owns the call peer and its signalling protection (or, with the streamer program switched on,
// asks the program for a session instead). Never calls the connection or the window itself:
// everything goes through its signals and slots.
class CallsDirector : public QObject {
    Q_OBJECT
public:
    // True while any call (one-to-one or group) rings or runs.
    using CallInProgressFun = std::function<bool()>;
    // Makes the call peer: an object with the signals callSDP(QString, QString, QString) and
    // connectionEstablished() and the slots callUser(QString) and
    // handlePeerMessage(QString, QString). The default makes a Calls::WebRTC.
    using PeerFactory = std::function<QObject *(AudioInput *, QJsonObject *, QObject *parent)>;

    CallsDirector(AudioInput *audio, CallInProgressFun callInProgressFun,
                  QObject *parent = nullptr);
    ~CallsDirector() override;

    bool callInProgress() const { return inCall; }

    // Test seams.
    AudioInput *audioInput() const { return audio; }
    QJsonObject iceServers() const { return ice; }
    int rsaKeyUpdates() const { return keyUpdates; }
    bool othersInCall() const { return inProgress && inProgress(); }
    // Takes effect at the next peer made (the next ICE server list or the end of a call).
    void setPeerFactory(PeerFactory factory) { peerFactory = std::move(factory); }
    QObject *peer() const { return webRtc.data(); }
    CallsSPD *signalling() const { return callsSpd.data(); }
    StreamerChannel *streamer() const { return streamerChannel; }
    QString currentInviteId() const { return inviteId; }
    int interlocutor() const { return peerId; }

public slots:
    void createRequestCallInvite(int interlocutorId);
    void answerRequestCall(QJsonObject *json);
    void requestPerformCall(QJsonObject *json);
    void performCall(QJsonObject *json);
    void createRequestCallAccept();
    void createRequestCallReject();
    void hendleCallReject(QJsonObject *json);
    void processUpdateRSAKey();
    void setIceServers(QJsonObject iceServers);
    // The server connection is gone: no "call_reject" can come, so the call ends here.
    void connectionLost();

signals:
    void sendCallSDP(QString inviteId, QString data, QString type, QString key);
    void handleCallSDP(QJsonObject *json);
    void callAccept(QString inviteId, QString streamerSession);
    void callReject(QString inviteId);
    void requestCallInvite(int interlocutorId, QString streamerSession);
    void incomingCall(int interlocutorId, bool isUsedStreamer);
    void outcomingCall(int interlocutorId, bool isUsedStreamer);
    // A call asked for while the client is not logged in on a connection: none was started.
    void callNotStarted(int interlocutorId);
    void connectionEstablished();
    void callEnd();
    void microphoneDetectionError();
    void initConnection();
    void callBusy();
    void streamerNotDetected();
    void faileContactStreamer();
    void streamerReadyToOutcomming();
    void streamerReadyToIncomming();

private slots:
    void streamerReady(QString streamerSession);

private:
    void checkStreamerInfo();
    void initStreamer();
    void reset();
    // Leaves the call without a word to the server, as "call_reject" does.
    void endCall();
    void onBusy();
    void onKeyExchangeFailed(const QString &id);
    void forwardCallSdp(QJsonObject *json);
    // An accept or reject is about this call: between us and the interlocutor, for our invite.
    bool concernsThisCall(const QJsonObject &json) const;

    QSharedPointer<QObject> webRtc;
    QSharedPointer<CallsSPD> callsSpd;
    StreamerChannel *streamerChannel;
    AudioInput *audio;
    CallInProgressFun inProgress;
    PeerFactory peerFactory;

    QString inviteId;
    int peerId = 0;
    bool inCall = false;
    bool outgoing = false;
    bool awaitingAccept = false;
    bool accepted = false;
    // The user hung up before the server named the call; the hang-up leaves with the id.
    bool hangUpPending = false;
    bool usedStreamer = false;
    QString streamerDirPath;
    QString streamerSession;
    bool streamerOutgoing = false;
    int pendingInterlocutorId = 0;

    QJsonObject ice;
    // A list that came during a call: the running peer keeps the old one until the call ends.
    QJsonObject pendingIce;
    bool resetPending = false;
    int keyUpdates = 0;
};

} // namespace Calls
