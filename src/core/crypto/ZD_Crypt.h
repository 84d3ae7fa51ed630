#pragma once

#include "contacts/CLDeclarations.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

#include <QPair>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QDateTime;
class QIODevice;
class KeyUnwrapQueue;
class QJsonObject;
class QJsonValue;
class ZDBaseChat;
class ServerParameters;
class ZD_Chat;
class ZD_User;

// Type field of an encrypted buffer; AES-256 over independent 16-byte blocks is the only one.
// Fixed to int, as the type read from a buffer may be any value.
enum EncryptionType : int {
    AES256 = 0,
};

enum PaddingType : int {
    ANSI_X923 = 0,
    PKCS7 = 1,
    NO_PADDING = 2, // the caller guarantees whole 16-byte blocks
};

// The process-wide cryptographic service: the encrypted-buffer format, the file container,
// CRC-32, digests, the password credential and random data. The format operations keep no
// state and may run on any thread.
class ZD_Crypt : public QObject {
    Q_OBJECT
public:
    using Crc32Context = quint32;

    // Bytes in one piece of the file container; fixed by the files already stored.
    static constexpr int FilePieceSize = 1048576;

    static ZD_Crypt *instance();
    explicit ZD_Crypt(QObject *parent = nullptr);

    // Encrypted buffer: 00 00 ‖ AES-256-ECB(CRC-32 LE ‖ payload ‖ padding).
    static QByteArray encrypt(const QByteArray &data, const QByteArray &key,
                              EncryptionType type = AES256, PaddingType padding = PKCS7);
    static QByteArray decrypt(const QByteArray &data, const QByteArray &key);

    // File container: the buffer format streamed in 1 MiB pieces with one CRC for the file.
    // The writer reads `in` from its current position to its end.
    static bool encrypt(QIODevice *in, QIODevice *out, const QByteArray &key);
    // On false `out` holds unverified data that the caller must discard.
    static bool decrypt(QIODevice *in, QIODevice *out, const QByteArray &key);

    static QByteArray Encrypt_1(const QByteArray &data, const QByteArray &key,
                                PaddingType padding);
    static void encryptBlocks(const QByteArray &data, const QByteArray &key, QByteArray &out,
                              PaddingType padding);
    static QByteArray decryptBlocks(const QByteArray &data, const QByteArray &key,
                                    bool keepPadding);
    static QByteArray encryptChunk(const QByteArray &chunk, const QByteArray &key,
                                   EncryptionType type, PaddingType padding);
    // `data` starts with 4 bytes reserved for the CRC, which are overwritten.
    static void encrypt_mem_opimized(QByteArray &data, const QByteArray &key,
                                     EncryptionType type, QByteArray &out);

    static QByteArray CRC32(const QByteArray &data);
    static Crc32Context CRC32(Crc32Context crc, const QByteArray &data);

    static void padPkcs7(QByteArray &data);
    static void padAnsiX923(QByteArray &data);

    // Digests and the password credential.
    static QByteArray sha256Salted(const QByteArray &data);
    static QByteArray passwordHash(const QByteArray &data);
    static QByteArray md5(const QByteArray &data);
    static QByteArray sha1(const QByteArray &data);
    static QByteArray sha512(const QByteArray &data);
    static QString toHex(const QByteArray &bytes);
    static QByteArray fromHex(const QByteArray &text);

    // Random data from the library's generator; empty when the generator refuses.
    static QByteArray randomBytes(int n);
    static QByteArray randomData(int size, bool raw);

    // RSA-4096 pairs as PKCS#1 PEM (public, private); both empty on failure. Thread-safe.
    static QPair<QByteArray, QByteArray> generateRsaKeyPair();
    // A new account pair whose private half goes to the server under the private-key key.
    void generateUserKeys();
    // Base64 of the stored encrypted private key → the PEM appended to an empty `out`.
    bool decryptPrivateKey(const QByteArray &text, QByteArray *out);
    // RSA-OAEP with SHA-1 and MGF1 SHA-1; empty on failure.
    static QByteArray rsaPublicEncrypt(const QByteArray &data, const QByteArray &publicKey);
    static QByteArray rsaPrivateDecrypt(const QByteArray &ciphertext, const QByteArray &privateKey);
    // Base64 text decrypted with the account's own private key; empty without one.
    QByteArray decryptWithPrivateKey(const QByteArray &text);
    // Test seam: the RSA decryptions decryptWithPrivateKey has made.
    int privateKeyDecryptions() const { return decryptions; }
    // Bytes of every key wrapped for this account (its RSA modulus); 0 without a private key.
    int wrappedKeySize() const;
    // The text of a wrapped key when it can be one: a JSON string whose Base64, read leniently
    // (line breaks and anything else outside the alphabet skipped), gives bytes `size` long.
    // Empty otherwise: no decryption is worth spending on it.
    static QByteArray wrappedKeyText(const QJsonValue &value, int size);
    // Where the keys of key replies and hand-overs are unwrapped, a few per event-loop turn.
    KeyUnwrapQueue *keyQueue() const { return unwrapQueue; }

    // Base64 of the data encrypted with the contact's public key.
    QByteArray encryptForUser(ZD_User *contact, const QByteArray &data);
    // A fresh 32-byte dialog key, sent to the server wrapped for both sides; empty, and nothing
    // sent, when either side's copy can't be made.
    QByteArray createDialogKey(int contactId);

    // Key requests: the callback runs once the server's reply with the same action id has
    // filled the contact list. A request for a conversation whose keys are already asked for
    // sends nothing at first: the reply on its way serves it when it brings `version` (the
    // version a message names; none: a usable newest key), else it goes out after that reply.
    // A reply refused as another account's, the server's answer that it holds no key, or none
    // within keyReplyTimeout ends the request: its callbacks run with what the conversation
    // holds. A public-key request ends the same way.
    // A request dropped with the connection or the account (dropPendingRequests) never runs its
    // callback. A user's action that must not end without a word passes `dropped` as well: it
    // then runs instead, once, from the event loop.
    using Dropped = std::function<void()>;
    int addCallback(std::function<void()> callback);
    void requestPublicKey(ZD_User *contact, std::function<void()> callback, Dropped dropped = {});
    void requestPublicKeys(const QVector<int> &contactIds, std::function<void()> callback,
                           Dropped dropped = {});
    void requestChatKey(ZD_Chat *chat, std::function<void()> callback,
                        std::optional<int> version = std::nullopt, Dropped dropped = {});
    void requestGroupKey(ZD_User *contact, std::function<void()> callback,
                         std::optional<int> version = std::nullopt, Dropped dropped = {});
    void runCallback(int actionId);
    // Test seam: how long a key request waits for its reply.
    void setKeyReplyTimeout(int milliseconds) { keyReplyTimeout = milliseconds; }
    static constexpr int DefaultKeyReplyTimeout = 30000;

public slots:
    void gotPublicKey(QJsonObject *reply);
    void gotPublicKeys(QJsonObject *reply);
    void gotGroupKey(QJsonObject *reply);
    void gotGroupKeyAbsent(QJsonObject *reply);
    // The connection stopped or the user logged out: replies to earlier requests will not come
    // or must not act any more, and parsed keys are forgotten.
    void dropPendingRequests();

signals:
    void sgSaveUserKeys(QByteArray public_key, QByteArray private_key);
    void sgSaveNewGroupKey(int user_id, QByteArray my_group_key, QByteArray user_group_key);
    void sgReLogin();
    void sgGetChatKey(int chat_id, int action_id);
    void sgGetGroupKey(int user_id, int action_id);
    void sgGetPublicKey(int user_id, int action_id);
    void sgGetPublicKeys(QVector<int> user_ids, int action_id);

private:
    std::function<void()> takeCallback(int actionId);
    // The callback, which runs only while `dropped` has not run; `dropped` runs at the drop.
    std::function<void()> endingOnDrop(std::function<void()> callback, Dropped dropped);
    // A new dialog key under the next version; nothing is stored when it can't be made.
    void addDialogKey(ZD_User *contact, const QDateTime &date);
    // Asks the server for the contact's public key first: no peer could read a key made now.
    void addDialogKeyOncePublicKeyArrives(ZD_User *contact, const QDateTime &date,
                                          std::function<void()> then);

    // The key request last sent for a conversation: in flight while its callback is pending.
    // The item, not its id alone: another account's list has items of the same ids.
    struct KeyRequest {
        QPointer<ZDBaseChat> conversation;
        int actionId = 0;
    };
    enum class KeyKind { Dialog, Chat };
    QHash<int, KeyRequest> &keyRequests(KeyKind kind);
    // Joins a request for the conversation already in flight, else sends one.
    void requestConversationKey(KeyKind kind, ZDBaseChat *conversation,
                                std::function<void()> callback, std::optional<int> version);
    void sendKeyRequest(KeyKind kind, ZDBaseChat *conversation, std::function<void()> callback);
    // The callback of a request that joined request `joinedId`, to run with its reply: at once
    // when that reply brought what it needs, else with the reply to a request sent after it.
    std::function<void()> joinedCallback(KeyKind kind, ZDBaseChat *conversation, int joinedId,
                                         std::function<void()> callback,
                                         std::optional<int> version);
    // The request's reply is awaited for keyReplyTimeout at most.
    void awaitReply(int actionId);
    void keyReplyTimedOut(int actionId);
    // What a key reply read joins the item, then the callback of its request runs.
    void takeGroupKeys(ZDBaseChat *item, const QHash<int, CLDeclarations::GKData> &read,
                       int newestGiven, const QJsonObject &reply);

    // Joined callbacks of one request, in the order they were asked: a list, not callbacks
    // wrapped in one another, which a flood would nest thousands deep.
    QMap<int, QVector<std::function<void()>>> pendingKeyCallbacks;
    // The callbacks of one reply run in order, at most so many a turn: a flood of messages that
    // waited for one key is shown in pieces, not in one.
    static constexpr int MostCallbacksPerTurn = 64;
    void runInTurns(std::shared_ptr<QVector<std::function<void()>>> callbacks, int from);
    // By dialog and by chat id.
    QHash<int, KeyRequest> dialogKeyRequests;
    QHash<int, KeyRequest> chatKeyRequests;
    // Key requests sent whose reply has not come.
    QSet<int> awaitingReply;
    int keyReplyTimeout = DefaultKeyReplyTimeout;
    KeyUnwrapQueue *unwrapQueue;
    // Never reused, so that a late reply can't reach a newer request's callback.
    int lastActionId = 0;
    // The failure ends of the users' actions whose requests have not ended, by their own ids.
    QMap<int, Dropped> droppedCallbacks;
    int lastDroppedId = 0;
    int decryptions = 0;
    ServerParameters *serverParameters;
};
