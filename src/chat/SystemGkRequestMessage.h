#pragma once

#include "chat/BaseSystemMessage.h"

#include <QMetaType>
#include <QString>

// A participant asks for the conversation's keys; answerable while pending.
class SystemGkRequestMessage : public BaseSystemMessage {
public:
    struct GkRequestInfo {
        bool outgoing = true;
        bool mayAnswer = true; // the account may send the keys
        int senderId = 0;      // the requesting participant
        QString senderName;
        bool pending = true; // cleared by an answer or by a newer request or newer keys
    };

    SystemGkRequestMessage(int id, const QDateTime &time, bool outgoing, bool mayAnswer,
                           int senderId, const QString &senderName);

    GkRequestInfo requestInfo() const { return payloadRecord<GkRequestInfo>(payload); }
    int senderId() const { return requestInfo().senderId; }

    QWidget *createWidget() override;
};

Q_DECLARE_TYPEINFO(SystemGkRequestMessage::GkRequestInfo, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(SystemGkRequestMessage::GkRequestInfo)
