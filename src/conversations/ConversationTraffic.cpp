/*
 * Decides whether something may go from a conversation page to the server and prepares it: it
 * checks the connection and the key, encrypts text and keys, and sorts incoming history records.
 * The sending itself is left to functions the caller passes in, or to the caller after a true
 * result. Where a key has to be fetched first, the work goes on in a callback from the event loop,
 * so pages, notices and accounts are held by guarded pointers and the connection is checked a
 * second time. A refusal is told in the notice under a kind, the same one used when the next
 * attempt succeeds.
 */
#include "conversations/ConversationTraffic.h"

#include "chat/ChatModel.h"
#include "chat/HistoryRecordReader.h"
#include "chat/SystemGkRequestMessage.h"
#include "chat/UserFileMessage.h"
#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"
#include "conversations/ConferenceLink.h"
#include "conversations/MessagePieces.h"
#include "core/crypto/ZD_Crypt.h"
#include "core/web/WSClient.h"
#include "ui/widgets/UnsentNotice.h"
#include "ui/widgets/ZDTextEdit.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QSet>

namespace conversation {

// A key shorter than 32 bytes counts as none: 31 bytes fail, and so does an empty key.
bool holdsKey(const ZDBaseChat *conversation)
{
    return conversation->lastKey().size() >= 32;
}

// Runs `then` only if the page still exists when the key request is answered; otherwise the answer
// is dropped without a word.
void afterKey(const KeySource &keys, QObject *page, std::function<void()> then,
              std::optional<int> version)
{
    QPointer<QObject> guard(page);
    keys.request(
        [guard, then] {
            if (guard)
                then();
        },
        version);
}

int keyVersionOf(const QJsonObject &record)
{
    return jsonToInt(record.value(QLatin1String("key_version")));
}

int newestKeyVersion(const QJsonArray &records)
{
    // Starting from 0 gives an empty page a version of 0; versions 2, 5 and 3 give 5.
    int newest = 0;
    for (const QJsonValue &record : records)
        newest = qMax(newest, keyVersionOf(record.toObject()));
    return newest;
}

void askForKey(const KeySource &keys, QLabel *notice, const QString &text)
{
    notice->setText(text);
    // Shown before the request, so that an answer, however soon, finds the notice up and can hide
    // it. If the answer leaves the conversation without a usable key, the notice stays.
    notice->show();
    // The reply comes from the event loop, where the conversation may have gone (a chat
    // removed, the list read again) while the notice stays.
    const QPointer<ZDBaseChat> conversation(keys.conversation);
    afterKey(keys, notice, [notice, conversation] {
        if (conversation && holdsKey(conversation))
            notice->hide();
    });
}

namespace {

QString unsentText()
{
    // A free function has no tr() of its own, so the translation context is named by hand; another
    // name would miss the existing translations.
    return QCoreApplication::translate(
        "UserMessageWidget", "Нет соединения с сервером: сообщение не отправлено. Отправьте его "
                             "ещё раз, когда соединение восстановится.");
}

} // namespace

bool canSend(QLabel *notice)
{
    return UnsentNotice::canSend(notice, "text", unsentText());
}

// Returns the text to send, or nothing. The trimmed text is put back first, so "  hi " stays as
// "hi" when the connection or the key is missing. The connection is tested before the key, because
// asking for a key needs it too.
QString takeTypedText(ZDTextEdit *field, const ZDBaseChat *conversation, QLabel *notice,
                      const std::function<void()> &askForKey)
{
    const QString text = field->toPlainText().trimmed();
    field->setPlainText(text);
    if (text.isEmpty() || !canSend(notice))
        return QString();
    if (!holdsKey(conversation)) {
        askForKey();
        return QString();
    }
    // The field is emptied before anything was sent: from here on the returned string is the one
    // copy, and the caller has to send it.
    field->clear();
    UnsentNotice::sent(notice, "text");
    return text;
}

// For a text that isn't in the field yet. True means it was put there after what is typed, and the
// caller must not send it as well; false leaves the sending to the caller.
bool keptUnsent(ZDTextEdit *field, const ZDBaseChat *conversation, const QString &text,
                QLabel *notice, const std::function<void()> &askForKey)
{
    if (!canSend(notice)) {
        keepInField(field, text);
        return true;
    }
    if (holdsKey(conversation))
        return false;
    keepInField(field, text);
    askForKey();
    return true;
}

QString encryptedWithNewestKey(const ZDBaseChat *conversation, const QString &text)
{
    const QByteArray key = conversation->lastKey();
    if (text.isEmpty() || key.isEmpty())
        return QString();
    return encryptedText(text, key);
}

void sendInPieces(const ZDBaseChat *conversation, const QString &text, int length,
                  const std::function<void(const QString &piece, int keyVersion)> &send)
{
    for (const QString &part : splitPieces(text, length)) {
        // The key is read afresh for each piece and its version right after, so the version passed
        // along belongs to the key that was used.
        const QString piece = encryptedWithNewestKey(conversation, part);
        if (!piece.isEmpty())
            send(piece, conversation->lastKeyVersion());
    }
}

namespace {

constexpr char FavouriteKind[] = "favourite";

QString unsavedFavouriteText()
{
    return QCoreApplication::translate(
        "UserMessageWidget", "Нет соединения с сервером: сообщение не сохранено в Избранное. "
                             "Сохраните его ещё раз, когда соединение восстановится.");
}

} // namespace

// Encrypts with the account's own key, not the conversation's, and addresses the result to the
// account itself. With a key at hand, `send` is called before this returns; otherwise it is called
// after the key has been fetched, or not at all.
void sealForFavourites(
    QObject *page, QLabel *notice, const QString &text,
    std::function<void(int accountId, const QString &sealed, int keyVersion)> send)
{
    if (!UnsentNotice::canSend(notice, FavouriteKind, unsavedFavouriteText()))
        return;
    ZD_User *own = ContactList::currentUser();
    if (!own)
        return;
    QPointer<QObject> guard(page);
    QPointer<QLabel> told(notice);
    QPointer<ZD_User> account(own);
    const auto seal = [guard, told, account, text, send] {
        // Without the page or the account there is nobody to send for. A missing notice doesn't
        // stop the sending.
        if (!guard || !account)
            return;
        // The key came from the event loop: the connection may have gone meanwhile.
        if (!UnsentNotice::canSend(told, FavouriteKind, unsavedFavouriteText()))
            return;
        const QString sealed = encryptedText(text, account->lastKey());
        // Reached when the request was answered and the account still has no key to encrypt with.
        if (sealed.isEmpty()) {
            if (told)
                UnsentNotice::tell(told, FavouriteKind,
                                   QCoreApplication::translate(
                                       "UserMessageWidget",
                                       "Сообщение не сохранено в Избранное: ключ Избранного не "
                                       "получен с сервера."));
            return;
        }
        send(account->id(), sealed, account->lastKeyVersion());
        UnsentNotice::sent(told, FavouriteKind);
    };
    if (!own->lastKey().isEmpty()) {
        seal();
        return;
    }
    ZD_Crypt::instance()->requestGroupKey(own, seal, std::nullopt, [told] {
        // The connection went with the request.
        if (told)
            UnsentNotice::tell(told, FavouriteKind, unsavedFavouriteText());
    });
}

// `uploads` maps a file's key to the id of the placeholder row shown while it was uploading. When
// the real message with that key arrives, the row goes and the entry with it, so a second record
// of the same file removes nothing more.
void replacePlaceholder(ChatModel *model, QMap<QString, int> &uploads, const BaseMessage *message)
{
    const auto *file = dynamic_cast<const UserFileMessage *>(message);
    if (!file)
        return;
    const QString key = file->fileInfo().key;
    const auto upload = uploads.find(key);
    if (!key.isEmpty() && upload != uploads.end()) {
        model->removeMessage(upload.value());
        uploads.erase(upload);
    }
}

// Keeps the order of the records and drops repeats within the page too: ids 5, 7, 7 and 0, with 5
// already shown, leave 7 and 0.
QJsonArray unshownRecords(const QJsonArray &records, const std::function<bool(int id)> &shown)
{
    QJsonArray unshown;
    QSet<int> seen;
    for (const QJsonValue &record : records) {
        // A record without an id the reader drops: it stays, to be dropped there.
        const int id = jsonToInt(record.toObject().value(QLatin1String("msg_id")));
        if (id >= 1 && (shown(id) || seen.contains(id)))
            continue;
        seen.insert(id);
        unshown.append(record);
    }
    return unshown;
}

// True for a page whose records are all on show already. Loading is ended here because no rows
// will be added. An empty page gives false and is left to the caller.
bool nothingNew(ChatModel *model, const QJsonArray &records, const QJsonArray &unshown)
{
    if (records.isEmpty() || !unshown.isEmpty())
        return false;
    model->finishLoading();
    return true;
}

bool nextPageDue(ChatModel *model, QString &lastRequest, const QString &oldest)
{
    // Tested first because checkAndSetReadyToLoad also changes the model's state, which a repeated
    // request must not do. The id is noted only once a load really begins.
    if (oldest == lastRequest)
        return false;
    if (!model->checkAndSetReadyToLoad())
        return false;
    lastRequest = oldest;
    return true;
}

bool emptyPageSkipped(bool nothingShown, int records, const QString &oldest, QString &lastRequest)
{
    // A full page that showed nothing may have older messages behind it, so true tells the caller
    // to ask again from `oldest`. A short page is the end of the history, and an unchanged
    // `oldest` would ask for the same page for ever.
    if (!nothingShown || records < HistoryRecordReader::PageSize || oldest == lastRequest)
        return false;
    lastRequest = oldest;
    return true;
}

// Each key is encrypted for the peer and stays under the number it had. Entries that can't be
// encrypted are left out, so the result may be smaller than the input, or empty.
QHash<int, CLDeclarations::GKData>
sealedKeys(ZD_User *peer, const QHash<int, CLDeclarations::GKData> &keys, Validity validity)
{
    QHash<int, CLDeclarations::GKData> sealed;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        // An unusable entry has nothing to hand over.
        if (it->key.isEmpty())
            continue;
        const QByteArray wrapped = ZD_Crypt::instance()->encryptForUser(peer, it->key);
        if (wrapped.isEmpty())
            continue;
        // AllValid marks every key as valid; otherwise each keeps its own flag.
        const bool valid = validity == Validity::AllValid || it->valid;
        sealed.insert(it.key(), CLDeclarations::GKData{it->date, valid, wrapped});
    }
    return sealed;
}

// True also marks the kind as sent, so the caller has to send right after it.
bool rowAnswerGoes(QLabel *notice, const char *kind, const QString &text)
{
    if (!UnsentNotice::canSend(notice, kind, text))
        return false;
    UnsentNotice::sent(notice, kind);
    return true;
}

bool keyRequestGoes(QLabel *notice)
{
    return rowAnswerGoes(notice, "keyRequest",
                         QCoreApplication::translate(
                             "UserMessageWidget",
                             "Нет соединения с сервером: ключи не запрошены. Нажмите «Запросить "
                             "ключи» ещё раз, когда соединение восстановится."));
}

namespace {

constexpr char KeysKind[] = "keys";

QString keysUnsentText()
{
    return QCoreApplication::translate(
        "UserMessageWidget", "Нет соединения с сервером: ключи не отправлены. Нажмите «Отправить "
                             "ключи» ещё раз, когда соединение восстановится.");
}

// The request of `sender` being answered: its row marks it answered only after telling the page,
// so it is the one of theirs still pending (a newer request supersedes an older one).
SystemGkRequestMessage *pendingKeyRequest(const ChatModel *model, int sender)
{
    // Goes from the last row up, as a row can hold several messages and the newest rows come last.
    for (int row = model->rowCount() - 1; row >= 0; --row) {
        for (BaseMessage *message : model->index(row).data().value<QVector<BaseMessage *>>()) {
            auto *request = dynamic_cast<SystemGkRequestMessage *>(message);
            if (!request)
                continue;
            const SystemGkRequestMessage::GkRequestInfo info = request->requestInfo();
            if (!info.outgoing && info.pending && info.senderId == sender)
                return request;
        }
    }
    return nullptr;
}

// The request answerable again, its row built anew with its buttons. Only while the model still
// finds it by its id: an update by id reaches the newest message of that id.
void reopen(ChatModel *model, SystemGkRequestMessage *request)
{
    SystemGkRequestMessage::GkRequestInfo info = request->requestInfo();
    // Still pending means the row has kept its buttons and needs no rebuilding.
    if (info.pending)
        return;
    for (int row = model->rowCount() - 1; row >= 0; --row) {
        const QVector<BaseMessage *> messages =
            model->index(row).data().value<QVector<BaseMessage *>>();
        for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
            if (!*it || (*it)->id != request->id)
                continue;
            // The newest message with this id is another one, and the update would reach that
            // instead.
            if (*it != request)
                return;
            info.pending = true;
            // `info` is a copy, so the change has to be written back before the model rebuilds the
            // row.
            request->payload = QVariant::fromValue(info);
            model->updateMessage(request);
            return;
        }
    }
}

} // namespace

void handOverKeys(QObject *page, QLabel *notice, ChatModel *model, ZD_User *peer, bool fetchFirst,
                  std::function<void()> send)
{
    if (!UnsentNotice::canSend(notice, KeysKind, keysUnsentText()))
        return;
    QPointer<QObject> guard(page);
    QPointer<QLabel> told(notice);
    QPointer<ChatModel> rows(model);
    QPointer<ZD_User> recipient(peer);
    // Looked up now, while the request still counts as pending; by the time a fetched key arrives
    // the row will have marked it answered.
    const MessageGuard<SystemGkRequestMessage> asked(pendingKeyRequest(model, peer->id()));
    // Every failure after this point says why and makes the request answerable again, each only if
    // its object still exists.
    const auto notSent = [told, rows, asked](const QString &why) {
        if (told)
            UnsentNotice::tell(told, KeysKind, why);
        if (rows && asked)
            reopen(rows, asked.get());
    };
    const auto hand = [guard, told, recipient, send, notSent] {
        if (!guard || !recipient)
            return;
        // The key came from the event loop: the connection may have gone meanwhile.
        if (!UnsentNotice::canSend()) {
            notSent(keysUnsentText());
            return;
        }
        // A fetch can be answered and still leave the recipient without a public key; nothing can
        // be encrypted for them then.
        if (!recipient->hasPublicKey()) {
            notSent(QCoreApplication::translate(
                "UserMessageWidget",
                "Ключи не отправлены: сервер не прислал открытый ключ получателя."));
            return;
        }
        send();
        UnsentNotice::sent(told, KeysKind);
    };
    // fetchFirst asks for the public key again even when one is already held.
    if (!fetchFirst && peer->hasPublicKey()) {
        hand();
        return;
    }
    // Dropped with the connection or the account.
    ZD_Crypt::instance()->requestPublicKey(peer, hand, [notSent] { notSent(keysUnsentText()); });
}

} // namespace conversation
