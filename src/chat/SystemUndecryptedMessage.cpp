/*
 * Builds the undecrypted record with a payload of true, so a new row still offers to ask for keys.
 */
#include "chat/SystemUndecryptedMessage.h"

#include "chat/HistoryRows.h"

SystemUndecryptedMessage::SystemUndecryptedMessage(int id, const QDateTime &time)
    : BaseSystemMessage(Undecrypted, id, time, true)
{
}

QWidget *SystemUndecryptedMessage::createWidget()
{
    return HistoryRows::undecryptedRow(this);
}
