/*
 * A day's divider line, with id 0 and a time that dateDivider formats as the date.
 */
#include "chat/SystemDateDividerMessage.h"

#include "chat/HistoryRows.h"

SystemDateDividerMessage::SystemDateDividerMessage(const QDateTime &time)
    : BaseSystemMessage(DateDivider, 0, time)
{
}

QWidget *SystemDateDividerMessage::createWidget()
{
    return HistoryRows::dateDivider(this);
}
