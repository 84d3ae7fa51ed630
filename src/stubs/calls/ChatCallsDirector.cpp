/*
 * Keeps one requested group call and the latest ICE servers. requestCall() marks the chat as
 * ringing and passes its id to the client, and hangUp() clears the mark and announces the end. The
 * other public slots do nothing.
 */
#include "calls/ChatCallsDirector.h"

#include "core/web/WSClient.h"

namespace Calls {

ChatCallsDirector::ChatCallsDirector(WSClient *client,
                                     CallsDirector::CallInProgressFun callInProgressFun,
                                     AudioInput *audio)
    : QObject(nullptr)
    , client(client)
    , inProgress(std::move(callInProgressFun))
    , audio(audio)
{
    connect(client, &WSClient::setIceServers, this, &ChatCallsDirector::onIceServers);
}

void ChatCallsDirector::requestCall(int chatId)
{
    ringing = chatId;
    client->initChatCallInvite(chatId);
}

void ChatCallsDirector::handleIncomingCall(QJsonObject *) {}

void ChatCallsDirector::handleNewCompanion(QJsonObject *) {}

void ChatCallsDirector::handlePayload(QJsonObject *) {}

void ChatCallsDirector::call(QJsonObject *) {}

void ChatCallsDirector::handleCompanionList(QJsonObject *) {}

void ChatCallsDirector::accept() {}

void ChatCallsDirector::hangUp()
{
    if (ringing == 0)
        return;
    // Cleared before the signal, so a directly connected slot already sees callInProgress() as
    // false; a second hangUp() stays silent.
    ringing = 0;
    emit callEnd();
}

void ChatCallsDirector::onIceServers(const QJsonObject &iceServers)
{
    ice = iceServers;
}

} // namespace Calls
