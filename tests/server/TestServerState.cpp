/*
 * Keeps a chat server's data in memory for tests: accounts with their contacts and sessions,
 * conversation keys, message histories and files, filled from a JSON fixture. load() puts the
 * accounts in place first, because reading the conversations adds files to them, and reads the
 * keys before the histories that are encrypted with them. The other methods answer from these same
 * containers and change them, mostly by finding an account by id and editing its JSON arrays.
 * Records hold encrypted text, and groupKeys() hands out the matching keys wrapped for the asking
 * account.
 */
#include "TestServerState.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTime>

#include <openssl/decoder.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// Appended to the password's bytes by credential() and storedPrivateKey(). It is added as a C
// string, so the array's closing zero is not hashed.
const char Salt[] = "tnb62ue9rhzxwv5yjg";

// The common reflected CRC-32, as in zlib, worked out bit by bit instead of from a table. Empty
// input gives 0.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        // Through quint8, because a negative char would be sign-extended and disturb the upper
        // bits too.
        crc ^= quint8(byte);
        // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Adds no padding, so `plain` must already be a multiple of 16 bytes: the final step fails on a
// partial block and the result is then empty. `key` must hold 32 bytes, since OpenSSL reads that
// many without being given a length.
QByteArray aes256Ecb(const QByteArray &plain, const QByteArray &key)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    // One block more than the input, the room OpenSSL may ask for; cut to the written length at
    // the end.
    QByteArray out(plain.size() + 16, '\0');
    int written = 0;
    int last = 0;
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr,
                           reinterpret_cast<const unsigned char *>(key.constData()),
                           nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &written,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          plain.size()) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + written,
                            &last) != 1)
        return QByteArray();
    out.resize(written + last);
    return out;
}

// `error` is written without a check, so it must not be null.
QString readText(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return QString();
    }
    return QString::fromLatin1(file.readAll());
}

} // namespace

// Accounts are gathered in a local list, so a bad account or a missing key file returns before a
// member has changed. A failure in loadConversations() or loadVaults() comes later, when the
// accounts have already been replaced.
bool TestServerState::load(const QString &path, QString *error)
{
    QString problem;
    // `error` may be null here, but readText() and loadConversations() write through their pointer
    // unchecked. They are given `problem`, whose text is then passed on through this.
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A syntax error gives a null document, so this catches it as well as valid JSON with an array
    // at the top.
    if (!document.isObject())
        return fail(
            QStringLiteral("%1: not a JSON object (%2)").arg(path, parseError.errorString()));
    const QJsonObject root = document.object();
    // Key files are named relative to the fixture, not to the working directory.
    const QString base = QFileInfo(path).absolutePath() + QLatin1Char('/');

    QVector<Account> accounts;
    const QJsonArray list = root.value(QStringLiteral("accounts")).toArray();
    for (const QJsonValue &value : list) {
        const QJsonObject object = value.toObject();
        Account account;
        account.id = object.value(QStringLiteral("id")).toInt();
        account.login = object.value(QStringLiteral("login")).toString();
        account.name = object.value(QStringLiteral("name")).toString();
        account.email = object.value(QStringLiteral("email")).toString();
        account.admin = object.value(QStringLiteral("admin")).toBool();
        account.password = object.value(QStringLiteral("password")).toString();
        account.credential = credential(account.password);
        // toInt() gives 0 for a missing or non-numeric id, so those are refused here too.
        if (account.id <= 0 || account.login.isEmpty())
            return fail(QStringLiteral("%1: an account needs an id and a login").arg(path));
        const QString privateFile = object.value(QStringLiteral("private_key")).toString();
        if (!privateFile.isEmpty()) {
            const QString pem = readText(base + privateFile, &problem);
            if (pem.isEmpty())
                return fail(problem);
            // Needs the password read above, because the stored key is encrypted under it.
            account.privateKey = storedPrivateKey(pem.toLatin1(), account.password);
        }
        const QString publicFile = object.value(QStringLiteral("public_key")).toString();
        if (!publicFile.isEmpty()) {
            account.publicKey = readText(base + publicFile, &problem);
            if (account.publicKey.isEmpty())
                return fail(problem);
        }
        account.groups = object.value(QStringLiteral("groups")).toArray();
        account.contacts = object.value(QStringLiteral("contacts")).toArray();
        account.chats = object.value(QStringLiteral("chats")).toArray();
        account.unread = object.value(QStringLiteral("unread")).toObject();
        account.infoPublic = object.value(QStringLiteral("info_public")).toObject();
        account.files = object.value(QStringLiteral("files")).toArray();
        // Other devices' sessions, last seen "idle_minutes" before the server started.
        for (const QJsonValue &item : object.value(QStringLiteral("sessions")).toArray()) {
            QJsonObject session = item.toObject();
            // take() removes the fixture's field, and last_change goes in its place. Five idle
            // minutes date the session 300 seconds back; a missing value gives the present moment.
            const qint64 idle = session.take(QStringLiteral("idle_minutes")).toInt() * 60;
            session.insert(QStringLiteral("last_change"),
                           QDateTime::currentSecsSinceEpoch() - idle);
            account.sessions << session;
        }
        accounts << account;
    }
    // Must come before loadConversations(), whose listFile() appends to these accounts.
    accountList = accounts;
    config = root.value(QStringLiteral("config")).toObject();
    organisation = root.value(QStringLiteral("organisation")).toObject();
    registrationCodes.clear();
    for (const QJsonValue &code : root.value(QStringLiteral("registration_codes")).toArray())
        registrationCodes << code.toString();
    resetCodes.clear();
    subscriptionRequests.clear();
    searchCodes.clear();
    dialogKeys.clear();
    nextMessageId = 1;
    // loadConversations() adds to these tables and histories, so without clearing them a second
    // load would keep the old messages beside the new ones.
    dialogKeyTable.clear();
    chatKeyTable.clear();
    dialogKeyHolders.clear();
    chatKeyHolders.clear();
    dialogHistory.clear();
    chatHistory.clear();
    fixtureFiles.clear();
    if (!loadConversations(root, &problem))
        return fail(QStringLiteral("%1: %2").arg(path, problem));
    if (!loadVaults(root, &problem))
        return fail(QStringLiteral("%1: %2").arg(path, problem));
    return true;
}

// Compares the login exactly, case included, unlike accountByEmail().
const TestServerState::Account *TestServerState::findAccount(const QString &login) const
{
    for (const Account &account : accountList) {
        if (account.login == login)
            return &account;
    }
    return nullptr;
}

// The pointer leads into accountList, so it must not be kept across addAccount() or load(), which
// grow or replace the list.
TestServerState::Account *TestServerState::findAccount(const QString &login)
{
    for (Account &account : accountList) {
        if (account.login == login)
            return &account;
    }
    return nullptr;
}

TestServerState::Account *TestServerState::account(int id)
{
    for (Account &account : accountList) {
        if (account.id == id)
            return &account;
    }
    return nullptr;
}

// An empty address matches nobody; otherwise it would find the first account that has no email.
TestServerState::Account *TestServerState::accountByEmail(const QString &email)
{
    for (Account &account : accountList) {
        if (!email.isEmpty() && account.email.compare(email, Qt::CaseInsensitive) == 0)
            return &account;
    }
    return nullptr;
}

// The new id is one above the highest in use, but at least 1001: accounts 1 and 2 lead to 1001, an
// account 1500 to 1501. `credential` is stored as given, so it has to be the derived string and
// not the password.
int TestServerState::addAccount(const QString &login, const QString &name,
                                const QString &credential)
{
    int id = 1000;
    for (const Account &account : qAsConst(accountList))
        id = qMax(id, account.id);
    Account account;
    account.id = id + 1;
    account.login = login;
    account.name = name;
    account.credential = credential;
    accountList << account;
    return account.id;
}

// The account's own object comes first among the users, then its contacts in list order. For an
// unknown account the reply holds nothing but the command.
QJsonObject TestServerState::contactList(int accountId, const QSet<int> &online) const
{
    const Account *own = find(accountId);
    QJsonObject reply{{QStringLiteral("command"), QStringLiteral("contact_list")}};
    if (!own)
        return reply;

    // As contactRecord() for each entry, with the accounts and the entries looked up by id
    // once: the benchmarks' list has ten thousand contacts.
    QHash<int, const Account *> byId;
    byId.reserve(accountList.size());
    // The first account with an id wins, as in find().
    for (const Account &account : accountList) {
        if (!byId.contains(account.id))
            byId.insert(account.id, &account);
    }
    // Here too the first entry wins for a repeated id, which is the one contactEntry() would
    // return.
    QHash<int, QJsonObject> firstEntry;
    for (const QJsonValue &value : own->contacts) {
        const QJsonObject entry = value.toObject();
        const int id = entry.value(QStringLiteral("id")).toInt();
        if (!firstEntry.contains(id))
            firstEntry.insert(id, entry);
    }
    QJsonArray users{userObject(*own, online)};
    for (const QJsonValue &value : own->contacts) {
        const int id = value.toObject().value(QStringLiteral("id")).toInt();
        // Null for an id without an account, so such a contact is left out of the reply.
        const Account *contact = byId.value(id);
        if (!contact)
            continue;
        QJsonObject user = userObject(*contact, online);
        const QJsonObject entry = firstEntry.value(id);
        // Inserted over the account's fields, so a "name" in the contact entry replaces the
        // account's own name.
        for (auto it = entry.constBegin(); it != entry.constEnd(); ++it)
            user.insert(it.key(), it.value());
        users << user;
    }
    reply.insert(QStringLiteral("groups"), own->groups);
    reply.insert(QStringLiteral("users"), users);
    reply.insert(QStringLiteral("chats"), own->chats);
    return reply;
}

// An unknown login gives the same empty array as an account without contacts.
QJsonArray TestServerState::contacts(const QString &login) const
{
    const Account *own = findAccount(login);
    return own ? own->contacts : QJsonArray();
}

QJsonArray TestServerState::groups(const QString &login) const
{
    const Account *own = findAccount(login);
    return own ? own->groups : QJsonArray();
}

QJsonArray TestServerState::chats(const QString &login) const
{
    const Account *own = findAccount(login);
    return own ? own->chats : QJsonArray();
}

// Empty both for an unknown account and for a contact that is not listed; contactRecord() then
// merges nothing.
QJsonObject TestServerState::contactEntry(int accountId, int contactId) const
{
    const Account *own = find(accountId);
    if (!own)
        return QJsonObject();
    const int at = indexOfId(own->contacts, contactId);
    return at < 0 ? QJsonObject() : own->contacts.at(at).toObject();
}

// Replaces a whole entry with the same id instead of merging, so fields absent from `entry` are
// lost. Only this account's list changes, not the contact's.
void TestServerState::setContactEntry(int accountId, const QJsonObject &entry)
{
    Account *own = account(accountId);
    if (!own)
        return;
    const int at = indexOfId(own->contacts, entry.value(QStringLiteral("id")).toInt());
    if (at < 0)
        own->contacts.append(entry);
    else
        own->contacts.replace(at, entry);
}

// Returns false when there was nothing to remove, an unknown account included.
bool TestServerState::removeContactEntry(int accountId, int contactId)
{
    Account *own = account(accountId);
    const int at = own ? indexOfId(own->contacts, contactId) : -1;
    if (at < 0)
        return false;
    own->contacts.removeAt(at);
    return true;
}

// The single-contact form of what contactList() builds. That method repeats this merge with its
// own lookups, so a change to the fields or their order has to be made in both.
QJsonObject TestServerState::contactRecord(int accountId, int contactId,
                                           const QSet<int> &online) const
{
    const Account *contact = find(contactId);
    if (!contact)
        return QJsonObject();
    QJsonObject user = userObject(*contact, online);
    const QJsonObject entry = contactEntry(accountId, contactId);
    for (auto it = entry.constBegin(); it != entry.constEnd(); ++it)
        user.insert(it.key(), it.value());
    return user;
}

// The contact lists read backwards: those who list this account. There is no reverse index, so
// each account's list is scanned. An account that lists itself is not its own watcher.
QVector<int> TestServerState::watchers(int accountId) const
{
    QVector<int> list;
    for (const Account &account : accountList) {
        if (account.id != accountId && indexOfId(account.contacts, accountId) >= 0)
            list << account.id;
    }
    return list;
}

// Finds the pattern anywhere in a login or name, ignoring case, and leaves out the searcher. A
// current search code adds its owner even when neither of the two contains it.
QJsonArray TestServerState::search(int accountId, const QString &text) const
{
    // Short patterns would hand out the whole directory.
    const QString pattern = text.trimmed();
    // A missing setting reads as 0 and is raised to 1, so an empty pattern never gets through.
    const int minimum = qMax(1, config.value(QStringLiteral("SEARCH_LENGTH")).toInt());
    QJsonArray results;
    if (pattern.size() < minimum)
        return results;
    // Looked up by the upper-cased pattern, so searchCodes has to be keyed in upper case.
    const SearchCode code = searchCodes.value(pattern.toUpper());
    // An expired code gives owner 0, which matches no account: load() refuses ids below 1 and
    // addAccount() starts above 1000.
    const int codeOwner = code.expiresAt > QDateTime::currentSecsSinceEpoch() ? code.account : 0;
    for (const Account &account : accountList) {
        if (account.id == accountId ||
            (account.id != codeOwner && !account.login.contains(pattern, Qt::CaseInsensitive) &&
             !account.name.contains(pattern, Qt::CaseInsensitive)))
            continue;
        // "auth" is taken from the searcher's own entry for the match, and is "undefined" when
        // there is none.
        const QJsonObject entry = contactEntry(accountId, account.id);
        results << QJsonObject{
            {QStringLiteral("id"), account.id},
            {QStringLiteral("login"), account.login},
            {QStringLiteral("name"), account.name},
            {QStringLiteral("auth"),
             entry.value(QStringLiteral("auth")).toString(QStringLiteral("undefined"))}};
    }
    return results;
}

QString TestServerState::publicSessionId(const QString &sessionId)
{
    return sessionId.left(16);
}

// Takes either the full session id or its public form. An empty id is refused first, because it
// would match an entry that has no session_id.
int TestServerState::sessionIndex(int accountId, const QString &id) const
{
    const Account *own = find(accountId);
    if (!own || id.isEmpty())
        return -1;
    for (int i = 0; i < own->sessions.size(); ++i) {
        const QString full =
            own->sessions.at(i).toObject().value(QStringLiteral("session_id")).toString();
        if (full == id || publicSessionId(full) == id)
            return i;
    }
    return -1;
}

// Takes the session away from the other accounts before storing it, so that it belongs to one
// account at a time. This happens even if `accountId` turns out to be unknown.
void TestServerState::setSession(int accountId, const QJsonObject &session)
{
    const QString id = session.value(QStringLiteral("session_id")).toString();
    // removeSession() edits accounts during this walk but adds or removes none, so the indexes
    // stay valid.
    for (int i = 0; i < accountList.size(); ++i) {
        if (accountList.at(i).id != accountId)
            removeSession(accountList.at(i).id, id);
    }
    Account *own = account(accountId);
    if (!own)
        return;
    const int at = sessionIndex(accountId, id);
    if (at < 0)
        own->sessions.append(session);
    else
        own->sessions.replace(at, session);
}

bool TestServerState::removeSession(int accountId, const QString &sessionId)
{
    Account *own = account(accountId);
    const int at = own ? sessionIndex(accountId, sessionId) : -1;
    if (at < 0)
        return false;
    own->sessions.removeAt(at);
    return true;
}

// Counters are nested as unread[kind][id], the id written as decimal text because JSON keys are
// strings. A missing account, kind or id reads as 0.
int TestServerState::unreadCount(int accountId, const QString &kind, int id) const
{
    const Account *own = find(accountId);
    if (!own)
        return 0;
    return own->unread.value(kind).toObject().value(QString::number(id)).toInt();
}

// A count of 0 or less removes the counter instead of storing it, and unreadCount() reads the
// missing key as 0 again.
void TestServerState::setUnreadCount(int accountId, const QString &kind, int id, int count)
{
    Account *own = account(accountId);
    if (!own)
        return;
    // toObject() returns a copy, so the changed counters have to be put back at the end.
    QJsonObject counters = own->unread.value(kind).toObject();
    if (count > 0)
        counters.insert(QString::number(id), count);
    else
        counters.remove(QString::number(id));
    own->unread.insert(kind, counters);
}

// Counts the ids this account has not reported before and remembers them. After a report of {1,
// 2}, one of {2, 3} returns 1, and repeating it returns 0.
int TestServerState::firstReadReports(int accountId, const QSet<int> &ids)
{
    QSet<int> &reported = reportedRead[accountId];
    int first = 0;
    for (const int id : ids) {
        if (!reported.contains(id)) {
            reported.insert(id);
            ++first;
        }
    }
    return first;
}

void TestServerState::addUnread(int accountId, const QString &kind, int id)
{
    setUnreadCount(accountId, kind, id, unreadCount(accountId, kind, id) + 1);
}

// Looks through the groups of all accounts, so a new id is unused in each of them. It depends only
// on the groups present now: once the highest is deleted, its id is given out again.
int TestServerState::nextGroupId() const
{
    int id = 0;
    for (const Account &account : accountList) {
        for (const QJsonValue &group : account.groups)
            id = qMax(id, group.toObject().value(QStringLiteral("id")).toInt());
    }
    return id + 1;
}

const TestServerState::Account *TestServerState::find(int id) const
{
    for (const Account &account : accountList) {
        if (account.id == id)
            return &account;
    }
    return nullptr;
}

// The fields that do not depend on who is looking; the viewer's own entry is merged in by the
// callers. Empty pub_key and info_public are left out instead of being sent empty.
QJsonObject TestServerState::userObject(const Account &account, const QSet<int> &online)
{
    QJsonObject user{{QStringLiteral("id"), account.id},
                     {QStringLiteral("login"), account.login},
                     {QStringLiteral("name"), account.name},
                     {QStringLiteral("status"), online.contains(account.id)
                                                    ? QStringLiteral("online")
                                                    : QStringLiteral("offline")}};
    if (!account.publicKey.isEmpty())
        user.insert(QStringLiteral("pub_key"), account.publicKey);
    if (!account.infoPublic.isEmpty())
        user.insert(QStringLiteral("info_public"), account.infoPublic);
    return user;
}

// An element without a numeric id reads as id 0, so callers should look for ids of 1 and above.
// Returns -1 if nothing matches.
int TestServerState::indexOfId(const QJsonArray &list, int id)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).toObject().value(QStringLiteral("id")).toInt() == id)
            return i;
    }
    return -1;
}

// SHA-512 over the password followed by the 32 raw bytes of its salted SHA-256, as 128 lower-case
// hex digits. The inner digest goes in as bytes, not as hex; anyone computing the same credential
// has to do likewise.
QString TestServerState::credential(const QString &password)
{
    const QByteArray bytes = password.toUtf8();
    const QByteArray inner = QCryptographicHash::hash(bytes + Salt, QCryptographicHash::Sha256);
    return QString::fromLatin1(
        QCryptographicHash::hash(bytes + inner, QCryptographicHash::Sha512).toHex());
}

// Before base64 the result is two zero bytes in the clear, then the encrypted blocks: the PEM's
// CRC-32 with its lowest byte first, the PEM, and the padding. The key is the salted SHA-256 of
// the password, which has just the 32 bytes aes256Ecb() needs.
QString TestServerState::storedPrivateKey(const QByteArray &pem, const QString &password)
{
    const QByteArray key =
        QCryptographicHash::hash(password.toUtf8() + Salt, QCryptographicHash::Sha256);
    const quint32 crc = crc32(pem);
    QByteArray plain;
    for (int shift = 0; shift < 32; shift += 8)
        plain.append(char((crc >> shift) & 0xFF));
    plain.append(pem);
    // Always 1 to 16 bytes, each holding the count: 100 bytes get twelve bytes of value 12, and 96
    // get a full block of 16. A reader can therefore take the last byte as the number to drop.
    const int pad = 16 - plain.size() % 16;
    plain.append(QByteArray(pad, char(pad)));
    return QString::fromLatin1((QByteArray(2, '\0') + aes256Ecb(plain, key)).toBase64());
}

namespace {

// The layout of storedPrivateKey(), with the key given directly. Empty input still makes 18 bytes:
// the two leading zeros and one block of four checksum and twelve padding bytes.
QByteArray encryptedBuffer(const QByteArray &plain, const QByteArray &key)
{
    const quint32 crc = crc32(plain);
    QByteArray stream;
    for (int shift = 0; shift < 32; shift += 8)
        stream.append(char((crc >> shift) & 0xFF));
    stream.append(plain);
    const int pad = 16 - stream.size() % 16;
    stream.append(QByteArray(pad, char(pad)));
    return QByteArray(2, '\0') + aes256Ecb(stream, key);
}

// 32 bytes written as 64 hex digits; empty for anything else.
QByteArray keyFromHex(const QJsonValue &value)
{
    // fromHex() skips characters that are not hex digits, so the text's length is checked as well:
    // 64 digits with a space among them would also decode to 32 bytes.
    const QByteArray key = QByteArray::fromHex(value.toString().toLatin1());
    return key.size() == 32 && value.toString().size() == 64 ? key : QByteArray();
}

// "days_ago" days before today at "at" ("HH:mm"), never later than now.
qint64 fixtureTime(int daysAgo, const QString &at, qint64 now)
{
    // A missing or malformed time is taken as noon.
    const QTime time = QTime::fromString(at, QStringLiteral("HH:mm"));
    const QDateTime when(QDate::currentDate().addDays(-daysAgo),
                         time.isValid() ? time : QTime(12, 0));
    // A row dated today at 23:00 and loaded at 10:00 is placed at 09:59.
    return qMin(when.toSecsSinceEpoch(), now - 60);
}

} // namespace

// Two users make an entry a dialog; otherwise it belongs to a chat. On failure `error`, which must
// not be null, is set, and what was read up to then stays in the tables.
bool TestServerState::loadConversations(const QJsonObject &root, QString *error)
{
    for (const QJsonValue &value : root.value(QStringLiteral("conversation_keys")).toArray()) {
        const QJsonObject entry = value.toObject();
        QMap<int, QByteArray> table;
        const QJsonObject keys = entry.value(QStringLiteral("keys")).toObject();
        for (auto it = keys.constBegin(); it != keys.constEnd(); ++it) {
            const QByteArray key = keyFromHex(it.value());
            // Versions start at 1. One that is not a number reads as 0 and is refused as well.
            if (it.key().toInt() < 1 || key.isEmpty()) {
                *error = QStringLiteral("conversation key %1 is not 32 bytes in hex").arg(it.key());
                return false;
            }
            table.insert(it.key().toInt(), key);
        }
        QSet<int> holders;
        for (const QJsonValue &holder : entry.value(QStringLiteral("held_by")).toArray())
            holders << holder.toInt();
        const QJsonArray users = entry.value(QStringLiteral("users")).toArray();
        QHash<int, QSet<int>> *heldBy = nullptr;
        if (users.size() == 2) {
            // The pair must not depend on the order of the users, because addDialogRecord() and
            // markDialogRead() may name the same two the other way round.
            const QPair<int, int> pair = dialog(users.at(0).toInt(), users.at(1).toInt());
            // Inserting a map merges it, so a later entry for the same conversation adds versions
            // and replaces those with equal numbers.
            dialogKeyTable[pair].insert(table);
            heldBy = &dialogKeyHolders[pair];
        } else {
            const int chatId = entry.value(QStringLiteral("chat")).toInt();
            chatKeyTable[chatId].insert(table);
            heldBy = &chatKeyHolders[chatId];
        }
        // Without "held_by" no holders are recorded, and groupKeys() then does not restrict the
        // version.
        for (auto it = table.constBegin(); !holders.isEmpty() && it != table.constEnd(); ++it)
            heldBy->insert(it.key(), holders);
    }

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonArray conversations = root.value(QStringLiteral("history")).toArray();
    for (int c = 0; c < conversations.size(); ++c) {
        const QJsonObject conversation = conversations.at(c).toObject();
        const QJsonArray users = conversation.value(QStringLiteral("users")).toArray();
        const bool isDialog = users.size() == 2;
        const int chatId = conversation.value(QStringLiteral("chat")).toInt();
        // Empty if the fixture gives no keys for the conversation. Texts then get a random key,
        // while a file is refused.
        const QMap<int, QByteArray> keys =
            isDialog ? dialogKeyTable.value(dialog(users.at(0).toInt(), users.at(1).toInt()))
                     : chatKeyTable.value(chatId);
        if (!isDialog && chatId <= 0) {
            *error = QStringLiteral("a history needs two users or a chat");
            return false;
        }

        // The fixture's rows, then the generated chatter of whole days.
        QVector<QJsonObject> rows;
        for (const QJsonValue &row : conversation.value(QStringLiteral("records")).toArray())
            rows << row.toObject();
        const QJsonArray texts = conversation.value(QStringLiteral("texts")).toArray();
        QJsonArray senders = conversation.value(QStringLiteral("senders")).toArray();
        // A conversation that names neither senders nor users leaves this empty, and the generator
        // is skipped.
        if (senders.isEmpty())
            senders = users;
        // The seed includes `c`, so each conversation has its own sequence. Every draw advances
        // it, so adding or reordering calls to bounded() changes all the chatter that follows.
        QRandomGenerator random(quint32(15 + c)); // the same demo at every start
        for (const QJsonValue &item : conversation.value(QStringLiteral("generate")).toArray()) {
            const QJsonObject block = item.toObject();
            const int from = block.value(QStringLiteral("from_days_ago")).toInt();
            const int to = block.value(QStringLiteral("to_days_ago")).toInt();
            const int perDay = block.value(QStringLiteral("per_day")).toInt();
            // The code below divides by perDay and picks from both arrays, so none of them may be
            // zero or empty.
            if (texts.isEmpty() || senders.isEmpty() || perDay <= 0)
                break;
            int sender = 0;
            // From older to newer, both ends included: from 3 to 1 makes days 3, 2 and 1.
            for (int day = from; day >= to; --day) {
                // The day's messages are spread over the twelve hours from 08:00. With 24 a day
                // the step is 1800 seconds, and i = 3 falls at 09:30 plus less than 15 minutes.
                const int step = 12 * 3600 / perDay;
                for (int i = 0; i < perDay; ++i) {
                    // The next sender takes over in about 40 of 100 cases, so one person often
                    // writes several messages in a row.
                    if (random.bounded(100) < 40)
                        sender = (sender + 1) % senders.size();
                    // The shift stays below half a step, which keeps the messages in order.
                    // bounded() needs a positive limit, hence the qMax() for steps under 2
                    // seconds.
                    const int second = 8 * 3600 + i * step + int(random.bounded(qMax(1, step / 2)));
                    QJsonObject row{
                        {QStringLiteral("type"), QStringLiteral("msg")},
                        {QStringLiteral("from"), senders.at(sender)},
                        {QStringLiteral("text"), texts.at(int(random.bounded(texts.size())))},
                        {QStringLiteral("days_ago"), day},
                        {QStringLiteral("at"),
                         QTime(0, 0).addSecs(second).toString(QStringLiteral("HH:mm"))}};
                    if (block.contains(QStringLiteral("key_version")))
                        row.insert(QStringLiteral("key_version"),
                                   block.value(QStringLiteral("key_version")));
                    rows << row;
                }
            }
        }

        QVector<QJsonObject> records;
        for (const QJsonObject &row : qAsConst(rows)) {
            // Only the copy loses the fixture's own fields; `row` still has them for the steps
            // below.
            QJsonObject record = row;
            record.remove(QStringLiteral("days_ago"));
            record.remove(QStringLiteral("at"));
            record.remove(QStringLiteral("text"));
            const int daysAgo = row.value(QStringLiteral("days_ago")).toInt();
            record.insert(QStringLiteral("receivedtime"),
                          fixtureTime(daysAgo, row.value(QStringLiteral("at")).toString(), now));
            const int from = row.value(QStringLiteral("from")).toInt();
            // The receiver is whichever user is not the sender. markDialogRead() goes by "to", so
            // a dialog record needs it.
            if (isDialog && !record.contains(QStringLiteral("to")))
                record.insert(QStringLiteral("to"),
                              from == users.at(0).toInt() ? users.at(1) : users.at(0));
            if (!isDialog)
                record.insert(QStringLiteral("chat_id"), chatId);
            if (row.contains(QStringLiteral("file"))) {
                // A file sent in the conversation: its container goes to the file service, its
                // record to the history and to the lists of everyone who sees it.
                const QJsonObject file = row.value(QStringLiteral("file")).toObject();
                // The newest version by default, as QMap keeps its keys sorted. lastKey() must not
                // be called on an empty map, hence the test.
                const int version = row.value(QStringLiteral("key_version"))
                                        .toInt(keys.isEmpty() ? 1 : keys.lastKey());
                const QByteArray content =
                    file.value(QStringLiteral("content")).toString().toUtf8();
                const QString name = file.value(QStringLiteral("name")).toString();
                if (name.isEmpty() || !keys.contains(version)) {
                    *error = QStringLiteral("a file needs a name and a held key version");
                    return false;
                }
                // Made from the name and the conversation's index, so it is the same at each
                // start, and a name used in two conversations gives two keys.
                const QString fileKey = QString::fromLatin1(
                    QCryptographicHash::hash(name.toUtf8() + QByteArray::number(c),
                                             QCryptographicHash::Sha256)
                        .toHex()
                        .left(16));
                const QByteArray container = encryptedBuffer(content, keys.value(version));
                fixtureFiles << StoredFile{fileKey, name, from, container};
                // The record a sender makes of the file service's answer: "size" is what the
                // service stores, the container.
                const QJsonObject info{{QStringLiteral("key"), fileKey},
                                       {QStringLiteral("name"), name},
                                       {QStringLiteral("size"), QString::number(container.size())}};
                // From here the record only describes the file, as JSON text in "msg"; the
                // encrypted content is kept in fixtureFiles.
                record.remove(QStringLiteral("file"));
                record.insert(QStringLiteral("type"), QStringLiteral("file_sent"));
                record.insert(QStringLiteral("key_version"), version);
                record.insert(QStringLiteral("msg"), QString::fromUtf8(QJsonDocument(info).toJson(
                                                         QJsonDocument::Compact)));
                if (!record.contains(QStringLiteral("readed")))
                    record.insert(QStringLiteral("readed"), 1);
                // Has to follow the steps that set "to" and "receivedtime", since both are read
                // back from the record.
                listFile(from, record.value(QStringLiteral("to")).toInt(), chatId, info, version,
                         qint64(record.value(QStringLiteral("receivedtime")).toDouble()));
            }
            if (row.contains(QStringLiteral("text"))) {
                // A version nobody holds gets a key nobody holds.
                const int version = row.value(QStringLiteral("key_version"))
                                        .toInt(keys.isEmpty() ? 1 : keys.lastKey());
                QByteArray key = keys.value(version);
                if (key.isEmpty()) {
                    key = QByteArray(32, '\0');
                    // Eight 32-bit words fill the 32 bytes. Drawn from the system generator, so
                    // the seeded sequence of `random` is not involved.
                    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(key.data()),
                                                          8);
                }
                record.insert(QStringLiteral("key_version"), version);
                record.insert(QStringLiteral("msg"),
                              encryptedText(row.value(QStringLiteral("text")).toString(), key));
                // Unless the row says otherwise, messages from earlier days count as read and
                // today's as unread.
                if (!record.contains(QStringLiteral("readed")))
                    record.insert(QStringLiteral("readed"), daysAgo > 0 ? 1 : 0);
                if (record.value(QStringLiteral("type")) == QLatin1String("msg_sd")) {
                    // Kept as "sendSDMsg" keeps it: the text aside until it is shown.
                    record.insert(QStringLiteral("sd_text"), record.value(QStringLiteral("msg")));
                    // take() moves "ttl" from the record into this JSON, where
                    // selfDestructionTime() looks for it. dialogRecordFor() later adds the text to
                    // the same object.
                    record.insert(QStringLiteral("msg"),
                                  QString::fromUtf8(QJsonDocument(QJsonObject{
                                                        {QStringLiteral("ttl"), record.take(QStringLiteral("ttl"))},
                                                        {QStringLiteral("time_passed"), 0}})
                                                        .toJson(QJsonDocument::Compact)));
                }
            }
            records << record;
        }
        // Sorted before the ids are given out, because historyPage() walks back from the end and
        // pages by id. The sort is stable, so rows of the same minute keep their fixture order.
        std::stable_sort(records.begin(), records.end(),
                         [](const QJsonObject &a, const QJsonObject &b) {
                             return a.value(QStringLiteral("receivedtime")).toDouble() <
                                    b.value(QStringLiteral("receivedtime")).toDouble();
                         });
        for (QJsonObject &record : records)
            record.insert(QStringLiteral("msg_id"), takeMessageId());
        if (isDialog)
            dialogHistory[dialog(users.at(0).toInt(), users.at(1).toInt())] += records;
        else
            chatHistory[chatId] += records;
    }
    return true;
}

// A non-zero `peer` means the dialog with that account; with 0 the chat is meant, and only its
// members get keys. Version 3 appears in the reply as "3_v".
QJsonObject TestServerState::groupKeys(int accountId, int peer, int chatId) const
{
    const Account *own = find(accountId);
    if (!own || (peer == 0 && !isChatMember(accountId, chatId)))
        return QJsonObject();
    const QMap<int, QByteArray> table =
        peer ? dialogKeyTable.value(dialog(accountId, peer)) : chatKeyTable.value(chatId);
    QJsonObject keys;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QHash<int, QSet<int>> holders =
        peer ? dialogKeyHolders.value(dialog(accountId, peer)) : chatKeyHolders.value(chatId);
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        // A version with recorded holders is passed over for accounts not among them; one without
        // is given out.
        if (holders.contains(it.key()) && !holders.value(it.key()).contains(accountId))
            continue;
        // Empty when the account has no usable public key; the version is then left out.
        const QString wrapped = wrapKey(it.value(), own->publicKey);
        if (!wrapped.isEmpty())
            keys.insert(QString::number(it.key()) + QStringLiteral("_v"),
                        QJsonObject{{QStringLiteral("group_key"), wrapped},
                                    {QStringLiteral("gdate"), now}});
    }
    // Keys saved in dialogKeys replace the ones above that have the same name. The pair is in the
    // order account, peer here, so each side has its own entries.
    if (peer) {
        const QJsonObject saved = dialogKeys.value(qMakePair(accountId, peer));
        for (auto it = saved.constBegin(); it != saved.constEnd(); ++it)
            keys.insert(it.key(), it.value());
    }
    return keys;
}

// One above the highest version: 1 for a chat without keys, 4 if 1 and 3 exist. Earlier versions
// stay, as older messages still need them. No holders are recorded, so groupKeys() does not
// restrict the new version to some of the members.
int TestServerState::addChatKey(int chatId, const QByteArray &key)
{
    QMap<int, QByteArray> &table = chatKeyTable[chatId];
    const int version = (table.isEmpty() ? 0 : table.lastKey()) + 1;
    table.insert(version, key);
    return version;
}

// Membership is stored with the accounts: a member is one whose own chat list contains the chat.
QVector<int> TestServerState::chatMembers(int chatId) const
{
    QVector<int> members;
    for (const Account &account : accountList) {
        if (indexOfId(account.chats, chatId) >= 0)
            members << account.id;
    }
    return members;
}

// The id must be positive because indexOfId() reads a missing id as 0, so chat 0 could match an
// entry without one.
bool TestServerState::isChatMember(int accountId, int chatId) const
{
    const Account *own = find(accountId);
    return own && chatId > 0 && indexOfId(own->chats, chatId) >= 0;
}

// Overwrites msg_id, "from" and "to" whatever `record` brought, but keeps a receivedtime it
// already has. `record` is a copy, so the caller needs the returned one to learn the id.
QJsonObject TestServerState::addDialogRecord(int from, int to, QJsonObject record)
{
    record.insert(QStringLiteral("msg_id"), takeMessageId());
    record.insert(QStringLiteral("from"), from);
    record.insert(QStringLiteral("to"), to);
    if (!record.contains(QStringLiteral("receivedtime")))
        record.insert(QStringLiteral("receivedtime"), QDateTime::currentSecsSinceEpoch());
    dialogHistory[dialog(from, to)] << record;
    return record;
}

// An empty `ids` marks all that the reader has received in this dialog. The records are changed in
// place in dialogHistory.
void TestServerState::markDialogRead(int reader, int peer, const QSet<int> &ids)
{
    for (QJsonObject &record : dialogHistory[dialog(reader, peer)]) {
        // Only its receiver reads a message: the sender's own receipts leave it as it was.
        if (record.value(QStringLiteral("to")).toInt() == reader
            && (ids.isEmpty() || ids.contains(record.value(QStringLiteral("msg_id")).toInt())))
            record.insert(QStringLiteral("readed"), 1);
    }
}

// As addDialogRecord(), but "from" is not set here, so the caller has to supply it in `record`.
QJsonObject TestServerState::addChatRecord(int chatId, QJsonObject record)
{
    record.insert(QStringLiteral("msg_id"), takeMessageId());
    record.insert(QStringLiteral("chat_id"), chatId);
    if (!record.contains(QStringLiteral("receivedtime")))
        record.insert(QStringLiteral("receivedtime"), QDateTime::currentSecsSinceEpoch());
    chatHistory[chatId] << record;
    return record;
}

// Gives each person who sees the file an entry of their own. With `chatId` 0 these are `from` and
// `to`; otherwise they are the chat's members, and `to` is not used.
void TestServerState::listFile(int from, int to, int chatId, const QJsonObject &info,
                               int keyVersion, qint64 time)
{
    // One above the highest id in all lists, so 8 if 7 is the highest. Found once before the
    // entries are added, so that all of them share it.
    int fileId = 1;
    for (const Account &account : qAsConst(accountList)) {
        for (const QJsonValue &file : account.files)
            fileId = qMax(fileId, file.toObject().value(QStringLiteral("file_id")).toInt() + 1);
    }
    // `my` is 1 in the sender's entry and 0 elsewhere. An id without an account is skipped.
    const auto list = [&](int accountId, int my, int peer) {
        if (Account *holder = account(accountId)) {
            holder->files.append(QJsonObject{
                {QStringLiteral("file_id"), fileId},
                {QStringLiteral("name"), info.value(QStringLiteral("name"))},
                {QStringLiteral("size"), info.value(QStringLiteral("size"))},
                {QStringLiteral("my"), my},
                {QStringLiteral("account_id"), accountId},
                {QStringLiteral("user_id"), peer},
                {QStringLiteral("chat_id"), chatId},
                {QStringLiteral("sender_id"), from},
                {QStringLiteral("time"), time},
                {QStringLiteral("key_version"), keyVersion},
                {QStringLiteral("file_key"), info.value(QStringLiteral("key"))}});
        }
    };
    if (chatId == 0) {
        list(from, 1, to);
        // A file sent to oneself is listed once.
        if (to != from)
            list(to, 0, from);
    } else {
        for (const int member : chatMembers(chatId))
            list(member, member == from ? 1 : 0, from);
    }
}

namespace {

// Fields kept only in the stored record of a self-destructing message: the text set aside, and the
// time it was opened. dialogRecordFor() takes both out of the copy a viewer gets.
const QString SdText = QStringLiteral("sd_text");
const QString SdOpened = QStringLiteral("sd_opened");

// Gives an empty object if "msg" is not JSON, so lookups in it fall back to their defaults.
QJsonObject innerOf(const QJsonObject &record)
{
    return QJsonDocument::fromJson(record.value(QStringLiteral("msg")).toString().toUtf8())
        .object();
}

} // namespace

// Works on a copy, so the stored record keeps its hidden fields. Until the message is opened, only
// the sender gets the text; the receiver's "msg" stays as stored. Once it is opened both get the
// text, with the seconds since then in time_passed.
QJsonObject TestServerState::dialogRecordFor(int viewer, QJsonObject record)
{
    const QJsonValue text = record.take(SdText);
    const QJsonValue opened = record.take(SdOpened);
    // take() returns undefined for a missing key, which tells a message not yet opened from one
    // with a time.
    const bool shown = !opened.isUndefined();
    if (text.isUndefined() || (!shown && record.value(QStringLiteral("from")).toInt() != viewer))
        return record;
    QJsonObject inner = innerOf(record);
    inner.insert(QStringLiteral("text"), text);
    if (shown) {
        inner.insert(QStringLiteral("time_passed"),
                     QDateTime::currentSecsSinceEpoch() - qint64(opened.toDouble()));
        if (record.contains(QStringLiteral("type")))
            record.insert(QStringLiteral("type"), QStringLiteral("msg_sd_started"));
    }
    record.insert(QStringLiteral("msg"),
                  QString::fromUtf8(QJsonDocument(inner).toJson(QJsonDocument::Compact)));
    return record;
}

// Starts the clock once: a second call returns false and keeps the first time, as does a record
// without text set aside. The change is made in the record passed in, so this has to be the stored
// one.
bool TestServerState::openSelfDestructing(QJsonObject &record, qint64 now)
{
    if (!record.contains(SdText) || record.contains(SdOpened))
        return false;
    record.insert(SdOpened, now);
    return true;
}

// Opened at 1000 with a ttl of 30 gives 1030. 0 stands for no deadline, because the message is not
// self-destructing or has not been opened, and must not be taken for a time in the past.
qint64 TestServerState::selfDestructionTime(const QJsonObject &record)
{
    if (!record.contains(SdText) || !record.contains(SdOpened))
        return 0;
    return qint64(record.value(SdOpened).toDouble()) +
           innerOf(record).value(QStringLiteral("ttl")).toInt();
}

// Newest first, with ids below `msgId`, which may be a number or text. With ids 1 to 25 and no
// `msgId` the first page is 25 to 16, and asking with 16 then gives 15 to 6. Text that is not a
// number gives an empty page.
QJsonArray TestServerState::historyPage(const QVector<QJsonObject> &records,
                                        const QJsonValue &msgId, int count)
{
    // Above every id, so a missing or empty `msgId` starts from the newest record.
    qint64 below = std::numeric_limits<qint64>::max();
    if (msgId.isDouble()) {
        below = qint64(msgId.toDouble());
    } else if (!msgId.toString().isEmpty()) {
        bool ok = false;
        below = msgId.toString().toLongLong(&ok);
        if (!ok)
            return QJsonArray();
    }
    // Counts outside 1 to 10 are not clamped to the nearer end: 0, -1 and 50 all become 10.
    if (count <= 0 || count > 10)
        count = 10;
    QJsonArray page;
    for (int i = records.size() - 1; i >= 0 && page.size() < count; --i) {
        if (records.at(i).value(QStringLiteral("msg_id")).toDouble() < below)
            page << records.at(i);
    }
    return page;
}

QString TestServerState::encryptedText(const QString &text, const QByteArray &key)
{
    return QString::fromLatin1(encryptedBuffer(text.toUtf8(), key).toBase64());
}

// Encrypts `key` with RSA-OAEP, using SHA-1 for both digests, and returns base64. Every failure
// gives an empty string, which groupKeys() takes as a sign to leave the version out. OAEP is
// randomised, so the same key gives a different text each time.
QString TestServerState::wrapKey(const QByteArray &key, const QString &publicKeyPem)
{
    const QByteArray pem = publicKeyPem.toLatin1();
    if (pem.isEmpty())
        return QString();
    EVP_PKEY *decoded = nullptr;
    // The null structure leaves the kind of PEM open, so both usual forms of an RSA public key are
    // accepted. On failure `decoded` stays null, which is what the test below goes by.
    OSSL_DECODER_CTX *decoder = OSSL_DECODER_CTX_new_for_pkey(
        &decoded, "PEM", nullptr, "RSA", EVP_PKEY_PUBLIC_KEY, nullptr, nullptr);
    if (!decoder)
        return QString();
    const auto *data = reinterpret_cast<const unsigned char *>(pem.constData());
    size_t length = size_t(pem.size());
    OSSL_DECODER_from_data(decoder, &data, &length);
    OSSL_DECODER_CTX_free(decoder);
    // Takes ownership once the decoder has filled `decoded`, so the key is freed on each return
    // below.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(decoded, EVP_PKEY_free);
    if (!publicKey)
        return QString();
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_from_pkey(nullptr, publicKey.get(), nullptr), EVP_PKEY_CTX_free);
    const auto *in = reinterpret_cast<const unsigned char *>(key.constData());
    size_t size = 0;
    // The encrypt call with a null buffer only asks how large the result can be. The padding and
    // digests are set before it and have to match what the receiver uses to unwrap.
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha1()) != 1 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha1()) != 1 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &size, in, size_t(key.size())) != 1)
        return QString();
    QByteArray out(int(size), '\0');
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &size, in,
                         size_t(key.size())) != 1)
        return QString();
    // `size` now holds the length really written, which may be less than the maximum asked for
    // above.
    out.truncate(int(size));
    return QString::fromLatin1(out.toBase64());
}
