#pragma once

#include "chat/BaseSystemMessage.h"

// The answer to a subscription request; the payload tells whether the account gave it.
class SystemSubscribeAnswerMessage : public BaseSystemMessage {
public:
    SystemSubscribeAnswerMessage(int answer, int id, const QDateTime &time, bool outgoing);

    QWidget *createWidget() override;

    int answer; // 0 accepted, 1 canceled
};
