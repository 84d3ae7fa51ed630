/*
 * Helpers that tests use to produce encrypted input and to turn message objects into comparable
 * text. The encrypting helper hands the work to a Python script over a pipe, so the expected
 * buffers do not come from the C++ code under test. The describing helpers map a message to one
 * string by its runtime type, and a list of messages to one string per entry, so that a test can
 * compare a whole conversation with a QStringList. They keep no state, but they read user objects
 * through the pointers held in key messages, so those users must still be alive when a message is
 * described.
 */
#pragma once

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
#include "contacts/ZD_User.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStringList>

namespace fixtures {

// Encrypted buffers (Base64) of `texts` under `key`, made by make_buffer.py with Python's zlib
// and the openssl command line. Empty on failure.
inline QStringList encryptedTexts(const QByteArray &key, const QStringList &texts)
{
    // Going out of scope kills the script if it is still running, for example after the timeout
    // below.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/make_buffer.py"),
                  QString::fromLatin1(key.toHex())});
    // The key travels as a hex argument and the texts as a JSON array on standard input, so line
    // breaks, quotes and non-Latin letters reach the script intact.
    python.write(QJsonDocument(QJsonArray::fromStringList(texts)).toJson());
    // Gives the script its end of input; a script that reads to the end would otherwise wait until
    // the timeout.
    python.closeWriteChannel();
    // A missing python3 also ends up here, because waitForFinished() returns false for a process
    // that never started.
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0)
        return {};
    QStringList out;
    for (const QJsonValue &value : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
        out << value.toString();
    // A short or unreadable answer gives an empty list rather than a partial one, so result i
    // belongs to text i. An empty `texts` gives an empty list too, so callers should pass at least
    // one text to tell success from failure.
    return out.size() == texts.size() ? out : QStringList();
}

inline QString direction(bool outgoing)
{
    return outgoing ? QStringLiteral("out") : QStringLiteral("in");
}

// One line per message, naming what a row would show: kind, id, sender, flags and contents.
inline QString describe(const BaseMessage *message)
{
    if (!message)
        return QStringLiteral("null");
    const QString id = QString::number(message->id);
    // Id 11 from sender 5, Anna, with read state 2 and the text "Hi" gives "text 11 5/Anna r2 Hi".
    if (auto *m = dynamic_cast<const UserSimpleMessage *>(message))
        return QStringLiteral("text %1 %2/%3 r%4 %5")
            .arg(id)
            .arg(m->senderId)
            .arg(m->senderName)
            .arg(m->readState)
            .arg(m->text());
    if (auto *m = dynamic_cast<const UserSdMessage *>(message)) {
        const UserSdMessage::SdInfo sd = m->sdInfo();
        return QStringLiteral("sd %1 %2/%3 %4 %5 %6: %7")
            .arg(id)
            .arg(m->senderId)
            .arg(m->senderName)
            .arg(direction(sd.outgoing))
            .arg(sd.started ? QStringLiteral("started") : QStringLiteral("waiting"))
            .arg(sd.secondsLeft)
            .arg(sd.text);
    }
    if (auto *m = dynamic_cast<const UserFileMessage *>(message)) {
        // The record a.txt, size 3, key k, version 2 in message 12 from 5, Anna gives "file 12
        // 5/Anna a.txt 3 k v2".
        const UserFileMessage::FileInfo info = m->fileInfo();
        return QStringLiteral("file %1 %2/%3 %4 %5 %6 v%7")
            .arg(id)
            .arg(m->senderId)
            .arg(m->senderName)
            .arg(info.name)
            .arg(info.size)
            .arg(info.key)
            .arg(info.keyVersion);
    }
    if (auto *m = dynamic_cast<const SystemSubscribeRequestMessage *>(message))
        return QStringLiteral("subscribe %1 %2").arg(id, direction(m->requestInfo().outgoing));
    // Answers, deletions and calls carry their direction as a plain bool payload, unlike the
    // requests, which keep it in a record.
    if (auto *m = dynamic_cast<const SystemSubscribeAnswerMessage *>(message))
        return QStringLiteral("answer %1 %2 %3")
            .arg(id)
            .arg(m->answer)
            .arg(direction(m->payload.toBool()));
    if (auto *m = dynamic_cast<const SystemGkRequestMessage *>(message)) {
        const SystemGkRequestMessage::GkRequestInfo info = m->requestInfo();
        return QStringLiteral("gk-request %1 %2/%3 %4 %5")
            .arg(id)
            .arg(info.senderId)
            .arg(info.senderName)
            .arg(direction(info.outgoing))
            .arg(info.mayAnswer ? QStringLiteral("may") : QStringLiteral("mayNot"));
    }
    if (auto *m = dynamic_cast<const SystemGkSentMessage *>(message)) {
        // A null user prints as -1, so a message with sender 5 and no recipient reads "gk-sent 3
        // 5->-1" for id 3.
        const SystemGkSentMessage::GkSentInfo info = m->sentInfo();
        return QStringLiteral("gk-sent %1 %2->%3")
            .arg(id)
            .arg(info.from ? info.from->id() : -1)
            .arg(info.to ? info.to->id() : -1);
    }
    if (dynamic_cast<const SystemContactUpdateMessage *>(message))
        return QStringLiteral("contact-update %1").arg(id);
    if (dynamic_cast<const SystemChatUpdateMessage *>(message))
        return QStringLiteral("chat-update %1").arg(id);
    if (auto *m = dynamic_cast<const SystemContactDeleteMessage *>(message))
        return QStringLiteral("contact-delete %1 %2").arg(id, direction(m->payload.toBool()));
    if (auto *m = dynamic_cast<const SystemCallMessage *>(message))
        return QStringLiteral("call %1 %2 %3")
            .arg(id)
            .arg(m->callKind)
            .arg(direction(m->payload.toBool()));
    if (dynamic_cast<const SystemUndecryptedMessage *>(message))
        return QStringLiteral("undecrypted %1").arg(id);
    if (auto *m = dynamic_cast<const UnknownMessage *>(message))
        return QStringLiteral("unknown %1 %2").arg(id, m->payload.toString());
    // A type without a branch above still yields a line, so an unexpected message shows up in a
    // comparison instead of vanishing.
    return QStringLiteral("other %1").arg(id);
}

// Keeps order and length: entry i describes message i, and a null pointer becomes "null" instead
// of being skipped.
inline QStringList describe(const QVector<BaseMessage *> &messages)
{
    QStringList lines;
    for (const BaseMessage *message : messages)
        lines << describe(message);
    return lines;
}

} // namespace fixtures
