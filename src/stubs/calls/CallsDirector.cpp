/*
 * Stores the ICE servers and counts key renewals; the other slots have empty bodies and emit
 * nothing, so a call requested here gets no answer.
 */
#include "calls/CallsDirector.h"

namespace Calls {

CallsDirector::CallsDirector(AudioInput *audio, CallInProgressFun callInProgressFun,
                             QObject *parent)
    : QObject(parent)
    , audio(audio)
    , inProgress(std::move(callInProgressFun))
{
}

void CallsDirector::createRequestCallInvite(int) {}

void CallsDirector::answerRequestCall(QJsonObject *) {}

void CallsDirector::requestPerformCall(QJsonObject *) {}

void CallsDirector::performCall(QJsonObject *) {}

void CallsDirector::hendleCallReject(QJsonObject *) {}

void CallsDirector::createRequestCallAccept() {}

void CallsDirector::createRequestCallReject() {}

void CallsDirector::processUpdateRSAKey()
{
    // The count is the only trace; no key is made or sent here.
    ++keyUpdates;
}

void CallsDirector::setIceServers(QJsonObject iceServers)
{
    ice = iceServers;
}

} // namespace Calls
