#include "chat/SystemSubscribeRequestMessage.h"

#include <QLabel>

SystemSubscribeRequestMessage::SystemSubscribeRequestMessage(int id, const QDateTime &time,
                                                             bool outgoing)
    : BaseSystemMessage(SubscribeRequest, id, time,
                        QVariant::fromValue(SubscribeRequestInfo{outgoing, true}))
{
}

QWidget *SystemSubscribeRequestMessage::createWidget()
{
    return plainLabel(QString());
}
