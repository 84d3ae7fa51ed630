#pragma once

#include "contacts/CLDeclarations.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

class BaseMessage;
class ChatModel;
class QLabel;
class QObject;
class ZDBaseChat;
class ZDTextEdit;
class ZD_User;

// What the dialog and the group chat pages do alike with what they send and receive. Where the two
// differ on purpose, the page says so in what it passes: the conversation whose keys lock its
// texts and how those keys are asked for, whom its keys are sealed for, and the signals it emits.
namespace conversation {

// The conversation whose newest key locks a page's texts, and how that key is asked for when it
// is missing: a dialog's from the server's store for the peer, a chat's for the chat. A request
// may name the key version it needs (none: the newest).
struct KeySource {
    ZDBaseChat *conversation = nullptr;
    std::function<void(std::function<void()> done, std::optional<int> version)> request;
};

// A key of the size texts are encrypted with is held.
bool holdsKey(const ZDBaseChat *conversation);

// Asks for the key of `version`; when the reply has been handled, runs `then` unless `page` has
// gone by then.
void afterKey(const KeySource &keys, QObject *page, std::function<void()> then,
              std::optional<int> version = std::nullopt);
// The newest key version the records name: what reading them all needs.
int newestKeyVersion(const QJsonArray &records);
// The key version a record or notification names.
int keyVersionOf(const QJsonObject &record);

// Tells on `notice` why a text was not sent and asks for the key; the notice hides once it comes.
void askForKey(const KeySource &keys, QLabel *notice, const QString &text);

// Whether what the user sends now reaches the server: the connection is up and the account
// logged in on it. When not, `notice` says the text was not sent, until the next log-in.
bool canSend(QLabel *notice);

// The field's trimmed text, taken out of it to be sent. Empty when there is nothing to send, no
// connection to send it on (see canSend), or no key to lock it with: then the text stays in the
// field and `askForKey` runs.
QString takeTypedText(ZDTextEdit *field, const ZDBaseChat *conversation, QLabel *notice,
                      const std::function<void()> &askForKey);
// True when a text the user did not type (an invitation) can't be sent, for want of a connection
// or of a key: it then waits in the field like typed text, and for a key `askForKey` runs.
bool keptUnsent(ZDTextEdit *field, const ZDBaseChat *conversation, const QString &text,
                QLabel *notice, const std::function<void()> &askForKey);

// Base64 of the text encrypted with the conversation's newest key; empty without one.
QString encryptedWithNewestKey(const ZDBaseChat *conversation, const QString &text);
// The text cut into pieces of `length`, each encrypted with the conversation's newest key and
// given to `send` with that key's version; a piece that fails to encrypt is left out.
void sendInPieces(const ZDBaseChat *conversation, const QString &text, int length,
                  const std::function<void(const QString &piece, int keyVersion)> &send);

// Encrypts the text for the account's favourites with the account's own newest key, asked for
// first when none is held, and gives it to `send` with the account's id while `page` lives.
// When it can't go (no connection, now or when the key has come; no key) `notice` says the text
// was not saved to the favourites.
void sealForFavourites(
    QObject *page, QLabel *notice, const QString &text,
    std::function<void(int accountId, const QString &sealed, int keyVersion)> send);

// The server's record of a file the page uploaded takes the place of the upload's placeholder,
// found by the file's key in `uploads` (file key -> placeholder id); a later record with that key
// is only added.
void replacePlaceholder(ChatModel *model, QMap<QString, int> &uploads, const BaseMessage *message);

// The records of a history reply whose messages the page does not show yet, each id once: what
// it shows already is not read, decrypted or built again.
QJsonArray unshownRecords(const QJsonArray &records, const std::function<bool(int id)> &shown);
// A reply of records that are all shown already brings nothing: a load in progress ends there
// and paging goes on (only an empty reply is the end of the history). True when so.
bool nothingNew(ChatModel *model, const QJsonArray &records, const QJsonArray &unshown);

// Whether the history page before `oldest` is to be asked for now: not asked for already and the
// model free to load (it is loading from then on). `lastRequest` notes it.
bool nextPageDue(ChatModel *model, QString &lastRequest, const QString &oldest);
// A full page of records that shows nothing is not the start of the history: true when the page
// before it is to be asked for at once, under the same loading row. `lastRequest` notes it.
bool emptyPageSkipped(bool nothingShown, int records, const QString &oldest, QString &lastRequest);

// How the validity of a handed-over key is given: as held, or every usable key as valid.
enum class Validity { AsHeld, AllValid };
// The usable keys sealed for `peer`'s public key, by version; a key that can't be sealed is left
// out.
QHash<int, CLDeclarations::GKData>
sealedKeys(ZD_User *peer, const QHash<int, CLDeclarations::GKData> &keys, Validity validity);

// What the user answers in a row of the history goes only while it reaches the server: when not,
// `notice` says `text` as a notice of `kind`. The row asks the same before it takes the answer,
// so it stays as it was for an answer once the connection is back.
bool rowAnswerGoes(QLabel *notice, const char *kind, const QString &text);
// The same for "Request keys" on a row that could not be decrypted.
bool keyRequestGoes(QLabel *notice);

// "Send keys" on a key-request row of `model`: `peer`'s public key is asked for first when
// `fetchFirst` or none is held, then `send` seals the keys and emits them, while `page` and `peer`
// are there. When they can't go (no connection, now or when the key has come; no public key came)
// `notice` says why and the request is answerable again.
void handOverKeys(QObject *page, QLabel *notice, ChatModel *model, ZD_User *peer, bool fetchFirst,
                  std::function<void()> send);

} // namespace conversation
