#include "chat/SystemContactDeleteMessage.h"

#include <QLabel>

SystemContactDeleteMessage::SystemContactDeleteMessage(int id, const QDateTime &time, bool outgoing)
    : BaseSystemMessage(ContactDelete, id, time, outgoing)
{
}

QWidget *SystemContactDeleteMessage::createWidget()
{
    return plainLabel(QString());
}
