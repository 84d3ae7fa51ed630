#include "chat/SystemDateDividerMessage.h"

#include <QLabel>

SystemDateDividerMessage::SystemDateDividerMessage(const QDateTime &time)
    : BaseSystemMessage(DateDivider, 0, time)
{
}

QWidget *SystemDateDividerMessage::createWidget()
{
    return plainLabel(time.date().toString(Qt::ISODate));
}
