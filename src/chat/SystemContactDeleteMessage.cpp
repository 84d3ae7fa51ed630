/*
 * Passes the direction to the base as payload, from which contactDeleteRow chooses between its two
 * texts.
 */
#include "chat/SystemContactDeleteMessage.h"

#include "chat/HistoryRows.h"

SystemContactDeleteMessage::SystemContactDeleteMessage(int id, const QDateTime &time, bool outgoing)
    : BaseSystemMessage(ContactDelete, id, time, outgoing)
{
}

QWidget *SystemContactDeleteMessage::createWidget()
{
    return HistoryRows::contactDeleteRow(this);
}
