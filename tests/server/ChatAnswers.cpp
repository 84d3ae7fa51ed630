// The chat commands beyond plain text and history: chats saved by their owner with a key
// wrapped by the client for every member, key requests and hand-overs between members only,
// removal of a message.
// The server never sees a chat key in the clear: it keeps the wrapped copies per member and
// serves them with the fixture's keys on "getChatKey".
#include "KorvainTestServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace {

// The scan starts from a floor of 5000 and the caller adds one, so the first chat saved when no
// account holds a higher id becomes 5001; with a chat 5007 in any account's list, the next is
// 5008.
int largestChatId(const TestServerState &state)
{
    int largest = 5000;
    for (const TestServerState::Account &account : state.accounts()) {
        for (const QJsonValue &chat : account.chats)
            largest = qMax(largest, chat.toObject().value(QStringLiteral("id")).toInt());
    }
    return largest;
}

// A member whose entry of the chat says "key_withheld" has no wrapped copy of the fixture's
// keys on the server: he holds only what other members hand him.
bool keyWithheld(const TestServerState::Account &account, int chatId)
{
    // A negative index means the account does not hold the chat, which counts as not withheld.
    const int at = TestServerState::indexOfId(account.chats, chatId);
    return at >= 0
        && account.chats.at(at).toObject().value(QStringLiteral("key_withheld")).toBool();
}

} // namespace

// True means the command was taken, even when a refused request is dropped without a reply. False
// goes back for a command not handled here, and also for "getChatKey" when the caller has no
// wrapped entry for the chat and no "key_withheld" mark.
bool KorvainTestServer::answerChatTraffic(const Frame &frame, TestServerState::Account &own)
{
    const QJsonObject &json = frame.object;
    const QString &command = frame.command;
    TestServerState &state = serverState;
    // A missing or non-numeric field reads as 0, which "chatSave" takes as a request for a new
    // chat.
    auto number = [&json](const char *key) { return json.value(QLatin1String(key)).toInt(); };
    const qint64 now = QDateTime::currentSecsSinceEpoch();

    if (command == QLatin1String("chatSave")) {
        int chatId = number("chat_id");
        const QString name = json.value(QLatin1String("chat_name")).toString().trimmed();
        const QJsonObject users = json.value(QLatin1String("users")).toObject();
        QJsonObject previous;
        if (chatId != 0) {
            // The chat is looked up in the saver's own list, so an id he does not hold ends here
            // and cannot create a chat under a number of his choosing.
            const int at = TestServerState::indexOfId(own.chats, chatId);
            if (at < 0)
                return true;
            previous = own.chats.at(at).toObject();
            // Only the owner changes a chat.
            if (previous.value(QStringLiteral("owner")).toInt() != own.id)
                return true;
        }
        // The keys of "users" are account ids written as strings. An entry with an unknown account
        // or an empty wrapped key is left out, so whoever is in this list has both an account and
        // a key; the loops below rely on that.
        QVector<int> members;
        for (auto it = users.constBegin(); it != users.constEnd(); ++it) {
            const int id = it.key().toInt();
            if (state.account(id) && !it.value().toObject().value(QStringLiteral("key")).toString().isEmpty())
                members << id;
        }
        // The minimum of three counts the saver: he and two others pass, but if one of those two
        // came without a key the save is dropped. Nothing has been changed up to this point, so a
        // dropped save leaves the chat as it was.
        if (name.isEmpty() || !members.contains(own.id) || members.size() < 3)
            return true;
        if (chatId == 0)
            chatId = largestChatId(state) + 1;
        QJsonObject chat{{QStringLiteral("id"), chatId},
                         {QStringLiteral("name"), name},
                         {QStringLiteral("owner"), own.id}};
        QJsonArray ids;
        for (const int id : qAsConst(members))
            ids << id;
        chat.insert(QStringLiteral("users"), ids);
        // "info" is taken over only when it carries "chat_icon", and is stored as compact JSON
        // text, not as an object. Otherwise the earlier text is carried over, so that a save
        // without an icon does not lose the old one.
        const QJsonObject info = json.value(QLatin1String("info")).toObject();
        if (info.contains(QStringLiteral("chat_icon")))
            chat.insert(QStringLiteral("info"),
                        QString::fromUtf8(QJsonDocument(info).toJson(QJsonDocument::Compact)));
        else if (previous.contains(QStringLiteral("info")))
            chat.insert(QStringLiteral("info"), previous.value(QStringLiteral("info")));

        // The new key's version follows every version the chat had.
        int version = 1;
        // The map is sorted by version, so its last key is the highest one.
        const QMap<int, QByteArray> fixtureKeys = state.chatKeyTable.value(chatId);
        if (!fixtureKeys.isEmpty())
            version = fixtureKeys.lastKey() + 1;
        // Wrapped copies are named like "3_v", and the part before the underscore is the version.
        // With fixture keys up to 2 and a wrapped "3_v", the result goes from 3 to 4. This must
        // run before the copies of removed members are erased below.
        for (const QJsonObject &held : wrappedChatKeys.value(chatId)) {
            for (auto it = held.constBegin(); it != held.constEnd(); ++it)
                version = qMax(version, it.key().section(QLatin1Char('_'), 0, 0).toInt() + 1);
        }

        // Members taken out lose the chat.
        for (const QJsonValue &old : previous.value(QStringLiteral("users")).toArray()) {
            // A new chat has no previous record, so this loop then does nothing.
            const int id = old.toInt();
            TestServerState::Account *account = state.account(id);
            if (members.contains(id) || !account)
                continue;
            const int at = TestServerState::indexOfId(account->chats, chatId);
            if (at >= 0)
                account->chats.removeAt(at);
            // Without this, "getChatKey" would still find an entry for the removed member and
            // serve him his old copies.
            wrappedChatKeys[chatId].remove(id);
            push(id, QStringLiteral("chat_removed"), QJsonObject{{QStringLiteral("chat_id"), chatId}});
        }
        for (const int id : qAsConst(members)) {
            TestServerState::Account *account = state.account(id);
            // A chat already held is replaced in place and keeps its position in the member's
            // list; a new member gets it at the end.
            const int at = TestServerState::indexOfId(account->chats, chatId);
            if (at >= 0)
                account->chats.replace(at, chat);
            else
                account->chats.append(chat);
            const QString wrapped =
                users.value(QString::number(id)).toObject().value(QStringLiteral("key")).toString();
            // The new version is added beside the older ones, so earlier messages stay readable
            // with their own keys. Each member's copy goes to him alone and is kept out of the
            // shared chat record.
            wrappedChatKeys[chatId][id].insert(
                QString::number(version) + QStringLiteral("_v"),
                QJsonObject{{QStringLiteral("group_key"), wrapped}, {QStringLiteral("gdate"), now}});
            push(id, QStringLiteral("chat_update"),
                 QJsonObject{{QStringLiteral("chat"), chat},
                             {QStringLiteral("group_key"), wrapped},
                             {QStringLiteral("key_version"), version}});
        }
    } else if (command == QLatin1String("getChatKey")
               && (wrappedChatKeys.value(number("chat_id")).contains(own.id)
                   || keyWithheld(own, number("chat_id")))) {
        const int chatId = number("chat_id");
        // For a withheld member the answer starts empty, so "group_keys" holds just what was saved
        // or handed over for him, possibly nothing.
        QJsonObject keys =
            keyWithheld(own, chatId) ? QJsonObject() : state.groupKeys(own.id, 0, chatId);
        const QJsonObject wrapped = wrappedChatKeys.value(chatId).value(own.id);
        // Wrapped copies go in last, and would replace a fixture key of the same name.
        for (auto it = wrapped.constBegin(); it != wrapped.constEnd(); ++it)
            keys.insert(it.key(), it.value());
        reply(frame.connection, QStringLiteral("group_key"),
              QJsonObject{{QStringLiteral("your_id"), own.id},
                          {QStringLiteral("from"), own.id},
                          {QStringLiteral("user_id"), 0},
                          {QStringLiteral("chat_id"), chatId},
                          {QStringLiteral("group_keys"), keys},
                          {QStringLiteral("my_pub_key"), own.publicKey},
                          {QStringLiteral("action_id"), json.value(QLatin1String("action_id"))}});
    } else if (command == QLatin1String("requestChatGKs")) {
        const int chatId = number("chat_id");
        if (!state.isChatMember(own.id, chatId))
            return true;
        const QJsonObject record = state.addChatRecord(
            chatId, {{QStringLiteral("type"), QStringLiteral("chat_gk_request")},
                     {QStringLiteral("from"), own.id}});
        // The requester is told too, as one of the members, but gets no unread mark for his own
        // request. Each note is a copy of the stored record with the receiver's id in "to".
        for (const int member : state.chatMembers(chatId)) {
            QJsonObject note = record;
            note.insert(QStringLiteral("to"), member);
            push(member, QStringLiteral("chat_gk_request"), note);
            if (member != own.id)
                state.addUnread(member, QStringLiteral("chat"), chatId);
        }
    } else if (command == QLatin1String("chatSendGK")) {
        const int chatId = number("chat_id");
        const int to = number("to");
        const QJsonObject keys = json.value(QLatin1String("u_keys")).toObject();
        // Both ends must be members; this check also stands before the recipient's account is
        // dereferenced below.
        if (!state.isChatMember(own.id, chatId) || !state.isChatMember(to, chatId) || keys.isEmpty())
            return true;
        // Served again on the member's next "getChatKey", but only versions the chat has and the
        // member is not served yet: a new version comes from the owner's save alone, and a copy
        // the server holds is never replaced by a member's.
        QSet<int> versions;
        const QMap<int, QByteArray> fixtureKeys = state.chatKeyTable.value(chatId);
        for (auto it = fixtureKeys.constBegin(); it != fixtureKeys.constEnd(); ++it)
            versions << it.key();
        // A version counts as existing when any member holds a copy of it, not just the sender or
        // the recipient.
        for (const QJsonObject &saved : wrappedChatKeys.value(chatId)) {
            for (auto it = saved.constBegin(); it != saved.constEnd(); ++it)
                versions << it.key().section(QLatin1Char('_'), 0, 0).toInt();
        }
        // A withheld member is not served the fixture's keys, so they must not block a hand-over
        // of the same versions to him.
        const QJsonObject served = keyWithheld(*state.account(to), chatId)
                                       ? QJsonObject()
                                       : state.groupKeys(to, 0, chatId);
        // The subscript creates the recipient's entry even if no key is accepted below, and
        // "getChatKey" is answered for him from then on.
        QJsonObject &held = wrappedChatKeys[chatId][to];
        for (auto it = keys.constBegin(); it != keys.constEnd(); ++it) {
            // The sender names versions by bare number, while the store adds "_v". With versions 1
            // to 3 in the chat and "3_v" already held, an offer of "2", "3" and "4" stores just
            // "2_v", provided he is not served it already.
            const QString name = it.key() + QStringLiteral("_v");
            if (!versions.contains(it.key().toInt()) || served.contains(name) ||
                held.contains(name))
                continue;
            // The client's "key" and "date" are stored under the names that "getChatKey" replies
            // use.
            const QJsonObject entry = it.value().toObject();
            held.insert(
                name, QJsonObject{{QStringLiteral("group_key"), entry.value(QStringLiteral("key"))},
                                  {QStringLiteral("gdate"), entry.value(QStringLiteral("date"))}});
        }
        const QJsonObject record = state.addChatRecord(
            chatId, {{QStringLiteral("type"), QStringLiteral("chat_gk_sent")},
                     {QStringLiteral("from"), own.id},
                     {QStringLiteral("to"), to}});
        // The recipient gets the keys as they were sent, including those skipped above. The
        // history record and the sender's own notice go without them.
        QJsonObject withKeys = record;
        withKeys.insert(QStringLiteral("keys"), keys);
        push(to, QStringLiteral("chat_gk_sent"), withKeys);
        push(own.id, QStringLiteral("chat_gk_sent"), record);
        if (to != own.id)
            state.addUnread(to, QStringLiteral("chat"), chatId);
    } else if (command == QLatin1String("removeChatMsgById")) {
        const int chatId = number("chat_id");
        const int messageId = number("msg_id");
        if (!state.isChatMember(own.id, chatId))
            return true;
        // A reference is needed here, since the removal has to reach the stored history.
        QVector<QJsonObject> &records = state.chatHistory[chatId];
        for (int i = 0; i < records.size(); ++i) {
            if (records.at(i).value(QStringLiteral("msg_id")).toInt() != messageId)
                continue;
            // Only the author of a message may remove it; a request from another member ends
            // without a notice.
            if (records.at(i).value(QStringLiteral("from")).toInt() != own.id)
                return true;
            // The record is gone before the members are told, and the loop is left right after, so
            // the shifted indexes are not used again. An unknown id runs through the loop and
            // tells nobody.
            records.removeAt(i);
            for (const int member : state.chatMembers(chatId))
                push(member, QStringLiteral("remove_chat_msg_by_id"),
                     QJsonObject{{QStringLiteral("chat_id"), chatId},
                                 {QStringLiteral("msg_id"), messageId},
                                 {QStringLiteral("from"), own.id},
                                 {QStringLiteral("receivedtime"), now}});
            return true;
        }
    } else {
        return false;
    }
    return true;
}
