#pragma once

#include "chat/BaseSystemMessage.h"

// Opens a day of the history; made by the chat model with the time of the day's first message.
class SystemDateDividerMessage : public BaseSystemMessage {
public:
    explicit SystemDateDividerMessage(const QDateTime &time);

    QWidget *createWidget() override;
};
