#pragma once

#include "chat/BaseMessage.h"
#include "chat/ChatModel.h"
#include "chat/SystemUndecryptedMessage.h"
#include "chat/UserSimpleMessage.h"

#include <QStringList>

// What a conversation page shows, top to bottom: the text of each text row, "undecrypted" for
// each row that does not open.
inline QStringList shownTexts(const ChatModel *model)
{
    QStringList shown;
    for (int row = 0; row < model->rowCount(); ++row) {
        for (BaseMessage *message : model->index(row).data().value<QVector<BaseMessage *>>()) {
            if (auto *text = dynamic_cast<UserSimpleMessage *>(message))
                shown << text->text();
            else if (dynamic_cast<SystemUndecryptedMessage *>(message))
                shown << QStringLiteral("undecrypted");
        }
    }
    return shown;
}
