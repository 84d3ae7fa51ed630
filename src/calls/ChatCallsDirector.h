#pragma once

#include "calls/CallsDirector.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QTimer>

class AudioInput;
class WSClient;

namespace Calls {

class ChatCallConnection;
class ChatCallKeyStorage;

// Identifies one peer connection of a group call.
using ConnectionId = int;

// The audio call of a group chat: starts a call or joins the one under way, rings and answers,
// keeps one link to every other participant (a full mesh) and routes the signalling items the
// server relays to the right link. One group call at a time.
class ChatCallsDirector : public QObject {
    Q_OBJECT
public:
    enum CallState { NoCall = 0, Ringing = 1, InCall = 2, Ended = 3 };

    ChatCallsDirector(WSClient *client, CallsDirector::CallInProgressFun callInProgressFun,
                      AudioInput *audio);
    ~ChatCallsDirector() override;

    bool callInProgress() const;
    void addCompanion(int userId, Calls::ChatCallConnection *connection);

    // Test seams.
    AudioInput *audioInput() const;
    QJsonObject iceServers() const { return ice; }
    bool othersInCall() const { return inProgress && inProgress(); }
    int state() const { return callState; }
    int chatId() const { return currentChatId; }
    // The live links by companion id.
    QMap<int, ChatCallConnection *> links() const;
    // How long a call state asked for may take.
    void setStateTimeout(int milliseconds) { stateTimer.setInterval(milliseconds); }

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
    void incomingCall(Calls::ConnectionId interlocutorId, bool isUsedStreamer);
    void outcomingCall(Calls::ConnectionId interlocutorId, bool isUsedStreamer);
    void accepted();
    void callEnd();
    void connectionStateChanged(int userId, QString state);

private:
    void onIceServers(const QJsonObject &iceServers);
    void onCompanionHangedUp(QJsonObject *json);
    void askAnotherForTheKey();
    void onCallFinished(QJsonObject *json);
    void onConnected();
    ChatCallConnection *makeLink(int userId, bool initiator);
    bool isMemberOfCurrentChat(int userId) const;

    WSClient *client;
    int currentChatId = 0;
    QMap<int, QPointer<ChatCallConnection>> connections;
    // Companions linked by our own pass: those we offer to once the call key is here. The
    // others answered after us and offer to us themselves.
    QSet<int> passLinks;
    QPointer<AudioInput> audio;
    int callState = NoCall;
    QSet<int> companions;
    // Who rang the call, or started the one we join: a participant who holds the call key or
    // makes it, never waits for it from someone else.
    int callHolder = 0;
    QJsonObject ice;
    // Chats whose call state the user asked for, in the order asked: the server answers them in
    // turn, and only the answer for the chat asked last starts a call, once.
    QList<int> statesAsked;
    // Ends the wait for a state that never comes: a call the user asked for long ago and gave up
    // on must not ring the chat when a late answer arrives.
    QTimer stateTimer;
    // The participants of the call in progress were asked for and are not here yet.
    bool pairsAsked = false;
    QSharedPointer<ChatCallKeyStorage> keyStorage;
    CallsDirector::CallInProgressFun inProgress;
};

} // namespace Calls
