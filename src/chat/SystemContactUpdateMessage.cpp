/*
 * Carries only id and time; contactUpdateRow shows one fixed text and reads nothing from the
 * message.
 */
#include "chat/SystemContactUpdateMessage.h"

#include "chat/HistoryRows.h"

SystemContactUpdateMessage::SystemContactUpdateMessage(int id, const QDateTime &time)
    : BaseSystemMessage(ContactUpdate, id, time)
{
}

QWidget *SystemContactUpdateMessage::createWidget()
{
    return HistoryRows::contactUpdateRow(this);
}
