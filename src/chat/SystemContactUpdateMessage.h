#pragma once

#include "chat/BaseSystemMessage.h"

// A contact of the conversation changed.
class SystemContactUpdateMessage : public BaseSystemMessage {
public:
    SystemContactUpdateMessage(int id, const QDateTime &time);

    QWidget *createWidget() override;
};
