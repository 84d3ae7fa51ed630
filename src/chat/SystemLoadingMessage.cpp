#include "chat/SystemLoadingMessage.h"

#include <QLabel>

SystemLoadingMessage::SystemLoadingMessage()
    : BaseSystemMessage(Loading, 0, QDateTime())
{
}

QWidget *SystemLoadingMessage::createWidget()
{
    return plainLabel(QString());
}
