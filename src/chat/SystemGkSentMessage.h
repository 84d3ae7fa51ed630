#pragma once

#include "chat/BaseSystemMessage.h"

#include <QMetaType>

class ZD_User;

// Someone handed the conversation's keys to someone. The contacts belong to the contact store.
class SystemGkSentMessage : public BaseSystemMessage {
public:
    struct GkSentInfo {
        const ZD_User *from = nullptr;
        const ZD_User *to = nullptr;
    };

    SystemGkSentMessage(int id, const QDateTime &time, const ZD_User *from, const ZD_User *to);

    GkSentInfo sentInfo() const { return payloadRecord<GkSentInfo>(payload); }
    // -1 when nobody is named.
    int recipientId() const;

    QWidget *createWidget() override;
};

Q_DECLARE_TYPEINFO(SystemGkSentMessage::GkSentInfo, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(SystemGkSentMessage::GkSentInfo)
