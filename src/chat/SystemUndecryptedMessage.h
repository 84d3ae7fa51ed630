#pragma once

#include "chat/BaseSystemMessage.h"

// A record whose text or file could not be decrypted with the keys held. The payload says
// whether the row still offers to ask for the conversation's keys.
class SystemUndecryptedMessage : public BaseSystemMessage {
public:
    SystemUndecryptedMessage(int id, const QDateTime &time);

    QWidget *createWidget() override;
};
