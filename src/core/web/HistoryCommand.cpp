/*
 * Builds the requests for the history commands and turns their replies, and the server's history
 * notifications, into results for the callbacks. Each constructor passes a fixed wire name to its
 * base, which the network gate compares with the command named in the reply. LoadHistory is the
 * only class here that sends parameters of its own and the only one that looks at the payload, so
 * it alone can refuse one.
 */
#include "core/web/HistoryCommand.h"

#include "chat/BaseMessage.h"
#include "common/Helpers.h"
#include "contacts/ZD_User.h"

#include <QJsonObject>

namespace HistoryCommand {

// The message commands and notifications answer with the message they were made with: the
// payload carries nothing the client reads.

AddMessage::AddMessage(BaseMessage *message)
    : CommandHandler(QStringLiteral("history.AddMessage"))
    , message(message)
{
}

QJsonValue AddMessage::onSerialize() const
{
    return QJsonObject();
}

AddMessage::ParseResult AddMessage::onDeserialize(const QJsonValue &) const
{
    // Accepts whatever payload comes, even null: by the time the gate passes one on, it has
    // already sorted out failed and error replies by their status.
    return done(message);
}

RemoveMessage::RemoveMessage(BaseMessage *message)
    : CommandHandler(QStringLiteral("history.RemoveMessage"))
    , message(message)
{
}

QJsonValue RemoveMessage::onSerialize() const
{
    return QJsonObject();
}

RemoveMessage::ParseResult RemoveMessage::onDeserialize(const QJsonValue &) const
{
    return done(message);
}

UpdateMessage::UpdateMessage(BaseMessage *message)
    : CommandHandler(QStringLiteral("history.UpdateMessage"))
    , message(message)
{
}

QJsonValue UpdateMessage::onSerialize() const
{
    return QJsonObject();
}

UpdateMessage::ParseResult UpdateMessage::onDeserialize(const QJsonValue &) const
{
    return done(message);
}

LoadHistory::LoadHistory(const ZD_User *user, const BaseMessage *message)
    : CommandHandler(QStringLiteral("history.LoadHistory"))
    , user(user)
    , message(message)
{
    // onSerialize() dereferences the user without a check, so it must not be null; the message may
    // be.
    Q_ASSERT(user);
}

QJsonValue LoadHistory::onSerialize() const
{
    QJsonObject json;
    json.insert(QLatin1String("id"), user->id());
    // The page size is fixed at 10. User 7 with message 500 gives id 7, count 10 and msg_id 500.
    json.insert(QLatin1String("count"), 10);
    // Older than this message; without one, the newest page.
    if (message)
        json.insert(QLatin1String("msg_id"), message->id);
    return json;
}

LoadHistory::ParseResult LoadHistory::onDeserialize(const QJsonValue &payload) const
{
    const QJsonObject reply = payload.toObject();
    // A user id below 1 marks the reply as refused, before any history is read. Past this check, a
    // missing or non-array "history" becomes an empty page, not a failure.
    if (jsonToInt(reply.value(QLatin1String("user_id"))) < 1)
        return fail(QStringLiteral("error index"));
    // The page is told by the request, not by the reply.
    return done(HistoryPage(user, message, reply.value(QLatin1String("history")).toArray()));
}

AddMessageNotify::AddMessageNotify(BaseMessage *message)
    : NotificationHandler(QStringLiteral("history.AddMessageNotify"))
    , message(message)
{
}

AddMessageNotify::ParseResult AddMessageNotify::onDeserialize(const QJsonValue &) const
{
    // The handler stays subscribed, so each notification hands out this same pointer again.
    return done(message);
}

RemoveMessageNotify::RemoveMessageNotify(BaseMessage *message)
    : NotificationHandler(QStringLiteral("history.RemoveMessageNotify"))
    , message(message)
{
}

RemoveMessageNotify::ParseResult RemoveMessageNotify::onDeserialize(const QJsonValue &) const
{
    return done(message);
}

UpdateMessageNotify::UpdateMessageNotify(BaseMessage *message)
    : NotificationHandler(QStringLiteral("history.UpdateMessageNotify"))
    , message(message)
{
}

UpdateMessageNotify::ParseResult UpdateMessageNotify::onDeserialize(const QJsonValue &) const
{
    return done(message);
}

} // namespace HistoryCommand
