#pragma once

#include "chat/HistoryRecordReader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QVector>

class BaseMessage;
class ZD_Chat;

// The group-chat twin of JsonAdapter: the same records, with the chat's owner answering key
// requests, every call record shown and members the client does not know kept by their id.
class JsonChatAdapter : public QObject {
    Q_OBJECT
public:
    JsonChatAdapter(ZD_Chat *chat, bool favourites, QObject *parent);

    QVector<BaseMessage *> getMessages(const QJsonArray &records, bool throwIfUndecryptable,
                                       int most = -1);
    // Null when the record is dropped. Throws std::runtime_error for a text it cannot decrypt:
    // callers in slots must catch it.
    BaseMessage *getMessage(const QJsonObject &record);

    QString oldestMessageId() const { return reader.oldestMessageId(); }
    void resetOldestMessageId() { reader.resetOldestMessageId(); }

private:
    HistoryRecordReader reader;
};
