/*
 * Declares the slots and signals through which one-to-one calls are wired, with just enough state
 * to show what reached them. Two slots change that state, setIceServers() and
 * processUpdateRSAKey(), and the inline accessors read it back.
 */
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

class AudioInput;

namespace Calls {

// One-to-one calls. Stand-in: it keeps the ICE servers and the key renewals it is asked for and
// never rings or calls.
class CallsDirector : public QObject {
    Q_OBJECT
public:
    // True while any call rings or runs.
    using CallInProgressFun = std::function<bool()>;

    // The audio source is stored and handed back, never deleted here, so its owner must keep it
    // alive for whoever calls audioInput().
    CallsDirector(AudioInput *audio, CallInProgressFun callInProgressFun,
                  QObject *parent = nullptr);

    // Constant, so even a call just requested does not count as one in progress.
    bool callInProgress() const { return false; }

    // Test seams.
    AudioInput *audioInput() const { return audio; }
    QJsonObject iceServers() const { return ice; }
    int rsaKeyUpdates() const { return keyUpdates; }
    // An empty callback counts as no other call; calling it untested would throw
    // std::bad_function_call.
    bool othersInCall() const { return inProgress && inProgress(); }

public slots:
    void createRequestCallInvite(int interlocutorId);
    void answerRequestCall(QJsonObject *json);
    void requestPerformCall(QJsonObject *json);
    void performCall(QJsonObject *json);
    void hendleCallReject(QJsonObject *json);
    void createRequestCallAccept();
    void createRequestCallReject();
    void processUpdateRSAKey();
    void setIceServers(QJsonObject iceServers);

signals:
    void sendCallSDP(QString inviteId, QString data, QString type, QString key);
    void handleCallSDP(QJsonObject *json);
    void callAccept(QString inviteId, QString streamerSession);
    void callReject(QString inviteId);
    void requestCallInvite(int interlocutorId, QString streamerSession);
    void incomingCall(int id, bool video);
    void outcomingCall(int id, bool video);
    void connectionEstablished();
    void callEnd();
    void microphoneDetectionError();
    void initConnection();
    void callBusy();
    void streamerNotDetected();
    void faileContactStreamer();
    void streamerReadyToOutcomming();
    void streamerReadyToIncomming();

private:
    AudioInput *audio;
    CallInProgressFun inProgress;
    // Each call of setIceServers() replaces the whole object; nothing is merged.
    QJsonObject ice;
    int keyUpdates = 0;
};

} // namespace Calls
