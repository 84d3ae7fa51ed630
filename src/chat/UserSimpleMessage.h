#pragma once

#include "chat/BaseUserMessage.h"

// A text message; the payload is the decrypted text as the sender wrote it.
class UserSimpleMessage : public BaseUserMessage {
public:
    UserSimpleMessage(int id, const QDateTime &time, bool isFavorites, int readState, int senderId,
                      const QString &senderName, const QString &text, const QPixmap &avatar);

    QString text() const { return payload.toString(); }

    QWidget *createWidget() override;
};
