#pragma once

#include "chat/BaseSystemMessage.h"

// One side removed the other from its contacts; the payload tells whether the account did.
class SystemContactDeleteMessage : public BaseSystemMessage {
public:
    SystemContactDeleteMessage(int id, const QDateTime &time, bool outgoing);

    QWidget *createWidget() override;
};
