#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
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
    // Everything the server keeps, as JSON, and the state again from it: what a restart keeps.
    // The fixture's files are left to the file service, which keeps its own.
    QJsonObject saved() const;
    bool restore(const QJsonObject &saved, QString *error = nullptr);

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
    // {"org_units", "sec_groups", "users"} as "admin.getAllList" lists them; a user's login,
    // name, e-mail and admin flag come from the account with its id.
    QJsonObject organisation;
    // Password reset codes issued by "passwordResetRequest": code → login.
    QHash<QString, QString> resetCodes;
    QString resetCodeFor(const QString &login) const { return resetCodes.key(login); }
    // Subscription requests not yet answered: (from, to).
    QSet<QPair<int, int>> subscriptionRequests;
    // User search codes issued by "getNewUserSearchCode"; the directory search finds their owner.
    QHash<QString, SearchCode> searchCodes;
    // Dialog keys: (owner, peer) → "group_keys" as "group_key" hands them to the owner.
    QHash<QPair<int, int>, QJsonObject> dialogKeys;

    // Conversation keys the fixture holds in the clear, by version: dialogs under the pair of
    // their accounts (lower id first, an account's favourites under (id, id)), chats by id.
    // They are wrapped for whoever asks, with that account's public key.
    QHash<QPair<int, int>, QMap<int, QByteArray>> dialogKeyTable;
    QHash<int, QMap<int, QByteArray>> chatKeyTable;
    // Key versions only some of the parties hold ("held_by"): dialog or chat → version →
    // holders; the others ask for them (a chat's member who joined after the version was made).
    QHash<QPair<int, int>, QHash<int, QSet<int>>> dialogKeyHolders;
    QHash<int, QHash<int, QSet<int>>> chatKeyHolders;
    // Notes vaults: account → folder key text → folder blob, as the client wrote them.
    QHash<int, QHash<QString, QString>> vaults;
    // The newest key of the account's own dialog, which encrypts its vault; empty when none.
    QByteArray ownKey(int accountId) const;
    // The key text the account's root folder is filed under: "root" under the newest of its own
    // keys that names a stored root, else under the newest.
    QString vaultRootKey(int accountId) const;
    // A folder's content decrypted with the account's own keys (only with `version` when it is
    // not 0); empty when it does not read.
    QJsonArray vaultContent(int accountId, const QString &keyText, int version = 0) const;
    // Nodes of the per-node notes commands: account → id → node JSON as last written.
    QHash<int, QMap<int, QJsonObject>> noteNodes;
    // A stored node's display information ({"title", "type"}), decrypted through its key.
    QJsonObject noteDisplayInfo(int accountId, int nodeId) const;
    static QPair<int, int> dialog(int a, int b) { return qMakePair(qMin(a, b), qMax(a, b)); }
    // "group_keys" for the account: the fixture's keys of the dialog with `peer` (or of chat
    // `chatId` when peer is 0) wrapped for it, then the copies saved by "saveGroupKey" over them.
    // Empty for a chat the account is not in.
    QJsonObject groupKeys(int accountId, int peer, int chatId) const;
    // A new chat key under the next version; returns that version.
    int addChatKey(int chatId, const QByteArray &key);
    // Accounts holding the chat.
    QVector<int> chatMembers(int chatId) const;
    bool isChatMember(int accountId, int chatId) const;

    // Conversation history as the server keeps it: message records in the order of their ids,
    // texts as the clients encrypted them. Dialogs under dialog(), chats by id.
    QHash<QPair<int, int>, QVector<QJsonObject>> dialogHistory;
    QHash<int, QVector<QJsonObject>> chatHistory;
    // Stores the record under a new id (and the time now unless it has one); returns it.
    QJsonObject addDialogRecord(int from, int to, QJsonObject record);
    QJsonObject addChatRecord(int chatId, QJsonObject record);
    // The reader has read these records of its dialog with `peer` (all of them when `ids` is
    // empty): those addressed to the reader keep "readed" 1 for every later history page.
    void markDialogRead(int reader, int peer, const QSet<int> &ids);
    // Lists a stored file for every account that sees it: sent by `from`, received by the peer
    // of a dialog (`chatId` 0) or the other members of a chat. `info` is {"key", "name", "size"}.
    void listFile(int from, int to, int chatId, const QJsonObject &info, int keyVersion,
                  qint64 time);
    // The fixture's files as containers encrypted under their conversation's key, for the file
    // service to hold under their keys.
    struct StoredFile {
        QString key;
        QString name;
        int account = 0;
        QByteArray container;
    };
    QVector<StoredFile> fixtureFiles;
    // A dialog record as `viewer` receives it: a self-destructing message's text stays with the
    // server until it is shown, except for its sender, who has it from the start. Once shown it
    // is a started message for both, with the seconds of its lifetime gone by.
    static QJsonObject dialogRecordFor(int viewer, QJsonObject record);
    // A self-destructing message is shown: the time is kept with its record, and its lifetime
    // runs from then on. False when it was shown before (the first time stays).
    static bool openSelfDestructing(QJsonObject &record, qint64 now);
    // When a shown self-destructing message's lifetime ends; 0 for any other record.
    static qint64 selfDestructionTime(const QJsonObject &record);
    // Up to `count` (at most ten) records whose id is below `msgId`, newest first; all of the
    // newest when `msgId` is missing or empty.
    static QJsonArray historyPage(const QVector<QJsonObject> &records, const QJsonValue &msgId,
                                  int count);

    // Base64 of the encrypted buffer of `text` (UTF-8) under `key`, as a client writes it.
    static QString encryptedText(const QString &text, const QByteArray &key);
    // Base64 of `key` encrypted with RSA-OAEP (SHA-1) for the PEM public key; empty on failure.
    static QString wrapKey(const QByteArray &key, const QString &publicKeyPem);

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

    // Of the message ids in a read receipt, how many the account reports for the first time;
    // they are kept, so that a receipt repeated by the client lowers no counter again.
    int firstReadReports(int accountId, const QSet<int> &ids);
    // Unread counters of an account; `kind` is "user" or "chat".
    int unreadCount(int accountId, const QString &kind, int id) const;
    void setUnreadCount(int accountId, const QString &kind, int id, int count);
    // One more unread item: every history record counts, as on the real server, except the
    // contact removals and subscription acceptances the client keeps count of itself.
    void addUnread(int accountId, const QString &kind, int id);

    // Group ids are unique on the server, not only per account.
    int nextGroupId() const;
    // Ids of the history items that notifications create.
    int takeMessageId() { return nextMessageId++; }
    // The id the next history item gets; the fixture's history comes first.
    int nextHistoryId() const { return nextMessageId; }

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
    // The fixture's conversation keys and history; the texts are encrypted here.
    bool loadConversations(const QJsonObject &root, QString *error);
    // The fixture's vaults in plain JSON, encrypted here.
    bool loadVaults(const QJsonObject &root, QString *error);
    static QJsonObject userObject(const Account &account, const QSet<int> &online);

    QVector<Account> accountList;
    int nextMessageId = 1;
    // Message ids each account has reported read; ids are unique across conversations.
    QHash<int, QSet<int>> reportedRead;
};
