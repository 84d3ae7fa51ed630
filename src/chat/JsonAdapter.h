#pragma once

#include "chat/HistoryRecordReader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QVector>

class BaseMessage;
class ZDBaseChat;

// Turns a one-to-one dialog's history pages and live records into decrypted messages, and
// keeps the id of the oldest record read, for the next history request. The caller owns the
// messages.
class JsonAdapter : public QObject {
    Q_OBJECT
public:
    // `favourites`: the dialog is the account's dialog with itself.
    JsonAdapter(ZDBaseChat *conversation, bool favourites, QObject *parent);

    // In the reverse order of the records: a page the server sends newest first comes out
    // oldest first. An undecryptable record becomes its undecryptable row in place.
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
