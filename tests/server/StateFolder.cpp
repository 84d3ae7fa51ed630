// What the server keeps across a restart, as a real server keeps it in its database: the whole
// state as one JSON document in its state folder, written again after every change.
#include "KorvainTestServer.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>

namespace {

// Stored beside the state and compared on loading; a file without it reads as 0 and is refused. A
// layout that restore() can no longer read needs a new number here, or old files would load with
// parts silently empty.
const int StateFormat = 1;
// Begins with a slash because it is appended directly to the folder's path.
const char StateFile[] = "/state.json";

QJsonArray pairOf(const QPair<int, int> &pair)
{
    return QJsonArray{pair.first, pair.second};
}

// The order of the two numbers is kept. QJsonArray::at() gives an undefined value past the end, so
// a missing or short array reads as zeros instead of failing.
QPair<int, int> pairFrom(const QJsonValue &value)
{
    const QJsonArray pair = value.toArray();
    return qMakePair(pair.at(0).toInt(), pair.at(1).toInt());
}

// A QSet has no fixed order, so the ids are sorted: {7, 2} is always written as [2, 7]. Otherwise
// saveState() could take an unchanged state for a changed one.
QJsonArray idsOf(const QSet<int> &ids)
{
    QList<int> sorted = ids.values();
    std::sort(sorted.begin(), sorted.end());
    QJsonArray list;
    for (const int id : sorted)
        list << id;
    return list;
}

QSet<int> idsFrom(const QJsonValue &value)
{
    QSet<int> ids;
    for (const QJsonValue &id : value.toArray())
        ids << id.toInt();
    return ids;
}

// JSON has neither number keys nor raw bytes, so the key becomes decimal text and the bytes hex:
// key 3 with the bytes 01 and ff is written as {"3": "01ff"}.
QJsonObject keysOf(const QMap<int, QByteArray> &keys)
{
    QJsonObject object;
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it)
        object.insert(QString::number(it.key()), QString::fromLatin1(it.value().toHex()));
    return object;
}

// The reverse of keysOf(). A value that is not an object gives an empty map, so a table missing
// from the file loads as empty.
QMap<int, QByteArray> keysFrom(const QJsonValue &value)
{
    QMap<int, QByteArray> keys;
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        keys.insert(it.key().toInt(), QByteArray::fromHex(it.value().toString().toLatin1()));
    return keys;
}

// Needs no sorting of its own although a QHash has no fixed order: QJsonObject keeps its keys
// sorted, and idsOf() sorts the ids within.
QJsonObject holdersOf(const QHash<int, QSet<int>> &holders)
{
    QJsonObject object;
    for (auto it = holders.constBegin(); it != holders.constEnd(); ++it)
        object.insert(QString::number(it.key()), idsOf(it.value()));
    return object;
}

QHash<int, QSet<int>> holdersFrom(const QJsonValue &value)
{
    QHash<int, QSet<int>> holders;
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        holders.insert(it.key().toInt(), idsFrom(it.value()));
    return holders;
}

// The order of the records is kept as it is, since a list of messages has a meaningful order.
QJsonArray recordsOf(const QVector<QJsonObject> &records)
{
    QJsonArray list;
    for (const QJsonObject &record : records)
        list << record;
    return list;
}

// An entry that is not an object becomes an empty one, so the number of records and their
// positions stay the same.
QVector<QJsonObject> recordsFrom(const QJsonValue &value)
{
    QVector<QJsonObject> records;
    for (const QJsonValue &record : value.toArray())
        records << record.toObject();
    return records;
}

// A table keyed by a dialog's pair of accounts, as a list of {"pair", "value"}.
template <class Value, class Out>
QJsonArray byPair(const QHash<QPair<int, int>, Value> &table, Out out)
{
    // Sorted by the first number, then the second, since the list would otherwise follow the hash
    // order: (2, 4), (1, 5), (2, 3) is written as (1, 5), (2, 3), (2, 4).
    QList<QPair<int, int>> pairs = table.keys();
    std::sort(pairs.begin(), pairs.end());
    QJsonArray list;
    for (const QPair<int, int> &pair : pairs)
        list << QJsonObject{{QStringLiteral("pair"), pairOf(pair)},
                            {QStringLiteral("value"), out(table.value(pair))}};
    return list;
}

// `Value` appears only in the return type, so the compiler cannot deduce it and each caller names
// it; `In` comes from the argument. `in` must undo the `out` given to byPair(). If a pair occurs
// twice, the later entry wins.
template <class Value, class In>
QHash<QPair<int, int>, Value> fromPairs(const QJsonValue &value, In in)
{
    QHash<QPair<int, int>, Value> table;
    for (const QJsonValue &entry : value.toArray())
        table.insert(pairFrom(entry.toObject().value(QStringLiteral("pair"))),
                     in(entry.toObject().value(QStringLiteral("value"))));
    return table;
}

// A table keyed by a number, as a JSON object.
template <class Value, class Out> QJsonObject byNumber(const QHash<int, Value> &table, Out out)
{
    // `out` turns one value into JSON, which lets tables nest: byNumber(chatKeyTable, keysOf)
    // gives an object of objects, both keyed by decimal numbers.
    QJsonObject object;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
        object.insert(QString::number(it.key()), out(it.value()));
    return object;
}

// The reverse of byNumber(), with `Value` named by the caller as for fromPairs(). A key that is
// not a number reads as 0.
template <class Value, class In> QHash<int, Value> fromNumbers(const QJsonValue &value, In in)
{
    QHash<int, Value> table;
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        table.insert(it.key().toInt(), in(it.value()));
    return table;
}

// The keys are text already and go in unchanged. The values must convert to QJsonValue by
// themselves, as QString does.
template <class Value> QJsonObject stringsOf(const QHash<QString, Value> &table)
{
    QJsonObject object;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// The nodes are JSON objects already, so only their number keys need turning into text.
QJsonObject noteNodesOf(const QMap<int, QJsonObject> &nodes)
{
    QJsonObject object;
    for (auto it = nodes.constBegin(); it != nodes.constEnd(); ++it)
        object.insert(QString::number(it.key()), it.value());
    return object;
}

QMap<int, QJsonObject> noteNodesFrom(const QJsonValue &value)
{
    QMap<int, QJsonObject> nodes;
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        nodes.insert(it.key().toInt(), it.value().toObject());
    return nodes;
}

// Undoes stringsOf() for one vault; a value that is not a string is read as an empty one.
QHash<QString, QString> vaultFrom(const QJsonValue &value)
{
    QHash<QString, QString> vault;
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        vault.insert(it.key(), it.value().toString());
    return vault;
}

} // namespace

// Builds the document from the state in memory without touching the disk. restore() reads the same
// key names, so a field added or renamed here has to change there too, or it comes back empty
// after a restart.
QJsonObject TestServerState::saved() const
{
    QJsonArray accounts;
    for (const Account &account : accountList) {
        accounts << QJsonObject{{QStringLiteral("id"), account.id},
                                {QStringLiteral("login"), account.login},
                                {QStringLiteral("name"), account.name},
                                {QStringLiteral("email"), account.email},
                                {QStringLiteral("admin"), account.admin},
                                {QStringLiteral("password"), account.password},
                                {QStringLiteral("credential"), account.credential},
                                {QStringLiteral("private_key"), account.privateKey},
                                {QStringLiteral("public_key"), account.publicKey},
                                {QStringLiteral("groups"), account.groups},
                                {QStringLiteral("contacts"), account.contacts},
                                {QStringLiteral("chats"), account.chats},
                                {QStringLiteral("unread"), account.unread},
                                {QStringLiteral("duress_credential"), account.duressCredential},
                                {QStringLiteral("info_public"), account.infoPublic},
                                {QStringLiteral("sessions"), account.sessions},
                                {QStringLiteral("files"), account.files}};
    }
    QJsonObject codes;
    for (auto it = searchCodes.constBegin(); it != searchCodes.constEnd(); ++it)
        codes.insert(it.key(), QJsonObject{{QStringLiteral("account"), it.value().account},
                                           {QStringLiteral("expires_at"), it.value().expiresAt}});
    QJsonArray requests;
    // Taken out of the set and sorted for the same reason as in idsOf(): equal states must give
    // equal bytes.
    QList<QPair<int, int>> pending = subscriptionRequests.values();
    std::sort(pending.begin(), pending.end());
    for (const QPair<int, int> &request : pending)
        requests << pairOf(request);
    // byPair() passes each value through a converter; these values are JSON objects already, so
    // this one only wraps them.
    const auto objectValue = [](const QJsonObject &object) { return QJsonValue(object); };
    return QJsonObject{
        {QStringLiteral("accounts"), accounts},
        {QStringLiteral("config"), config},
        {QStringLiteral("registration_codes"), QJsonArray::fromStringList(registrationCodes)},
        {QStringLiteral("organisation"), organisation},
        {QStringLiteral("reset_codes"), stringsOf(resetCodes)},
        {QStringLiteral("subscription_requests"), requests},
        {QStringLiteral("search_codes"), codes},
        {QStringLiteral("dialog_keys"), byPair(dialogKeys, objectValue)},
        {QStringLiteral("dialog_key_table"), byPair(dialogKeyTable, keysOf)},
        {QStringLiteral("chat_key_table"), byNumber(chatKeyTable, keysOf)},
        {QStringLiteral("dialog_key_holders"), byPair(dialogKeyHolders, holdersOf)},
        {QStringLiteral("chat_key_holders"), byNumber(chatKeyHolders, holdersOf)},
        {QStringLiteral("vaults"),
         byNumber(vaults, [](const QHash<QString, QString> &vault) { return stringsOf(vault); })},
        {QStringLiteral("note_nodes"), byNumber(noteNodes, noteNodesOf)},
        {QStringLiteral("dialog_history"), byPair(dialogHistory, recordsOf)},
        {QStringLiteral("chat_history"), byNumber(chatHistory, recordsOf)},
        {QStringLiteral("next_message_id"), nextMessageId},
        {QStringLiteral("reported_read"), byNumber(reportedRead, idsOf)}};
}

// Replaces the whole state by the saved one. Only the accounts can make it fail, and they are
// checked before any member is assigned, so on false the state is as it was. Other sections that
// are missing load as empty. `error` may be null.
bool TestServerState::restore(const QJsonObject &saved, QString *error)
{
    // Collected aside and assigned only when the whole list has passed, so a bad third account
    // does not leave the first two in place.
    QVector<Account> accounts;
    for (const QJsonValue &value : saved.value(QStringLiteral("accounts")).toArray()) {
        const QJsonObject object = value.toObject();
        Account account;
        account.id = object.value(QStringLiteral("id")).toInt();
        account.login = object.value(QStringLiteral("login")).toString();
        // A missing id reads as 0 and a missing login as empty, so one test catches both absent
        // and unusable values.
        if (account.id <= 0 || account.login.isEmpty()) {
            if (error)
                *error = QStringLiteral("an account without an id or a login");
            return false;
        }
        account.name = object.value(QStringLiteral("name")).toString();
        account.email = object.value(QStringLiteral("email")).toString();
        account.admin = object.value(QStringLiteral("admin")).toBool();
        account.password = object.value(QStringLiteral("password")).toString();
        account.credential = object.value(QStringLiteral("credential")).toString();
        account.privateKey = object.value(QStringLiteral("private_key")).toString();
        account.publicKey = object.value(QStringLiteral("public_key")).toString();
        account.groups = object.value(QStringLiteral("groups")).toArray();
        account.contacts = object.value(QStringLiteral("contacts")).toArray();
        account.chats = object.value(QStringLiteral("chats")).toArray();
        account.unread = object.value(QStringLiteral("unread")).toObject();
        account.duressCredential = object.value(QStringLiteral("duress_credential")).toString();
        account.infoPublic = object.value(QStringLiteral("info_public")).toObject();
        account.sessions = object.value(QStringLiteral("sessions")).toArray();
        account.files = object.value(QStringLiteral("files")).toArray();
        accounts << account;
    }
    // Also catches an empty object, such as a document without a "state" section: it has no
    // accounts to read.
    if (accounts.isEmpty()) {
        if (error)
            *error = QStringLiteral("no accounts");
        return false;
    }
    // Nothing below can fail, so the members can be replaced one by one.
    accountList = accounts;
    config = saved.value(QStringLiteral("config")).toObject();
    // Containers filled entry by entry are cleared first, or entries from before the restore would
    // mix with the saved ones.
    registrationCodes.clear();
    for (const QJsonValue &code : saved.value(QStringLiteral("registration_codes")).toArray())
        registrationCodes << code.toString();
    organisation = saved.value(QStringLiteral("organisation")).toObject();
    resetCodes.clear();
    const QJsonObject resets = saved.value(QStringLiteral("reset_codes")).toObject();
    for (auto it = resets.constBegin(); it != resets.constEnd(); ++it)
        resetCodes.insert(it.key(), it.value().toString());
    subscriptionRequests.clear();
    for (const QJsonValue &request : saved.value(QStringLiteral("subscription_requests")).toArray())
        subscriptionRequests.insert(pairFrom(request));
    searchCodes.clear();
    const QJsonObject codes = saved.value(QStringLiteral("search_codes")).toObject();
    for (auto it = codes.constBegin(); it != codes.constEnd(); ++it) {
        const QJsonObject code = it.value().toObject();
        searchCodes.insert(it.key(),
                           SearchCode{code.value(QStringLiteral("account")).toInt(),
                                      qint64(code.value(QStringLiteral("expires_at")).toDouble())});
    }
    const auto objectFrom = [](const QJsonValue &value) { return value.toObject(); };
    dialogKeys = fromPairs<QJsonObject>(saved.value(QStringLiteral("dialog_keys")), objectFrom);
    dialogKeyTable =
        fromPairs<QMap<int, QByteArray>>(saved.value(QStringLiteral("dialog_key_table")), keysFrom);
    chatKeyTable =
        fromNumbers<QMap<int, QByteArray>>(saved.value(QStringLiteral("chat_key_table")), keysFrom);
    dialogKeyHolders = fromPairs<QHash<int, QSet<int>>>(
        saved.value(QStringLiteral("dialog_key_holders")), holdersFrom);
    chatKeyHolders = fromNumbers<QHash<int, QSet<int>>>(
        saved.value(QStringLiteral("chat_key_holders")), holdersFrom);
    vaults = fromNumbers<QHash<QString, QString>>(saved.value(QStringLiteral("vaults")), vaultFrom);
    noteNodes = fromNumbers<QMap<int, QJsonObject>>(saved.value(QStringLiteral("note_nodes")),
                                                    noteNodesFrom);
    dialogHistory =
        fromPairs<QVector<QJsonObject>>(saved.value(QStringLiteral("dialog_history")), recordsFrom);
    chatHistory =
        fromNumbers<QVector<QJsonObject>>(saved.value(QStringLiteral("chat_history")), recordsFrom);
    // A missing counter reads as 0 and is raised to 1, so message ids never start below 1.
    nextMessageId = qMax(1, saved.value(QStringLiteral("next_message_id")).toInt());
    reportedRead = fromNumbers<QSet<int>>(saved.value(QStringLiteral("reported_read")), idsFrom);
    // The files are the file service's to keep.
    fixtureFiles.clear();
    return true;
}

// Tells only that the file exists; whether it can be read is found out by keepStateIn().
bool KorvainTestServer::hasSavedState(const QString &folder)
{
    return QFile::exists(folder + QLatin1String(StateFile));
}

// Loads the state saved in the folder, if there is one, and has the server save there from then
// on. With no file, the current state becomes the first one written. On false, `error` holds the
// reason unless it is null.
bool KorvainTestServer::keepStateIn(const QString &folder, QString *error)
{
    // Returns false itself, so that a failing step can report and leave in one statement.
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot make the state folder %1").arg(folder));
    // Sessions and keys live here: for the account that runs the server only.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (hasSavedState(folder)) {
        QFile file(folder + QLatin1String(StateFile));
        if (!file.open(QIODevice::ReadOnly))
            return fail(
                QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
        // Content that is not JSON gives an empty object, whose "format" reads as 0, so a damaged
        // file is refused by the check below and not taken for an empty state.
        const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
        QString problem;
        if (saved.value(QStringLiteral("format")).toInt() != StateFormat)
            return fail(
                QStringLiteral("%1 is not a saved state of this server").arg(file.fileName()));
        if (!serverState.restore(saved.value(QStringLiteral("state")).toObject(), &problem))
            return fail(QStringLiteral("%1: %2").arg(file.fileName(), problem));
        // Sessions and chat keys belong to the server, not to TestServerState, so they are
        // replaced here, and only after restore() has succeeded.
        sessionAccounts.clear();
        const QJsonObject sessions = saved.value(QStringLiteral("sessions")).toObject();
        for (auto it = sessions.constBegin(); it != sessions.constEnd(); ++it)
            sessionAccounts.insert(it.key().toLatin1(), it.value().toInt());
        wrappedChatKeys.clear();
        const QJsonObject chatKeys = saved.value(QStringLiteral("chat_keys")).toObject();
        for (auto chat = chatKeys.constBegin(); chat != chatKeys.constEnd(); ++chat) {
            const QJsonObject members = chat.value().toObject();
            // operator[] makes the chat's table at its first member, so a chat saved with no
            // members does not come back as an empty entry.
            for (auto member = members.constBegin(); member != members.constEnd(); ++member)
                wrappedChatKeys[chat.key().toInt()].insert(member.key().toInt(),
                                                           member.value().toObject());
        }
        // The lifetimes of opened self-destructing messages ran on while the server was down.
        for (auto it = serverState.dialogHistory.cbegin(); it != serverState.dialogHistory.cend();
             ++it) {
            for (const QJsonObject &record : it.value()) {
                const qint64 end = TestServerState::selfDestructionTime(record);
                // A record without a positive end time has nothing to schedule. The calls are made
                // while the loops hold iterators into dialogHistory, so expireSelfDestructing()
                // must not change that table before it returns.
                if (end > 0)
                    expireSelfDestructing(record.value(QStringLiteral("from")).toInt(),
                                          record.value(QStringLiteral("to")).toInt(),
                                          record.value(QStringLiteral("msg_id")).toInt(), end);
            }
        }
    }
    // Set only after loading: on a first call the folder is still empty until here, so a
    // saveState() in between would return without overwriting the file being read.
    stateFolder = folder;
    // saveState() returns nothing, so its success is read from savedBytes. Clearing it forces a
    // write even if the content is unchanged, and it is filled again only after a completed
    // commit; still empty below means the write failed.
    savedBytes.clear();
    saveState();
    if (savedBytes.isEmpty())
        return fail(QStringLiteral("cannot write the state into %1").arg(folder));
    return true;
}

// Does nothing until keepStateIn() has set a folder. A failed write is not reported: savedBytes
// keeps its old value, so the next call sees a difference and tries again.
void KorvainTestServer::saveState()
{
    if (stateFolder.isEmpty())
        return;
    QJsonObject sessions;
    for (auto it = sessionAccounts.constBegin(); it != sessionAccounts.constEnd(); ++it)
        sessions.insert(QString::fromLatin1(it.key()), it.value());
    QJsonObject chatKeys;
    // Two levels, chat id and then member id, both as decimal text: {"5": {"2": {...}}} is the
    // entry of member 2 in chat 5.
    for (auto chat = wrappedChatKeys.constBegin(); chat != wrappedChatKeys.constEnd(); ++chat) {
        QJsonObject members;
        for (auto member = chat.value().constBegin(); member != chat.value().constEnd(); ++member)
            members.insert(QString::number(member.key()), member.value());
        chatKeys.insert(QString::number(chat.key()), members);
    }
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{QStringLiteral("format"), StateFormat},
                                  {QStringLiteral("state"), serverState.saved()},
                                  {QStringLiteral("sessions"), sessions},
                                  {QStringLiteral("chat_keys"), chatKeys}})
            .toJson(QJsonDocument::Compact);
    // Skips the disk when nothing has changed since the last completed write. This works because
    // equal states serialise to equal bytes, which the sorting in the helpers above ensures.
    if (bytes == savedBytes)
        return;
    // Whole or not at all: the server may be killed at any moment.
    QSaveFile file(stateFolder + QLatin1String(StateFile));
    // QSaveFile writes to a temporary file, so the previous state.json stays in place until
    // commit().
    if (!file.open(QIODevice::WriteOnly))
        return;
    // Set before the first byte is written, so the sessions and keys are never in a file with
    // wider permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // commit() puts the temporary file in place of the old one. After a short write it is not
    // called, and QSaveFile discards the temporary file when it goes out of scope.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return;
    // Updated last, so it stands only for bytes that were committed.
    savedBytes = bytes;
}
