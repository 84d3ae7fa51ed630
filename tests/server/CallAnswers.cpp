// One-to-one calls: the invitation gets an id and rings at every connection of the callee; the
// acceptance, the signalling items and the end are relayed between the two accounts, each
// event naming both ("from" the one who acted, "to" the other). Anything about a call the sender
// takes no part in is refused. The dialog's history keeps the invitation, the acceptance and the
// end, or a missed call when the callee never answered; their notices carry the record.
#include "KorvainTestServer.h"

#include <QDateTime>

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
            // Nothing rang: the callee finds the missed call on coming back.
            tellMissedCall(own.id, callee);
            return true;
        }
        if (inCall(callee) || inCall(own.id)) {
            reply(at, QStringLiteral("call_busy"), between(own.id, callee));
            return true;
        }
        const QString inviteId = QStringLiteral("call-%1").arg(++lastCallId);
        oneToOneCalls.insert(inviteId, OneToOneCall{own.id, callee, false});
        QJsonObject registered = keepCallEvent(own.id, callee, QStringLiteral("call_invite"));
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
        QJsonObject accepted = keepCallEvent(own.id, other, QStringLiteral("call_accept"));
        accepted.insert(QStringLiteral("invite_id"), inviteId);
        const QString session = json.value(QStringLiteral("stream_session")).toString();
        if (!session.isEmpty())
            accepted.insert(QStringLiteral("stream_session"), session);
        push(other, QStringLiteral("call_accept"), accepted);
        push(own.id, QStringLiteral("call_accept"), accepted);
    } else if (command == QLatin1String("callReject")) {
        const OneToOneCall call = *found;
        oneToOneCalls.erase(found);
        if (!call.accepted && own.id == call.caller) {
            // The caller gave up before an answer: the end itself makes no row, the missed call
            // does.
            event.insert(QStringLiteral("receivedtime"), QDateTime::currentSecsSinceEpoch());
            push(other, QStringLiteral("call_reject"), event);
            push(own.id, QStringLiteral("call_reject"), event);
            tellMissedCall(call.caller, call.callee);
            return true;
        }
        QJsonObject rejected = keepCallEvent(own.id, other, QStringLiteral("call_reject"));
        rejected.insert(QStringLiteral("invite_id"), inviteId);
        push(other, QStringLiteral("call_reject"), rejected);
        push(own.id, QStringLiteral("call_reject"), rejected);
    } else {
        // The items are the clients' business: passed on as they came.
        QJsonObject item = json;
        for (auto it = event.constBegin(); it != event.constEnd(); ++it)
            item.insert(it.key(), it.value());
        push(other, QStringLiteral("call_sdp"), item);
    }
    return true;
}

QJsonObject KorvainTestServer::keepCallEvent(int from, int to, const QString &type)
{
    QJsonObject notice = serverState.addDialogRecord(from, to, {{QStringLiteral("type"), type}});
    notice.remove(QStringLiteral("type"));
    return notice;
}

void KorvainTestServer::tellMissedCall(int caller, int callee)
{
    const QJsonObject missed = keepCallEvent(caller, callee, QStringLiteral("missing_call"));
    serverState.addUnread(callee, QStringLiteral("user"), caller);
    push(callee, QStringLiteral("missing_call"), missed);
    push(caller, QStringLiteral("missing_call"), missed);
}

// Called when connections close: a party whose last connection went is told about by a
// "call_reject" to the other one, as if it had hung up, so that the other call ends too. A call
// that was still ringing is a missed one.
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
        const OneToOneCall call = *it;
        const QString inviteId = it.key();
        it = oneToOneCalls.erase(it);
        QJsonObject event;
        if (call.accepted) {
            event = keepCallEvent(gone, other, QStringLiteral("call_reject"));
        } else {
            event =
                QJsonObject{{QStringLiteral("from"), gone},
                            {QStringLiteral("to"), other},
                            {QStringLiteral("receivedtime"), QDateTime::currentSecsSinceEpoch()}};
        }
        event.insert(QStringLiteral("invite_id"), inviteId);
        if (online.contains(other))
            push(other, QStringLiteral("call_reject"), event);
        if (!call.accepted)
            tellMissedCall(call.caller, call.callee);
    }
}
