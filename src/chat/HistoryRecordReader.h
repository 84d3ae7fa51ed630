#pragma once

#include "contacts/CLDeclarations.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QVector>

class BaseMessage;
class QJsonObject;
class ZDBaseChat;
class ZD_Crypt;
class ZD_User;

// Turns message records of one conversation into messages: what the dialog and the group-chat
// adapters share. The two differ only where `GroupChat` is tested.
class HistoryRecordReader {
public:
    enum Kind { Dialog, GroupChat };

    // Records a history request asks the server for: a shorter page is the start of the history.
    static constexpr int PageSize = 10;

    HistoryRecordReader(Kind kind, ZDBaseChat *conversation, bool favourites);

    // Messages in the reverse order of the records. An undecryptable record becomes its
    // undecryptable row in place, or, when asked to, throws std::runtime_error and hands back
    // nothing. With `most` at 0 or more, only the first `most` of these messages are made (the
    // last records' that make one): a page shows so many, however long the server made it.
    QVector<BaseMessage *> getMessages(const QJsonArray &records, bool throwIfUndecryptable,
                                       int most = -1);

    // The lowest id of every record read so far, whether it made a message or not.
    QString oldestMessageId() const { return oldestId; }
    void resetOldestMessageId() { oldestId.clear(); }

private:
    struct Sender {
        int id = 0;
        QString name;
    };
    // What one walk reads of the conversation once.
    struct Walk {
        QHash<int, CLDeclarations::GKData> keys;
        int peerId = -1;
        bool undecryptable = false;
    };

    BaseMessage *makeMessage(const QJsonObject &record, const QString &type, int id,
                             const QDateTime &time, Walk &walk);
    QString mappedCommand(const QString &command) const;
    // Whether `id` may appear as the one who caused a record of this conversation.
    bool mayAct(int id, const Walk &walk) const;
    const ZD_User *account(int id, const Walk &walk) const;
    bool findSender(int id, const Walk &walk, Sender *sender) const;
    QString decryptText(const QString &base64Text, int keyVersion, const Walk &walk) const;
    QPixmap avatar();

    const Kind kind;
    QPointer<ZDBaseChat> conversation; // may go away while a window still holds its adapter
    ZD_Crypt *crypt;
    const bool favourites;
    const int ownId;
    QString oldestId;

    // One picture for every message while the conversation's icon stays the same.
    QByteArray avatarIcon;
    QPixmap avatarPixmap;
    bool avatarRead = false;
};
