#pragma once

#include "chat/BaseSystemMessage.h"

#include <QMetaType>

// A subscription (authorisation) request; answerable while pending.
class SystemSubscribeRequestMessage : public BaseSystemMessage {
public:
    struct SubscribeRequestInfo {
        bool outgoing = true;
        bool pending = true; // cleared by an answer or by a newer request or answer
    };

    SystemSubscribeRequestMessage(int id, const QDateTime &time, bool outgoing);

    SubscribeRequestInfo requestInfo() const
    {
        return payloadRecord<SubscribeRequestInfo>(payload);
    }

    QWidget *createWidget() override;
};

Q_DECLARE_TYPEINFO(SystemSubscribeRequestMessage::SubscribeRequestInfo, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(SystemSubscribeRequestMessage::SubscribeRequestInfo)
