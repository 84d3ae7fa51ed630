#include "chat/SystemCallMessage.h"

#include <QLabel>

SystemCallMessage::SystemCallMessage(int callKind, int id, const QDateTime &time, bool outgoing)
    : BaseSystemMessage(Call, id, time, outgoing)
    , callKind(callKind)
{
}

QWidget *SystemCallMessage::createWidget()
{
    return plainLabel(QString());
}
