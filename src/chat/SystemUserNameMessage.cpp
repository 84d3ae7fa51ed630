/*
 * Builds the sender header's record. Each one passes id 0 to the base, so the member is told by
 * the payload.
 */
#include "chat/SystemUserNameMessage.h"

#include "chat/HistoryRows.h"

SystemUserNameMessage::SystemUserNameMessage(const QDateTime &time, const UserInfo &info)
    : BaseSystemMessage(UserName, 0, time, QVariant::fromValue(info))
{
}

QWidget *SystemUserNameMessage::createWidget()
{
    return HistoryRows::senderHeader(this);
}
