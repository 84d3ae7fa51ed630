#pragma once

#include "chat/BaseUserMessage.h"

#include <QMetaType>
#include <QTimer>

#include <functional>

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

    // The countdown belongs to the message, not to a bubble: rows without a widget (scrolled
    // away) must still leave the history on time. It runs from construction while the message
    // is readable (sent and opened, or received with its text).
    bool isCounting() const { return countdown.isActive(); }
    // One second passed (the countdown's timeout; tests call it in place of the clock).
    void tick();

    QTimer countdown;
    int remaining = 0; // seconds left as shown
    // Called once when the time is up; whoever holds the message removes it.
    std::function<void(int messageId)> expired;
};

Q_DECLARE_TYPEINFO(UserSdMessage::SdInfo, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(UserSdMessage::SdInfo)
