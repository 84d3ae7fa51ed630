// The file storage's lists: a conversation's files found by a filter, and files announced in a
// dialog or a group chat, which become file records of both sides and a history record.
#include "KorvainTestServer.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Takes a number either way it may be written: 42 and "42" both give 42. A missing or unreadable
// value gives 0.
int number(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    return value.isString() ? value.toString().toInt() : value.toInt();
}

// Who stored the file: the record's own "sender_id", else the account for its sent files and
// the peer for the received ones.
int senderOf(const QJsonObject &file, int own)
{
    if (file.contains(QStringLiteral("sender_id")))
        return number(file, "sender_id");
    return number(file, "my") == 1 ? own : number(file, "user_id");
}

// Each criterion is optional and those present must all hold, so an empty filter lets every file
// through.
bool matches(const QJsonObject &file, const QJsonObject &filter)
{
    const QString name = file.value(QStringLiteral("name")).toString();
    if (filter.contains(QStringLiteral("name"))
        && !name.contains(filter.value(QStringLiteral("name")).toString(), Qt::CaseInsensitive))
        return false;
    // The suffix is what follows the last dot, compared without regard to case: "scan.tar.GZ"
    // matches "gz" but not "tar.gz". A type list that is present but empty matches nothing.
    if (filter.contains(QStringLiteral("type"))) {
        const QString suffix = QFileInfo(name).suffix();
        bool found = false;
        for (const QJsonValue &type : filter.value(QStringLiteral("type")).toArray()) {
            const QString wanted = type.toString();
            found = found || (!wanted.isEmpty() && wanted.compare(suffix, Qt::CaseInsensitive) == 0);
        }
        if (!found)
            return false;
    }
    // Read as doubles because toInt gives 0 for a value past the int range, such as a size of
    // 3,000,000,000.
    const double time = file.value(QStringLiteral("time")).toDouble();
    const double size = file.value(QStringLiteral("size")).toDouble();
    // Both bounds are inclusive and a missing one is open: "min_size" 100 without "max_size" takes
    // a size of 100 and anything above.
    const auto within = [&filter](double value, const char *low, const char *high) {
        const QJsonValue from = filter.value(QLatin1String(low));
        const QJsonValue to = filter.value(QLatin1String(high));
        return (from.isUndefined() || value >= from.toDouble())
               && (to.isUndefined() || value <= to.toDouble());
    };
    return within(time, "date_from", "date_to") && within(size, "min_size", "max_size");
}

} // namespace

// A search is answered on the asking connection alone, while an announced file is pushed to the
// people of the conversation. Returns false only for other commands; an announcement that is
// dropped still counts as handled.
bool KorvainTestServer::answerFileLists(const Frame &frame, TestServerState::Account &own)
{
    const QJsonObject &json = frame.object;
    const QString &command = frame.command;
    TestServerState &state = serverState;

    if (command == QLatin1String("file_storage.file.search")) {
        const bool chat = json.contains(QStringLiteral("chat_id"));
        const int id = number(json, chat ? "chat_id" : "contact_id");
        const QJsonObject filter = json.value(QStringLiteral("filter")).toObject();
        QJsonArray payload;
        for (const QJsonValue &value : qAsConst(own.files)) {
            const QJsonObject file = value.toObject();
            // A file without "chat_id" reads as 0 and so belongs to a dialog. Testing for that 0
            // keeps a group chat's file out of a dialog's results even when its "user_id" matches.
            const bool inConversation = chat ? number(file, "chat_id") == id
                                             : number(file, "chat_id") == 0
                                                   && number(file, "user_id") == id;
            if (!inConversation || !matches(file, filter))
                continue;
            // Some fields change names on the way out: "file_id" becomes "id" and "file_key"
            // becomes "url_key".
            payload.append(QJsonObject{
                {QStringLiteral("id"), file.value(QStringLiteral("file_id"))},
                {QStringLiteral("name"), file.value(QStringLiteral("name"))},
                {QStringLiteral("key_version"), file.value(QStringLiteral("key_version"))},
                {QStringLiteral("sender_id"), senderOf(file, own.id)},
                {QStringLiteral("size"), file.value(QStringLiteral("size"))},
                {QStringLiteral("url_key"), file.value(QStringLiteral("file_key"))}});
        }
        reply(frame.connection, command, QJsonObject{{QStringLiteral("payload"), payload}});
        return true;
    }

    const bool dialog = command == QLatin1String("dialogFileSend");
    if (!dialog && command != QLatin1String("chatFileSend"))
        return false;
    const QJsonObject info = json.value(QStringLiteral("info")).toObject();
    const int keyVersion = number(json, "key_version");
    const QString key = info.value(QStringLiteral("key")).toString();
    if (key.isEmpty())
        return true;
    const int to = number(json, dialog ? "to" : "chat_id");
    // A dialog needs an existing account at the other end; a group chat needs the sender to be one
    // of its members.
    if (dialog ? !state.account(to) : !state.isChatMember(own.id, to))
        return true;

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Exactly one of the two ids is set and the other is 0, the mark by which the search above
    // tells dialog files from chat files.
    state.listFile(own.id, dialog ? to : 0, dialog ? 0 : to, info, keyVersion, now);
    const QJsonObject record{
        {QStringLiteral("type"), QStringLiteral("file_sent")},
        {QStringLiteral("key_version"), keyVersion},
        {QStringLiteral("msg"), QString::fromUtf8(QJsonDocument(info).toJson(QJsonDocument::Compact))},
        {QStringLiteral("readed"), 0}};
    if (dialog) {
        QJsonObject note = state.addDialogRecord(own.id, to, record);
        // The type is taken off this copy only, after the history has its record.
        note.remove(QStringLiteral("type"));
        push(to, QStringLiteral("dialog_file_sent"), note);
        if (to != own.id) {
            push(own.id, QStringLiteral("dialog_file_sent"), note);
            state.addUnread(to, QStringLiteral("user"), own.id);
        }
    } else {
        QJsonObject stored = record;
        // addDialogRecord is given the sender as an argument, but addChatRecord takes only the
        // chat, so the record itself has to name the sender.
        stored.insert(QStringLiteral("from"), own.id);
        QJsonObject note = state.addChatRecord(to, stored);
        note.remove(QStringLiteral("type"));
        // Every member gets the note, the sender included. The unread count grows only for the
        // others, and under the chat's id, not the sender's as in a dialog.
        for (const int member : state.chatMembers(to)) {
            push(member, QStringLiteral("chat_file_sent"), note);
            if (member != own.id)
                state.addUnread(member, QStringLiteral("chat"), to);
        }
    }
    return true;
}
