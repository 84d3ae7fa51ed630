#pragma once

#include "chat/BaseSystemMessage.h"

// The row at the top while an older page of history is on its way.
class SystemLoadingMessage : public BaseSystemMessage {
public:
    SystemLoadingMessage();

    QWidget *createWidget() override;
};
