#include "chat/SystemContactUpdateMessage.h"

#include <QLabel>

SystemContactUpdateMessage::SystemContactUpdateMessage(int id, const QDateTime &time)
    : BaseSystemMessage(ContactUpdate, id, time)
{
}

QWidget *SystemContactUpdateMessage::createWidget()
{
    return plainLabel(QString());
}
