/*
 * A placeholder row with id 0 and a null time, shown as an animation.
 */
#include "chat/SystemLoadingMessage.h"

#include "chat/HistoryRows.h"

SystemLoadingMessage::SystemLoadingMessage()
    : BaseSystemMessage(Loading, 0, QDateTime())
{
}

QWidget *SystemLoadingMessage::createWidget()
{
    return HistoryRows::loadingRow(this);
}
