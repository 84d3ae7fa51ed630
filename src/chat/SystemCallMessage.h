#pragma once

#include "chat/BaseSystemMessage.h"

// A call event; the payload tells whether the account caused the event (not who called).
class SystemCallMessage : public BaseSystemMessage {
public:
    SystemCallMessage(int callKind, int id, const QDateTime &time, bool outgoing);

    QWidget *createWidget() override;

    int callKind; // 0 invitation, 1 accepted, 2 rejected, 3 missed
};
