#pragma once

#include "calls/CallsDirector.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

class AudioInput;
class WSClient;

namespace Calls {

// Identifies one peer connection of a group call.
using ConnectionId = int;

// Group calls. Stand-in: it keeps the ICE servers and the one call it is asked to ring, and never
// connects anyone.
class ChatCallsDirector : public QObject {
    Q_OBJECT
public:
    ChatCallsDirector(WSClient *client, CallsDirector::CallInProgressFun callInProgressFun,
                      AudioInput *audio);

    bool callInProgress() const { return ringing != 0; }

    // Test seams.
    AudioInput *audioInput() const { return audio; }
    QJsonObject iceServers() const { return ice; }
    bool othersInCall() const { return inProgress && inProgress(); }

public slots:
    void requestCall(int chatId);
    void handleIncomingCall(QJsonObject *json);
    void handleNewCompanion(QJsonObject *json);
    void handlePayload(QJsonObject *json);
    void call(QJsonObject *json);
    void handleCompanionList(QJsonObject *json);
    void accept();
    void hangUp();

signals:
    void incomingCall(Calls::ConnectionId id, bool video);
    void outcomingCall(Calls::ConnectionId id, bool video);
    void accepted();
    void callEnd();
    void connectionStateChanged(int userId, QString state);

private:
    void onIceServers(const QJsonObject &iceServers);

    WSClient *client;
    CallsDirector::CallInProgressFun inProgress;
    AudioInput *audio;
    QJsonObject ice;
    int ringing = 0; // the chat of the call asked for, 0 for none
};

} // namespace Calls
