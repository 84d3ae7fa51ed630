#include "chat/SystemChatUpdateMessage.h"

#include <QLabel>

SystemChatUpdateMessage::SystemChatUpdateMessage(int id, const QDateTime &time)
    : BaseSystemMessage(ChatUpdate, id, time)
{
}

QWidget *SystemChatUpdateMessage::createWidget()
{
    return plainLabel(QString());
}
