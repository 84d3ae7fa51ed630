/*
 * Hands a group chat's records to the shared reader, set to its GroupChat kind, and logs each
 * call; a single record goes through as a page of one, so it is logged too.
 */
#include "chat/JsonChatAdapter.h"

#include "chat/Logging.h"
#include "contacts/ZD_Chat.h"

JsonChatAdapter::JsonChatAdapter(ZD_Chat *chat, bool favourites, QObject *parent)
    : QObject(parent)
    , reader(HistoryRecordReader::GroupChat, chat, favourites)
{
}

QVector<BaseMessage *> JsonChatAdapter::getMessages(const QJsonArray &records,
                                                    bool throwIfUndecryptable, int most)
{
    qCInfo(lcJsonChatAdapter) << "QVector<BaseMessage*> JsonChatAdapter::getMessages(const "
                                 "QJsonArray&, bool)"
                              << throwIfUndecryptable;
    return reader.getMessages(records, throwIfUndecryptable, most);
}

BaseMessage *JsonChatAdapter::getMessage(const QJsonObject &record)
{
    // Asks the reader to throw, so an empty list here means the record was dropped, not that its
    // text failed to decrypt.
    const QVector<BaseMessage *> messages = getMessages(QJsonArray{record}, true);
    return messages.isEmpty() ? nullptr : messages.first();
}
