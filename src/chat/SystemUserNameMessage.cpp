#include "chat/SystemUserNameMessage.h"

#include <QLabel>

SystemUserNameMessage::SystemUserNameMessage(const QDateTime &time, const UserInfo &info)
    : BaseSystemMessage(UserName, 0, time, QVariant::fromValue(info))
{
}

QWidget *SystemUserNameMessage::createWidget()
{
    return plainLabel(userInfo().name);
}
