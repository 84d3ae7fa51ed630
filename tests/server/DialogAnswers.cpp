// The dialog commands beyond plain text and history: self-destructing messages, removals, key
// requests and key hand-overs. Each is kept in the dialog's history and told to both sides.
#include "KorvainTestServer.h"

#include <QDateTime>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A record carries nested data as a string of JSON: a ttl of 30 is stored in "msg" as the text
// {"time_passed":0,"ttl":30}.
QString compact(const QJsonObject &json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

} // namespace

// Returns false only for a command that is none of the five here. A known command with missing or
// unfitting fields also returns true: it counts as handled, but nothing is stored and nobody is
// told.
bool KorvainTestServer::answerDialog(const Frame &frame, TestServerState::Account &own)
{
    const QJsonObject &json = frame.object;
    const QString &command = frame.command;
    TestServerState &state = serverState;
    // A missing or non-numeric field reads as 0, which the checks below then meet as an account,
    // lifetime or message id of 0.
    auto number = [&json](const char *key) { return json.value(QLatin1String(key)).toInt(); };
    // Both sides hear of it; a note to oneself once.
    auto tellBoth = [this, &own](int peer, const QString &event, const QJsonObject &note) {
        push(peer, event, note);
        if (peer != own.id)
            push(own.id, event, note);
    };
    // Searches the one history both sides share. The pointer leads into the stored vector, so
    // changes made through it land in the history, and it holds only until that vector is next
    // changed.
    auto findRecord = [&state](int a, int b, int messageId) -> QJsonObject * {
        QVector<QJsonObject> &records = state.dialogHistory[TestServerState::dialog(a, b)];
        for (QJsonObject &record : records) {
            if (record.value(QStringLiteral("msg_id")).toInt() == messageId)
                return &record;
        }
        return nullptr;
    };

    if (command == QLatin1String("sendSDMsg")) {
        const int to = number("to");
        const QString text = json.value(QLatin1String("msg")).toString();
        const int ttl = number("sdt");
        if (!state.account(to) || text.isEmpty() || ttl <= 0)
            return true;
        // The text stays with the server until the reader opens the message.
        QJsonObject record = state.addDialogRecord(
            own.id, to,
            {{QStringLiteral("type"), QStringLiteral("msg_sd")},
             {QStringLiteral("key_version"), number("key_version")},
             {QStringLiteral("msg"), compact({{QStringLiteral("ttl"), ttl},
                                              {QStringLiteral("time_passed"), 0}})},
             {QStringLiteral("sd_text"), text},
             {QStringLiteral("readed"), 0}});
        // The reader's copy stays closed; the sender's shows the text at once.
        record.remove(QStringLiteral("type"));
        push(to, QStringLiteral("newmsg_sd"), TestServerState::dialogRecordFor(to, record));
        // In a note to oneself the push above has already reached the only reader, so there is no
        // second push and no unread count.
        if (to != own.id) {
            push(own.id, QStringLiteral("newmsg_sd"),
                 TestServerState::dialogRecordFor(own.id, record));
            state.addUnread(to, QStringLiteral("user"), own.id);
        }
    } else if (command == QLatin1String("showSDMsg")) {
        // "to" names the sender; the reader is the one asking.
        const int sender = number("to");
        const int messageId = number("msg_id");
        QJsonObject *record = findRecord(sender, own.id, messageId);
        // The shared history holds messages of both directions, so the id may match one the asker
        // sent. Only the addressee can open a message, and only a record with "sd_text" has a text
        // to open.
        if (!record || record->value(QStringLiteral("to")).toInt() != own.id
            || !record->contains(QStringLiteral("sd_text")))
            return true;
        // The lifetime starts at the first showing; showing it again gives what is left of it.
        const bool first =
            TestServerState::openSelfDestructing(*record, QDateTime::currentSecsSinceEpoch());
        // Built from the stored record after it was opened, so both notes show the state
        // openSelfDestructing left in it.
        const auto told = [record](int viewer) {
            QJsonObject note = TestServerState::dialogRecordFor(viewer, *record);
            note.remove(QStringLiteral("type"));
            return note;
        };
        push(own.id, QStringLiteral("newmsg_sd_text"), told(own.id));
        // Only the first showing tells the sender and starts the timer; a repeat would otherwise
        // set a second timer for the same message.
        if (first) {
            push(sender, QStringLiteral("msg_sd_started"), told(sender));
            // Once its time is up the message goes from the history and from both pages.
            expireSelfDestructing(sender, own.id, messageId,
                                  TestServerState::selfDestructionTime(*record));
        }
    } else if (command == QLatin1String("removeDialogMsgById")) {
        const int to = number("to");
        const int messageId = number("msg_id");
        QVector<QJsonObject> &records = state.dialogHistory[TestServerState::dialog(own.id, to)];
        bool found = false;
        // The loop ends at the first match, since removing an entry shifts the indexes after it.
        for (int i = 0; i < records.size() && !found; ++i) {
            if (records.at(i).value(QStringLiteral("msg_id")).toInt() == messageId) {
                records.removeAt(i);
                found = true;
            }
        }
        // An id that is not in the history, for instance one removed before, is told to nobody.
        if (found)
            tellBoth(to, QStringLiteral("remove_dialog_msg_by_id"),
                     {{QStringLiteral("from"), own.id},
                      {QStringLiteral("to"), to},
                      {QStringLiteral("msg_id"), messageId},
                      {QStringLiteral("receivedtime"), QDateTime::currentSecsSinceEpoch()}});
    } else if (command == QLatin1String("requestDialogGKs")) {
        const int peer = number("user_id");
        if (!state.account(peer) || peer == own.id)
            return true;
        QJsonObject record = state.addDialogRecord(
            own.id, peer, {{QStringLiteral("type"), QStringLiteral("gk_request")}});
        // This strips the local copy only; the history's record keeps its type.
        record.remove(QStringLiteral("type"));
        tellBoth(peer, QStringLiteral("dialog_gk_request"), record);
        state.addUnread(peer, QStringLiteral("user"), own.id);
    } else if (command == QLatin1String("sendGKtoUser")) {
        const int to = number("to");
        const QJsonObject keys = json.value(QLatin1String("u_keys")).toObject();
        if (!state.account(to) || to == own.id || keys.isEmpty())
            return true;
        // The receiver's copies join the ones the server hands out on "getGroupKey".
        QJsonObject held = state.dialogKeys.value(qMakePair(to, own.id));
        // An entry "5" with "key" K and "date" D is held as "5_v" with "group_key" K and "gdate"
        // D. Versions already held stay, and one sent again replaces the older entry.
        for (auto it = keys.constBegin(); it != keys.constEnd(); ++it) {
            const QJsonObject entry = it.value().toObject();
            held.insert(it.key() + QStringLiteral("_v"),
                        QJsonObject{{QStringLiteral("group_key"), entry.value(QStringLiteral("key"))},
                                    {QStringLiteral("gdate"), entry.value(QStringLiteral("date"))}});
        }
        // The pair is ordered, holder first and sender second, so the keys each side received from
        // the other stay apart.
        state.dialogKeys.insert(qMakePair(to, own.id), held);
        QJsonObject record = state.addDialogRecord(
            own.id, to, {{QStringLiteral("type"), QStringLiteral("gk_sent")}});
        record.remove(QStringLiteral("type"));
        // Only the receiver's note carries the keys; the history record and the sender's note go
        // without them.
        QJsonObject withKeys = record;
        withKeys.insert(QStringLiteral("keys"), keys);
        push(to, QStringLiteral("gk_sent"), withKeys);
        push(own.id, QStringLiteral("gk_sent"), record);
        state.addUnread(to, QStringLiteral("user"), own.id);
    } else {
        return false;
    }
    return true;
}

// Removes an opened message once `end`, in seconds since the epoch, has passed, then tells both
// sides and saves. The record is looked up again by its id when the timer fires, as the history
// may have changed while it ran.
void KorvainTestServer::expireSelfDestructing(int sender, int reader, int messageId, qint64 end)
{
    // A timer takes a week at most; a longer lifetime is looked at again then.
    const qint64 left = qBound<qint64>(0, end - QDateTime::currentSecsSinceEpoch(), 7 * 24 * 3600);
    // The cap keeps the milliseconds within an int: a week is 604,800,000. A lifetime of 30 days
    // thus waits four full weeks and then two days. With `this` as context, the timer does nothing
    // once the server is gone.
    QTimer::singleShot(int(left * 1000), this, [this, sender, reader, messageId, end] {
        // Reached when the wait was cut to a week; the same `end` is passed on, so the deadline
        // does not move.
        if (end > QDateTime::currentSecsSinceEpoch()) {
            expireSelfDestructing(sender, reader, messageId, end);
            return;
        }
        QVector<QJsonObject> &records =
            serverState.dialogHistory[TestServerState::dialog(sender, reader)];
        bool found = false;
        for (int i = 0; i < records.size() && !found; ++i) {
            found = records.at(i).value(QStringLiteral("msg_id")).toInt() == messageId;
            if (found)
                records.removeAt(i);
        }
        // The message may have been removed by hand while the timer ran, and both sides were told
        // of it then.
        if (!found)
            return;
        // Has the same fields as the note for a removal by hand, with the reader as the one who
        // removed the message.
        const QJsonObject gone{
            {QStringLiteral("from"), reader},
            {QStringLiteral("to"), sender},
            {QStringLiteral("msg_id"), messageId},
            {QStringLiteral("receivedtime"), QDateTime::currentSecsSinceEpoch()}};
        push(sender, QStringLiteral("remove_dialog_msg_by_id"), gone);
        if (reader != sender)
            push(reader, QStringLiteral("remove_dialog_msg_by_id"), gone);
        saveState();
    });
}
