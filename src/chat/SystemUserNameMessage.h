#pragma once

#include "chat/BaseSystemMessage.h"

#include <QMetaType>
#include <QString>

// The sender header that opens a run of one member's messages in a group chat.
class SystemUserNameMessage : public BaseSystemMessage {
public:
    struct UserInfo {
        int id = -1;
        QString name;
    };

    SystemUserNameMessage(const QDateTime &time, const UserInfo &info);

    UserInfo userInfo() const { return payloadRecord<UserInfo>(payload); }

    QWidget *createWidget() override;
};

Q_DECLARE_TYPEINFO(SystemUserNameMessage::UserInfo, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(SystemUserNameMessage::UserInfo)
