/*
 * Builds a record for an unrecognised type, passing the type text as payload so HistoryRows can
 * still make a row.
 */
#include "chat/UnknownMessage.h"

#include "chat/HistoryRows.h"

UnknownMessage::UnknownMessage(int id, const QDateTime &time, const QString &typeText)
    : BaseMessage(Unknown, id, time, typeText)
{
}

QWidget *UnknownMessage::createWidget()
{
    return HistoryRows::unknownRow(this);
}
