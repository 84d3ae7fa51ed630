#pragma once

#include "chat/BaseMessage.h"

// A row of the history that nobody wrote: dividers, headers, key and subscription events, calls,
// contact and chat changes, an undecryptable record, the loading row.
class BaseSystemMessage : public BaseMessage {
public:
    enum SystemType : int {
        DateDivider = 0,
        UserName = 1,
        GkRequest = 2,
        GkSent = 3,
        Call = 4,
        SubscribeRequest = 5,
        SubscribeAnswer = 6,
        ContactDelete = 7,
        ContactUpdate = 8,
        ChatUpdate = 9,
        Undecrypted = 10,
        Loading = 11,
    };

    int systemType;

protected:
    BaseSystemMessage(int systemType, int id, const QDateTime &time,
                      const QVariant &payload = QVariant());
};
