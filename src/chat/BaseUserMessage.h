#pragma once

#include "chat/BaseMessage.h"

#include <QPixmap>
#include <QString>

// A message someone wrote: text, file or self-destructing.
class BaseUserMessage : public BaseMessage {
public:
    enum UserType : int {
        Simple = 0,
        File = 1,
        SelfDestructing = 2,
    };

    int userType;
    bool isFavorites; // the account's dialog with itself
    int readState;    // 0 not tracked, 1 unread, 2 read
    int senderId;
    QString senderName; // as it was when the message was made
    QPixmap avatar;

protected:
    BaseUserMessage(int userType, int id, const QDateTime &time, bool isFavorites, int readState,
                    int senderId, const QString &senderName, const QPixmap &avatar,
                    const QVariant &payload);
};
