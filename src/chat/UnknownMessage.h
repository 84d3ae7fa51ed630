#pragma once

#include "chat/BaseMessage.h"

#include <QString>

// A record of a type this client does not know; the payload keeps the type text.
class UnknownMessage : public BaseMessage {
public:
    UnknownMessage(int id, const QDateTime &time, const QString &typeText);

    QWidget *createWidget() override;
};
