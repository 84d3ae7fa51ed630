/*
 * Hands a dialog's records to the shared reader, set to its Dialog kind; a single record takes the
 * same path as a page of one.
 */
#include "chat/JsonAdapter.h"

JsonAdapter::JsonAdapter(ZDBaseChat *conversation, bool favourites, QObject *parent)
    : QObject(parent)
    , reader(HistoryRecordReader::Dialog, conversation, favourites)
{
}

QVector<BaseMessage *> JsonAdapter::getMessages(const QJsonArray &records,
                                                bool throwIfUndecryptable, int most)
{
    return reader.getMessages(records, throwIfUndecryptable, most);
}

BaseMessage *JsonAdapter::getMessage(const QJsonObject &record)
{
    // Throwing keeps a failed decryption apart from a dropped record, which gives an empty list
    // and so null.
    const QVector<BaseMessage *> messages = getMessages(QJsonArray{record}, true);
    return messages.isEmpty() ? nullptr : messages.first();
}
