/*
 * Turns the JSON records of one conversation into message objects, last record first. getMessages
 * settles each record's id, type and time and hands it to makeMessage, which checks the sender,
 * decrypts text with the conversation's keys and picks the message class. What belongs to a single
 * run (keys, peer id, undecryptable flag) travels in a Walk; oldestId, the mark for the next page,
 * and the decoded picture last between calls. A record may also end up dropped, shown as
 * undecrypted or shown as unknown.
 */
#include "chat/HistoryRecordReader.h"

#include "app/ServerParameters.h"
#include "chat/SystemCallMessage.h"
#include "chat/SystemChatUpdateMessage.h"
#include "chat/SystemContactDeleteMessage.h"
#include "chat/SystemContactUpdateMessage.h"
#include "chat/SystemGkRequestMessage.h"
#include "chat/SystemGkSentMessage.h"
#include "chat/SystemSubscribeAnswerMessage.h"
#include "chat/SystemSubscribeRequestMessage.h"
#include "chat/SystemUndecryptedMessage.h"
#include "chat/UnknownMessage.h"
#include "chat/UserFileMessage.h"
#include "chat/UserSdMessage.h"
#include "chat/UserSimpleMessage.h"
#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ZDBaseChat.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "core/crypto/ZD_Crypt.h"
#include "ui/widgets/OutsidePicture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// The "msg" field holds JSON as text inside a string, so it is parsed a second time. Anything that
// is not a JSON object in text form gives an empty object, which callers test with isEmpty.
QJsonObject innerObject(const QJsonValue &msg)
{
    return QJsonDocument::fromJson(msg.toString().toUtf8()).object();
}

// "yyyy-MM-dd HH:mm:ss" in local time, read by hand when the text has exactly that shape;
// QDateTime::fromString consults the C library's zone data eight times per call (each a stat of
// the zone file), the local-time constructor once. Any other form, and any text the hand
// reading doubts, goes to jsonToDateTime.
QDateTime receivedTime(const QJsonValue &value)
{
    const QString text = value.toString();
    // Each 'd' stands for a digit and any other character for itself; sizeof counts the closing
    // zero, hence the - 1 for a length of 19.
    static const char shape[] = "dddd-dd-dd dd:dd:dd";
    if (text.size() != int(sizeof(shape)) - 1)
        return jsonToDateTime(value);
    int fields[6] = {};
    int field = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (shape[i] != 'd') {
            if (c != QLatin1Char(shape[i]))
                return jsonToDateTime(value);
            // A separator ends the current number, so "2024-03-05 14:07:09" fills the fields with
            // 2024, 3, 5, 14, 7 and 9. The shape has five separators, which keeps the index within
            // 0 to 5.
            ++field;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            fields[field] = fields[field] * 10 + (c.unicode() - '0');
        } else {
            return jsonToDateTime(value);
        }
    }
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime time(fields[3], fields[4], fields[5]);
    const QDateTime local(date, time);
    // Reading the parts back catches a time the local zone skips when clocks go forward: Qt may
    // shift or reject it, and then the general parser decides.
    if (!local.isValid() || local.date() != date || local.time() != time)
        return jsonToDateTime(value);
    return local;
}

// "readed" counts only as a JSON number; true or "1" read as unread.
bool readFlag(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    // Only a whole number other than 0 means read: 1 does, while 0 and 0.5 do not.
    const double number = value.toDouble();
    return std::isfinite(number) && std::trunc(number) == number && number != 0;
}

// No time below 0: a time that ran out has ended, and the countdown steps down from it.
int secondsLeft(const QJsonObject &inner)
{
    // Subtracting in 64 bits keeps extreme values from overflowing before the clamp. A ttl of 30
    // with 12 passed leaves 18; with 45 passed the -15 becomes 0.
    const qint64 left = qint64(jsonToInt(inner.value(QLatin1String("ttl")))) -
                        jsonToInt(inner.value(QLatin1String("time_passed")));
    return int(qBound<qint64>(0, left, std::numeric_limits<int>::max()));
}

} // namespace

// The own id is read once here, so a reader keeps judging "outgoing" by the account that was set
// when it was built.
HistoryRecordReader::HistoryRecordReader(Kind kind, ZDBaseChat *conversation, bool favourites)
    : kind(kind)
    , conversation(conversation)
    , crypt(ZD_Crypt::instance())
    , favourites(favourites)
    , ownId(ServerParameters::instance()->myUserId())
{
}

// The caller receives plain pointers and owns the messages. A negative `most` means no limit; 0
// makes no message but still moves the paging mark.
QVector<BaseMessage *> HistoryRecordReader::getMessages(const QJsonArray &records,
                                                        bool throwIfUndecryptable, int most)
{
    QVector<BaseMessage *> made;
    if (records.isEmpty())
        return made;

    Walk walk;
    if (conversation) {
        // Taken once for the whole run, so every record is decrypted against the same set of keys.
        walk.keys = conversation->keys();
        walk.peerId = conversation->id();
    }
    const int wanted = most < 0 ? records.size() : most;
    made.reserve(qMin(records.size(), wanted));
    // From the last record back, so that the messages come out in the reverse order and a
    // bounded walk ends at the last ones it needs: nothing past them is decrypted.
    for (int i = records.size() - 1; i >= 0 && made.size() < wanted; --i) {
        const QJsonObject record = records.at(i).toObject();
        if (record.isEmpty())
            continue;
        const int id = jsonToInt(record.value(QLatin1String("msg_id")));
        if (id < 1)
            continue;
        QString type = record.value(QLatin1String("type")).toString();
        // An explicit type wins; the command is consulted only when the type is absent or empty.
        if (type.isEmpty())
            type = mappedCommand(record.value(QLatin1String("command")).toString());
        if (type.isEmpty())
            continue;
        const QDateTime time = receivedTime(record.value(QLatin1String("receivedtime")));
        if (!time.isValid())
            continue;

        // makeMessage only ever raises this flag, so without the reset one unreadable record would
        // mark all that follow it as unreadable too.
        walk.undecryptable = false;
        BaseMessage *message = makeMessage(record, type, id, time, walk);
        if (walk.undecryptable) {
            Q_ASSERT(!message);
            if (throwIfUndecryptable) {
                // The messages made so far have not reached the caller, so they must be freed
                // here. The throw also comes before the paging mark is touched, so oldestId stays
                // as it was.
                qDeleteAll(made);
                throw std::runtime_error(
                    kind == GroupChat
                        ? "Невозможно расшифровать сообщение во время добавления в чат!"
                        : "КРИТИЧЕСКАЯ ОШИБКА! Невозможно расшифровать сообщение во время "
                          "добавления в чат!");
            }
            // One record without its key must not hide the ones around it.
            message = new SystemUndecryptedMessage(id, time);
        }
        if (message)
            made.append(message);
    }

    // The next page starts below every record the server sent, shown or not: records that make
    // no message (hidden calls, a third party's) or that were not walked must not hold paging at
    // this page.
    int oldestReceived = 0;
    for (const QJsonValue &value : records) {
        const int id = jsonToInt(value.toObject().value(QLatin1String("msg_id")));
        // 0 stands for "none found yet", which works because valid ids start at 1.
        if (id >= 1 && (oldestReceived == 0 || id < oldestReceived))
            oldestReceived = id;
    }
    // The mark only ever moves down: with "50" stored, a page of 41, 45 and 43 sets "41", while
    // with "30" stored it stays. The comparison is numeric because as text "9" would sort after
    // "10".
    if (oldestReceived > 0 && (oldestId.isEmpty() || oldestId.toInt() > oldestReceived))
        oldestId = QString::number(oldestReceived);
    return made;
}

// Brings command names to the type names makeMessage tests for. A command without a mapping passes
// through unchanged, as makeMessage knows several of them directly, and an empty one stays empty
// so that getMessages skips the record.
QString HistoryRecordReader::mappedCommand(const QString &command) const
{
    if (command == QLatin1String("newmsg"))
        return QStringLiteral("msg");
    // The target name matters: makeMessage takes "msg_sd_started" as the started state, which
    // plain "newmsg_sd" does not set.
    if (command == QLatin1String("newmsg_sd_text"))
        return QStringLiteral("msg_sd_started");
    if (command == QLatin1String("dialog_gk_request"))
        return QStringLiteral("gk_request");
    // Only the name belonging to this kind of conversation is mapped; the other kind's name stays
    // as it is and ends as an UnknownMessage.
    if (command == QLatin1String(kind == GroupChat ? "chat_file_sent" : "dialog_file_sent"))
        return QStringLiteral("file_sent");
    return command;
}

// Null has two meanings: with walk.undecryptable set, the caller throws or puts a placeholder in
// its place; without it, the record is dropped silently. A branch that sets the flag must
// therefore return null.
BaseMessage *HistoryRecordReader::makeMessage(const QJsonObject &record, const QString &type,
                                              int id, const QDateTime &time, Walk &walk)
{
    const auto is = [&type](const char *name) { return type == QLatin1String(name); };
    const int from = jsonToInt(record.value(QLatin1String("from")));
    const bool outgoing = from == ownId;
    const int keyVersion = jsonToInt(record.value(QLatin1String("key_version")));
    const bool dialog = kind == Dialog;

    if (is("msg") || is("newmsg")) {
        Sender sender;
        // The sender is checked before decrypting, so a stranger's record in a dialog is dropped
        // instead of being reported as undecryptable.
        if (!findSender(from, walk, &sender))
            return nullptr;
        const QString text =
            decryptText(record.value(QLatin1String("msg")).toString(), keyVersion, walk);
        // decryptText has no separate error result, so empty text is what signals a missing key or
        // a failed decryption.
        if (text.isEmpty()) {
            walk.undecryptable = true;
            return nullptr;
        }
        const int readState = readFlag(record.value(QLatin1String("readed"))) ? 2 : 1;
        return new UserSimpleMessage(id, time, favourites, readState, sender.id, sender.name, text,
                                     avatar());
    }
    if (is("subscribe_request")) {
        if (!mayAct(from, walk))
            return nullptr;
        return new SystemSubscribeRequestMessage(id, time, outgoing);
    }
    if (is("subscribe_accepted") || is("subscribe_canceled")) {
        if (!mayAct(from, walk))
            return nullptr;
        return new SystemSubscribeAnswerMessage(is("subscribe_accepted") ? 0 : 1, id, time,
                                                outgoing);
    }
    if (is("newmsg_sd") || is("msg_sd") || is("msg_sd_started")) {
        Sender sender;
        if (!findSender(from, walk, &sender))
            return nullptr;
        const QJsonObject inner = innerObject(record.value(QLatin1String("msg")));
        QString text;
        // Stays at 30 when "msg" holds no JSON object; otherwise the remaining time comes from the
        // record.
        int left = 30;
        if (!inner.isEmpty()) {
            const QString cipherText = inner.value(QLatin1String("text")).toString();
            // An object without text is no decryption failure: the message is made with empty text
            // and its remaining time.
            if (!cipherText.isEmpty()) {
                text = decryptText(cipherText, keyVersion, walk);
                if (text.isEmpty()) {
                    walk.undecryptable = true;
                    return nullptr;
                }
            }
            left = secondsLeft(inner);
        }
        return new UserSdMessage(id, time, favourites, sender.id, sender.name, text, left, outgoing,
                                 is("msg_sd_started"), avatar());
    }
    if (is("gk_request") || is("chat_gk_request")) {
        Sender sender;
        if (!findSender(from, walk, &sender))
            return nullptr;
        // Either side of a dialog may answer, but in a group chat only the owner. If the
        // conversation is gone or is not a ZD_Chat, the cast gives null and the answer is refused.
        bool mayAnswer = true;
        if (!dialog) {
            const auto *chat = qobject_cast<const ZD_Chat *>(conversation.data());
            mayAnswer = chat && chat->ownerId() == ownId;
        }
        return new SystemGkRequestMessage(id, time, outgoing, mayAnswer, sender.id, sender.name);
    }
    if (is("gk_sent") || is("chat_gk_sent")) {
        const int to = jsonToInt(record.value(QLatin1String("to")));
        if (from < 1 || to < 1)
            return nullptr;
        // Both ends need a real account object here, so the fallback to a bare number in
        // findSender does not apply, and a record naming an unknown member makes no message.
        const ZD_User *fromUser = account(from, walk);
        const ZD_User *toUser = account(to, walk);
        if (!fromUser || !toUser)
            return nullptr;
        return new SystemGkSentMessage(id, time, fromUser, toUser);
    }
    if (is("contact_update"))
        return new SystemContactUpdateMessage(id, time);
    if (is("contact_delete")) {
        if (!mayAct(from, walk))
            return nullptr;
        return new SystemContactDeleteMessage(id, time, outgoing);
    }
    if (is("chat_update"))
        return new SystemChatUpdateMessage(id, time);
    // Counted as a call only in a dialog; in a group chat "missing_call" falls through to
    // UnknownMessage.
    const bool missed = dialog && is("missing_call");
    // -1 means no call record; 0, 1 and 2 are invite, accept and reject, and 3 is passed below for
    // a missed call.
    int callKind = -1;
    if (is("call_invite") || is("call_invite_id"))
        callKind = 0;
    else if (is("call_accept"))
        callKind = 1;
    else if (is("call_reject"))
        callKind = 2;
    if (callKind >= 0 || missed) {
        // Missed calls show even where the server hides the others.
        if (!missed && dialog && ServerParameters::instance()->hiddenCalls())
            return nullptr;
        if (!mayAct(from, walk))
            return nullptr;
        return new SystemCallMessage(missed ? 3 : callKind, id, time, outgoing);
    }
    if (is("file_sent")) {
        Sender sender;
        if (!findSender(from, walk, &sender))
            return nullptr;
        // A version that is not held yields a default entry. This branch leaves walk.undecryptable
        // alone and returns its own placeholder, so throwIfUndecryptable has no effect on files.
        const CLDeclarations::GKData key = walk.keys.value(keyVersion);
        // Never thrown: the file row says what it can even without the key.
        if (!key.valid && key.key.isEmpty())
            return new SystemUndecryptedMessage(id, time);
        const QJsonObject inner = innerObject(record.value(QLatin1String("msg")));
        UserFileMessage::FileInfo info;
        info.name = jsonToString(inner.value(QLatin1String("name")));
        info.size = jsonToInt(inner.value(QLatin1String("size")));
        info.key = jsonToString(inner.value(QLatin1String("key")));
        info.keyVersion = keyVersion;
        return new UserFileMessage(conversation, time, favourites, sender.id, sender.name, info, id,
                                   QPixmap());
    }
    // Must stay last: any type not matched above still gets a row, with its type name handed over.
    return new UnknownMessage(id, time, type);
}

// Decides whether an id may appear in this conversation at all. A group chat accepts every
// positive id, since membership is not checked here.
bool HistoryRecordReader::mayAct(int id, const Walk &walk) const
{
    if (id < 1)
        return false;
    // A dialog's records come from its two sides; anyone else is a forged or misrouted record.
    return kind == GroupChat || id == walk.peerId || id == ownId;
}

const ZD_User *HistoryRecordReader::account(int id, const Walk &walk) const
{
    if (!mayAct(id, walk))
        return nullptr;
    const ContactList *contacts = ContactList::instance();
    if (const ZD_User *user = contacts->findUser(id))
        return user;
    // A peer who is not in the contact list is taken from the conversation object itself. The own
    // id has no such fallback and gives null.
    if (kind == Dialog)
        return id == walk.peerId ? qobject_cast<const ZD_User *>(conversation.data()) : nullptr;
    return contacts->findChatOnlyUser(id);
}

// Fills `sender` with an id and a display name. On false the name is not set, so callers must drop
// the record; in a group chat that happens only for ids below 1.
bool HistoryRecordReader::findSender(int id, const Walk &walk, Sender *sender) const
{
    if (!mayAct(id, walk))
        return false;
    sender->id = id;
    if (const ZD_User *user = account(id, walk)) {
        sender->name = user->name();
        return true;
    }
    // A chat member the client knows nothing about still wrote the message.
    if (kind == GroupChat) {
        sender->name = QString::number(id);
        return true;
    }
    return false;
}

QString HistoryRecordReader::decryptText(const QString &base64Text, int keyVersion,
                                         const Walk &walk) const
{
    // An unknown key version gives an empty key, and the empty string returned for it is what
    // makeMessage reads as undecryptable.
    const QByteArray key = walk.keys.value(keyVersion).key;
    if (key.isEmpty())
        return QString();
    const QByteArray plain = crypt->decrypt(QByteArray::fromBase64(base64Text.toLatin1()), key);
    // The text ends at the first zero byte, if there is one: "hi" followed by 14 zero bytes gives
    // 2 characters, not 16.
    const int end = plain.indexOf('\0');
    return QString::fromUtf8(plain.constData(), end < 0 ? plain.size() : end);
}

// Decodes the conversation's picture once and reuses it for every message until the icon bytes
// change.
QPixmap HistoryRecordReader::avatar()
{
    const QByteArray icon = conversation ? conversation->iconData() : QByteArray();
    // The flag is needed because a missing icon equals the initially empty avatarIcon. The sharing
    // test is cheap and spares the byte comparison while the icon is the same buffer.
    if (avatarRead && (icon.isSharedWith(avatarIcon) || icon == avatarIcon))
        return avatarPixmap;
    QImage picture = OutsidePicture::read(icon);
    // The contact store keeps pictures as data URLs: a header, a comma, Base64.
    if (picture.isNull() && icon.startsWith("data:") && icon.indexOf(',') > 0)
        picture = OutsidePicture::fromIconText(icon);
    // Stored even when decoding failed, so that a broken icon gives a null pixmap without being
    // decoded again for each message.
    avatarIcon = icon;
    avatarPixmap = QPixmap::fromImage(picture);
    avatarRead = true;
    return avatarPixmap;
}
