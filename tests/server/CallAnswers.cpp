// One-to-one calls: the invitation gets an id and rings at every connection of the callee; the
// acceptance, the signalling items and the end are relayed between the two accounts, each
// event naming both ("from" the one who acted, "to" the other). Anything about a call the sender
// takes no part in is refused.
#include "KorvainTestServer.h"

namespace {

QJsonObject refusal(const QString &why)
{
    return QJsonObject{{QStringLiteral("status"), QStringLiteral("error")},
                       {QStringLiteral("error"), why}};
}

} // namespace

bool KorvainTestServer::answerCall(const Frame &frame, TestServerState::Account &own)
{
    const int at = frame.connection;
    const QJsonObject &json = frame.object;
    const QString &command = frame.command;
    if (command != QLatin1String("callInvite") && command != QLatin1String("callAccept") &&
        command != QLatin1String("callReject") && command != QLatin1String("callSdp"))
        return false;

    // A party that went offline left its calls for good.
    const QSet<int> online = onlineAccounts();
    for (auto it = oneToOneCalls.begin(); it != oneToOneCalls.end();) {
        if (!online.contains(it->caller) || !online.contains(it->callee))
            it = oneToOneCalls.erase(it);
        else
            ++it;
    }
    auto inCall = [this](int account) {
        for (const OneToOneCall &call : qAsConst(oneToOneCalls)) {
            if (call.caller == account || call.callee == account)
                return true;
        }
        return false;
    };
    auto between = [](int from, int to) {
        return QJsonObject{{QStringLiteral("from"), from}, {QStringLiteral("to"), to}};
    };

    if (command == QLatin1String("callInvite")) {
        const QJsonValue to = json.value(QStringLiteral("to"));
        const int callee = to.toInt();
        if (!to.isDouble() || callee <= 0 || callee == own.id || !serverState.account(callee)) {
            reply(at, command, refusal(QStringLiteral("no such user")));
            return true;
        }
        if (!online.contains(callee)) {
            reply(at, QStringLiteral("call_offline"), between(own.id, callee));
            return true;
        }
        if (inCall(callee) || inCall(own.id)) {
            reply(at, QStringLiteral("call_busy"), between(own.id, callee));
            return true;
        }
        const QString inviteId = QStringLiteral("call-%1").arg(++lastCallId);
        oneToOneCalls.insert(inviteId, OneToOneCall{own.id, callee, false});
        QJsonObject registered = between(own.id, callee);
        registered.insert(QStringLiteral("invite_id"), inviteId);
        reply(at, QStringLiteral("call_invite_id"), registered);
        QJsonObject invitation = registered;
        const QString session = json.value(QStringLiteral("stream_session")).toString();
        if (!session.isEmpty())
            invitation.insert(QStringLiteral("stream_session"), session);
        push(callee, QStringLiteral("call_invite"), invitation);
        return true;
    }

    const QString key = command == QLatin1String("callSdp") ? QStringLiteral("invite_id")
                                                            : QStringLiteral("request");
    const QString inviteId = json.value(key).toString();
    const auto found = oneToOneCalls.find(inviteId);
    if (inviteId.isEmpty() || found == oneToOneCalls.end() ||
        (found->caller != own.id && found->callee != own.id)) {
        reply(at, command, refusal(QStringLiteral("no such call")));
        return true;
    }
    const int other = found->caller == own.id ? found->callee : found->caller;
    QJsonObject event = between(own.id, other);
    event.insert(QStringLiteral("invite_id"), inviteId);

    if (command == QLatin1String("callAccept")) {
        if (own.id != found->callee || found->accepted) {
            reply(at, command, refusal(QStringLiteral("nothing to accept")));
            return true;
        }
        found->accepted = true;
        const QString session = json.value(QStringLiteral("stream_session")).toString();
        if (!session.isEmpty())
            event.insert(QStringLiteral("stream_session"), session);
        push(other, QStringLiteral("call_accept"), event);
    } else if (command == QLatin1String("callReject")) {
        oneToOneCalls.erase(found);
        push(other, QStringLiteral("call_reject"), event);
        push(own.id, QStringLiteral("call_reject"), event);
    } else {
        // The items are the clients' business: passed on as they came.
        QJsonObject item = json;
        for (auto it = event.constBegin(); it != event.constEnd(); ++it)
            item.insert(it.key(), it.value());
        push(other, QStringLiteral("call_sdp"), item);
    }
    return true;
}

// Called when connections close: a party whose last connection went is told about by a
// "call_reject" to the other one, as if it had hung up, so that the other call ends too.
void KorvainTestServer::endCallsOfLeavers(const QSet<int> &before)
{
    const QSet<int> online = onlineAccounts();
    for (auto it = oneToOneCalls.begin(); it != oneToOneCalls.end();) {
        const bool callerLeft = before.contains(it->caller) && !online.contains(it->caller);
        const bool calleeLeft = before.contains(it->callee) && !online.contains(it->callee);
        if (!callerLeft && !calleeLeft) {
            ++it;
            continue;
        }
        const int gone = callerLeft ? it->caller : it->callee;
        const int other = callerLeft ? it->callee : it->caller;
        const QJsonObject event{{QStringLiteral("from"), gone},
                                {QStringLiteral("to"), other},
                                {QStringLiteral("invite_id"), it.key()}};
        it = oneToOneCalls.erase(it);
        if (online.contains(other))
            push(other, QStringLiteral("call_reject"), event);
    }
}
