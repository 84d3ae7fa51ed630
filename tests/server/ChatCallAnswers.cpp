// Group calls: a chat member rings, the other members hear "Ringing" and may answer; every
// answer is announced to those already in the call, signalling items are relayed between two
// participants, and the call is over for everybody when fewer than two remain. Only members of
// the chat take part; anything else gets an error reply under the command's own name.
#include "KorvainTestServer.h"

#include <QJsonArray>
#include <QSet>

namespace {

// Not a member of the chat, no call in it, or not a participant of its call.
constexpr int NotAMember = 403;
constexpr int NoCall = 404;
constexpr int NotInCall = 409;

// Who holds the chat, and everybody its record lists as a user.
QSet<int> callMembers(TestServerState &state, int chatId)
{
    QSet<int> members;
    for (int holder : state.chatMembers(chatId)) {
        members << holder;
        const TestServerState::Account *account = state.account(holder);
        if (!account)
            continue;
        for (const QJsonValue &chat : account->chats) {
            if (chat.toObject().value(QLatin1String("id")).toInt() != chatId)
                continue;
            for (const QJsonValue &user : chat.toObject().value(QLatin1String("users")).toArray())
                members << user.toInt();
        }
    }
    return members;
}

QJsonObject failure(int code)
{
    return QJsonObject{{QStringLiteral("error_code"), code},
                       {QStringLiteral("status"), QStringLiteral("error")}};
}

} // namespace

bool KorvainTestServer::answerChatCall(const Frame &frame, TestServerState::Account &own)
{
    const QString &command = frame.command;
    if (!command.startsWith(QLatin1String("chatCall.")))
        return false;
    const int at = frame.connection;
    const QJsonObject &json = frame.object;
    const int chatId = json.value(QLatin1String("chat_id")).toInt();
    const QString chatKey = QStringLiteral("chat_id");

    // Who went offline has left every call.
    const QSet<int> online = onlineAccounts();
    for (auto it = chatCalls.begin(); it != chatCalls.end(); ++it)
        for (auto p = it->participants.begin(); p != it->participants.end();)
            p = online.contains(*p) ? p + 1 : it->participants.erase(p);

    const QSet<int> members = callMembers(serverState, chatId);
    if (!members.contains(own.id)) {
        reply(at, command, failure(NotAMember));
        return true;
    }
    auto call = chatCalls.find(chatId);
    const bool running = call != chatCalls.end() && !call->participants.isEmpty();
    const auto toOthers = [&](const QString &notification, const QJsonObject &body) {
        for (int member : call->participants)
            if (member != own.id)
                push(member, notification, body);
    };

    if (command == QLatin1String("chatCall.GetState")) {
        reply(
            at, command,
            QJsonObject{{QStringLiteral("error_code"), 0},
                        {QStringLiteral("state"), running ? 1 : 0},
                        {QStringLiteral("call_initiator_user_id"), running ? call->initiator : 0}});
    } else if (command == QLatin1String("chatCall.Ring")) {
        if (running) {
            reply(at, command, failure(NotInCall));
            return true;
        }
        call = chatCalls.insert(chatId, ChatCall{own.id, {own.id}, {}});
        const QJsonObject ring{{chatKey, chatId}, {QStringLiteral("user_id"), own.id}};
        for (int member : members)
            if (member != own.id)
                push(member, QStringLiteral("chatCall.Notification.Ringing"), ring);
        reply(at, command, QJsonObject{{QStringLiteral("error_code"), 0}});
    } else if (command == QLatin1String("chatCall.Answer")) {
        if (!running) {
            reply(at, command, failure(NoCall));
            return true;
        }
        if (!call->participants.contains(own.id)) {
            toOthers(QStringLiteral("chatCall.Notification.UserAnswered"),
                     QJsonObject{{QStringLiteral("user_id"), own.id}, {chatKey, chatId}});
            call->participants << own.id;
        }
        reply(at, command, QJsonObject{{QStringLiteral("error_code"), 0}});
    } else if (!running || !call->participants.contains(own.id)) {
        reply(at, command, failure(running ? NotInCall : NoCall));
    } else if (command == QLatin1String("chatCall.GetP2PStates")) {
        QJsonArray pairs;
        const QVector<int> &in = call->participants;
        for (int i = 0; i < in.size(); ++i)
            for (int j = i + 1; j < in.size(); ++j) {
                const QPair<int, int> key(qMin(in[i], in[j]), qMax(in[i], in[j]));
                pairs << QJsonObject{
                    {QStringLiteral("user_pair"), QJsonArray{key.first, key.second}},
                    {QStringLiteral("state"), call->pairStates.value(key)}};
            }
        reply(at, command, QJsonObject{{QStringLiteral("pairs"), pairs}});
    } else if (command == QLatin1String("chatCall.SendPayloadToUser")) {
        const int to = json.value(QLatin1String("to_user_id")).toInt();
        if (!call->participants.contains(to)) {
            reply(at, command, failure(NotInCall));
            return true;
        }
        // The sender is who the connection is, whatever the item says.
        push(to, QStringLiteral("chatCall.Notification.Payload"),
             QJsonObject{{QStringLiteral("from_user_id"), own.id},
                         {QStringLiteral("kind"), json.value(QLatin1String("kind"))},
                         {QStringLiteral("payload"), json.value(QLatin1String("payload"))}});
    } else if (command == QLatin1String("chatCall.SetP2PConnectionState")) {
        const int to = json.value(QLatin1String("to_user_id")).toInt();
        call->pairStates.insert(qMakePair(qMin(own.id, to), qMax(own.id, to)),
                                json.value(QLatin1String("state")).toString());
    } else if (command == QLatin1String("chatCall.HangUp")) {
        call->participants.removeAll(own.id);
        toOthers(QStringLiteral("chatCall.Notification.UserHangUp"),
                 QJsonObject{{chatKey, chatId}, {QStringLiteral("user_id"), own.id}});
        if (call->participants.size() < 2) {
            // Everybody who was rung hears that it is over.
            for (int member : members)
                if (member != own.id)
                    push(member, QStringLiteral("chatCall.Notification.Finished"),
                         QJsonObject{{chatKey, chatId}});
            chatCalls.remove(chatId);
        }
    } else {
        reply(at, command, failure(400));
    }
    return true;
}
