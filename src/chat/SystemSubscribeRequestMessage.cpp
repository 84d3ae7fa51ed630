/*
 * Builds the record of a subscription request. Direction and pending flag travel together in the
 * payload, and a new request starts out pending until that payload is replaced.
 */
#include "chat/SystemSubscribeRequestMessage.h"

#include "chat/HistoryRows.h"

SystemSubscribeRequestMessage::SystemSubscribeRequestMessage(int id, const QDateTime &time,
                                                             bool outgoing)
    : BaseSystemMessage(SubscribeRequest, id, time,
                        QVariant::fromValue(SubscribeRequestInfo{outgoing, true}))
{
}

QWidget *SystemSubscribeRequestMessage::createWidget()
{
    return HistoryRows::subscribeRequestRow(this);
}
