#include "chat/SystemUndecryptedMessage.h"

#include <QLabel>

SystemUndecryptedMessage::SystemUndecryptedMessage(int id, const QDateTime &time)
    : BaseSystemMessage(Undecrypted, id, time, true)
{
}

QWidget *SystemUndecryptedMessage::createWidget()
{
    return plainLabel(QString());
}
