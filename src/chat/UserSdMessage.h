#pragma once

#include "chat/BaseUserMessage.h"

#include <QMetaType>

// A self-destructing message of a dialog.
class UserSdMessage : public BaseUserMessage {
public:
    struct SdInfo {
        bool outgoing = true;
        bool started = false; // the lifetime runs on the server: the recipient opened it
        QString text;         // empty while the recipient has not opened it
        int secondsLeft = 30;
    };

    UserSdMessage(int id, const QDateTime &time, bool isFavorites, int senderId,
                  const QString &senderName, const QString &text, int secondsLeft, bool outgoing,
                  bool started, const QPixmap &avatar);

    SdInfo sdInfo() const { return payloadRecord<SdInfo>(payload); }

    QWidget *createWidget() override;
};

Q_DECLARE_TYPEINFO(UserSdMessage::SdInfo, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(UserSdMessage::SdInfo)
