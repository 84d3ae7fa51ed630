#pragma once

#include "chat/BaseSystemMessage.h"

// The group chat changed (members, name, picture or keys).
class SystemChatUpdateMessage : public BaseSystemMessage {
public:
    SystemChatUpdateMessage(int id, const QDateTime &time);

    QWidget *createWidget() override;
};
