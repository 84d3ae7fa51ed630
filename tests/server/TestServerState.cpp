#include "TestServerState.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <openssl/evp.h>

#include <memory>

namespace {

const char Salt[] = "tnb62ue9rhzxwv5yjg";

quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray aes256Ecb(const QByteArray &plain, const QByteArray &key)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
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

bool TestServerState::load(const QString &path, QString *error)
{
    QString problem;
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
    if (!document.isObject())
        return fail(
            QStringLiteral("%1: not a JSON object (%2)").arg(path, parseError.errorString()));
    const QJsonObject root = document.object();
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
        if (account.id <= 0 || account.login.isEmpty())
            return fail(QStringLiteral("%1: an account needs an id and a login").arg(path));
        const QString privateFile = object.value(QStringLiteral("private_key")).toString();
        if (!privateFile.isEmpty()) {
            const QString pem = readText(base + privateFile, &problem);
            if (pem.isEmpty())
                return fail(problem);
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
            const qint64 idle = session.take(QStringLiteral("idle_minutes")).toInt() * 60;
            session.insert(QStringLiteral("last_change"),
                           QDateTime::currentSecsSinceEpoch() - idle);
            account.sessions << session;
        }
        accounts << account;
    }
    accountList = accounts;
    config = root.value(QStringLiteral("config")).toObject();
    registrationCodes.clear();
    for (const QJsonValue &code : root.value(QStringLiteral("registration_codes")).toArray())
        registrationCodes << code.toString();
    resetCodes.clear();
    subscriptionRequests.clear();
    searchCodes.clear();
    dialogKeys.clear();
    nextMessageId = 1;
    return true;
}

const TestServerState::Account *TestServerState::findAccount(const QString &login) const
{
    for (const Account &account : accountList) {
        if (account.login == login)
            return &account;
    }
    return nullptr;
}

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

TestServerState::Account *TestServerState::accountByEmail(const QString &email)
{
    for (Account &account : accountList) {
        if (!email.isEmpty() && account.email.compare(email, Qt::CaseInsensitive) == 0)
            return &account;
    }
    return nullptr;
}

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

QJsonObject TestServerState::contactList(int accountId, const QSet<int> &online) const
{
    const Account *own = find(accountId);
    QJsonObject reply{{QStringLiteral("command"), QStringLiteral("contact_list")}};
    if (!own)
        return reply;

    QJsonArray users{userObject(*own, online)};
    for (const QJsonValue &value : own->contacts) {
        const int id = value.toObject().value(QStringLiteral("id")).toInt();
        if (find(id))
            users << contactRecord(accountId, id, online);
    }
    reply.insert(QStringLiteral("groups"), own->groups);
    reply.insert(QStringLiteral("users"), users);
    reply.insert(QStringLiteral("chats"), own->chats);
    return reply;
}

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

QJsonObject TestServerState::contactEntry(int accountId, int contactId) const
{
    const Account *own = find(accountId);
    if (!own)
        return QJsonObject();
    const int at = indexOfId(own->contacts, contactId);
    return at < 0 ? QJsonObject() : own->contacts.at(at).toObject();
}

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

bool TestServerState::removeContactEntry(int accountId, int contactId)
{
    Account *own = account(accountId);
    const int at = own ? indexOfId(own->contacts, contactId) : -1;
    if (at < 0)
        return false;
    own->contacts.removeAt(at);
    return true;
}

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

QVector<int> TestServerState::watchers(int accountId) const
{
    QVector<int> list;
    for (const Account &account : accountList) {
        if (account.id != accountId && indexOfId(account.contacts, accountId) >= 0)
            list << account.id;
    }
    return list;
}

QJsonArray TestServerState::search(int accountId, const QString &text) const
{
    // Short patterns would hand out the whole directory.
    const QString pattern = text.trimmed();
    const int minimum = qMax(1, config.value(QStringLiteral("SEARCH_LENGTH")).toInt());
    QJsonArray results;
    if (pattern.size() < minimum)
        return results;
    const SearchCode code = searchCodes.value(pattern.toUpper());
    const int codeOwner = code.expiresAt > QDateTime::currentSecsSinceEpoch() ? code.account : 0;
    for (const Account &account : accountList) {
        if (account.id == accountId ||
            (account.id != codeOwner && !account.login.contains(pattern, Qt::CaseInsensitive) &&
             !account.name.contains(pattern, Qt::CaseInsensitive)))
            continue;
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

void TestServerState::setSession(int accountId, const QJsonObject &session)
{
    const QString id = session.value(QStringLiteral("session_id")).toString();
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

int TestServerState::unreadCount(int accountId, const QString &kind, int id) const
{
    const Account *own = find(accountId);
    if (!own)
        return 0;
    return own->unread.value(kind).toObject().value(QString::number(id)).toInt();
}

void TestServerState::setUnreadCount(int accountId, const QString &kind, int id, int count)
{
    Account *own = account(accountId);
    if (!own)
        return;
    QJsonObject counters = own->unread.value(kind).toObject();
    if (count > 0)
        counters.insert(QString::number(id), count);
    else
        counters.remove(QString::number(id));
    own->unread.insert(kind, counters);
}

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

int TestServerState::indexOfId(const QJsonArray &list, int id)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).toObject().value(QStringLiteral("id")).toInt() == id)
            return i;
    }
    return -1;
}

QString TestServerState::credential(const QString &password)
{
    const QByteArray bytes = password.toUtf8();
    const QByteArray inner = QCryptographicHash::hash(bytes + Salt, QCryptographicHash::Sha256);
    return QString::fromLatin1(
        QCryptographicHash::hash(bytes + inner, QCryptographicHash::Sha512).toHex());
}

QString TestServerState::storedPrivateKey(const QByteArray &pem, const QString &password)
{
    const QByteArray key =
        QCryptographicHash::hash(password.toUtf8() + Salt, QCryptographicHash::Sha256);
    const quint32 crc = crc32(pem);
    QByteArray plain;
    for (int shift = 0; shift < 32; shift += 8)
        plain.append(char((crc >> shift) & 0xFF));
    plain.append(pem);
    const int pad = 16 - plain.size() % 16;
    plain.append(QByteArray(pad, char(pad)));
    return QString::fromLatin1((QByteArray(2, '\0') + aes256Ecb(plain, key)).toBase64());
}
