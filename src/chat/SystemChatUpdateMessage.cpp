/*
 * Carries only the record's id and time, as the row's text is the same for every change.
 */
#include "chat/SystemChatUpdateMessage.h"

#include "chat/HistoryRows.h"

SystemChatUpdateMessage::SystemChatUpdateMessage(int id, const QDateTime &time)
    : BaseSystemMessage(ChatUpdate, id, time)
{
}

QWidget *SystemChatUpdateMessage::createWidget()
{
    return HistoryRows::chatUpdateRow(this);
}
