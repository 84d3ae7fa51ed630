#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

// What the test server knows, loaded from a JSON fixture: the announced parameters, the accounts
// with their credentials, stored keys and contact lists, registration codes and pending password
// resets. Later server features keep their data here too.
class TestServerState {
public:
    struct Account {
        int id = 0;
        QString login;
        QString name;
        QString email;
        bool admin = false;
        // The fixture's password, printed by the development server; empty once it was reset.
        QString password;
        // What the client must send: see credential().
        QString credential;
        // Base64 of the private key in the encrypted buffer format under the key of the
        // password; empty while the account has no key pair.
        QString privateKey;
        QString publicKey; // PEM
        QJsonArray groups;
        // {"id", "auth", "group_id"} per contact; the rest comes from that contact's account.
        QJsonArray contacts;
        QJsonArray chats;
        QJsonObject unread; // {"user": {id: count}, "chat": {id: count}}
        // The credential of the duress password; empty while none is set.
        QString duressCredential;
        // "info_public" of the account's user object (the avatar's "dataUrl").
        QJsonObject infoPublic;
        // {"session_id", "ip", "device_os", "device_version", "last_change"} per session, the
        // full session id; listed to the account under publicSessionId().
        QJsonArray sessions;
        // The file storage's records, as "listFiles" lists them.
        QJsonArray files;
    };
    // A user search code: who made it and until when (seconds since the epoch) it works.
    struct SearchCode {
        int account = 0;
        qint64 expiresAt = 0;
    };

    // Replaces the state; false with `error` set when the file is unreadable or malformed. Key
    // files are named relative to the fixture.
    bool load(const QString &path, QString *error = nullptr);

    QVector<Account> accounts() const { return accountList; }
    const Account *findAccount(const QString &login) const;
    Account *findAccount(const QString &login);
    Account *account(int id);
    Account *accountByEmail(const QString &email);
    // Registers a new account without a key pair and returns its id.
    int addAccount(const QString &login, const QString &name, const QString &credential);

    // The server's "config" of "server_info".
    QJsonObject config;
    // Valid codes for "checkRegistrationCode" and "registerUser"; a registration uses one up.
    QStringList registrationCodes;
    // Password reset codes issued by "passwordResetRequest": code → login.
    QHash<QString, QString> resetCodes;
    QString resetCodeFor(const QString &login) const { return resetCodes.key(login); }
    // Subscription requests not yet answered: (from, to).
    QSet<QPair<int, int>> subscriptionRequests;
    // User search codes issued by "getNewUserSearchCode"; the directory search finds their owner.
    QHash<QString, SearchCode> searchCodes;
    // Dialog keys: (owner, peer) → "group_keys" as "group_key" hands them to the owner.
    QHash<QPair<int, int>, QJsonObject> dialogKeys;

    // The "contact_list" reply for an account; the accounts in `online` are reported online.
    QJsonObject contactList(int accountId, const QSet<int> &online = QSet<int>()) const;

    // An account's contacts and groups, for tests; empty for an unknown login.
    QJsonArray contacts(const QString &login) const;
    QJsonArray groups(const QString &login) const;
    QJsonArray chats(const QString &login) const;
    // The account's entry {"id", "auth", "group_id"} for a contact; empty when it is none.
    QJsonObject contactEntry(int accountId, int contactId) const;
    // Adds the entry, or replaces the one with its "id".
    void setContactEntry(int accountId, const QJsonObject &entry);
    bool removeContactEntry(int accountId, int contactId);
    // A contact as "contact_list" and "contact_update" describe it: the contact's account
    // merged with the owner's entry for it.
    QJsonObject contactRecord(int accountId, int contactId, const QSet<int> &online) const;
    // Accounts that hold `accountId` as a contact.
    QVector<int> watchers(int accountId) const;

    // The directory search: other accounts whose login or name holds the text, ignoring case,
    // or whose user search code the text is, each with the searcher's "auth" for it
    // ("undefined" for a non-contact).
    QJsonArray search(int accountId, const QString &text) const;

    // A session id resumes a log-in: other devices see only its start, enough to name it.
    static QString publicSessionId(const QString &sessionId);
    // The account's session whose full or listed id is `id`, -1 when none.
    int sessionIndex(int accountId, const QString &id) const;
    // Adds the session, or replaces the one with its id; it leaves any other account.
    void setSession(int accountId, const QJsonObject &session);
    bool removeSession(int accountId, const QString &sessionId);

    // Unread counters of an account; `kind` is "user" or "chat".
    int unreadCount(int accountId, const QString &kind, int id) const;
    void setUnreadCount(int accountId, const QString &kind, int id, int count);

    // Group ids are unique on the server, not only per account.
    int nextGroupId() const;
    // Ids of the history items that notifications create.
    int takeMessageId() { return nextMessageId++; }

    // The credential the client sends for a password: lowercase hex of
    // SHA-512(pw ‖ SHA-256(pw ‖ salt)), computed here independently of the client's code.
    static QString credential(const QString &password);
    // The stored form of a private key: Base64 of 00 00 ‖ AES-256-ECB(CRC-32 LE ‖ pem ‖
    // PKCS#7) under SHA-256(pw ‖ salt), written here with OpenSSL independently of the client.
    static QString storedPrivateKey(const QByteArray &pem, const QString &password);

    // Position of the element whose "id" is `id` in a list of objects, -1 when none.
    static int indexOfId(const QJsonArray &list, int id);

private:
    const Account *find(int id) const;
    static QJsonObject userObject(const Account &account, const QSet<int> &online);

    QVector<Account> accountList;
    int nextMessageId = 1;
};
