#include "chat/UnknownMessage.h"

#include <QLabel>

UnknownMessage::UnknownMessage(int id, const QDateTime &time, const QString &typeText)
    : BaseMessage(Unknown, id, time, typeText)
{
}

QWidget *UnknownMessage::createWidget()
{
    // The type text comes from the server and is never shown.
    return plainLabel(QString());
}
