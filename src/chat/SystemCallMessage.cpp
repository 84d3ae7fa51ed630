/*
 * Keeps a call's kind beside the direction in the payload; callRow picks the text from both.
 */
#include "chat/SystemCallMessage.h"

#include "chat/HistoryRows.h"

SystemCallMessage::SystemCallMessage(int callKind, int id, const QDateTime &time, bool outgoing)
    : BaseSystemMessage(Call, id, time, outgoing)
    , callKind(callKind)
{
}

QWidget *SystemCallMessage::createWidget()
{
    return HistoryRows::callRow(this);
}
