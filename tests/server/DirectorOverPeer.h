/*
 * Turns a call director's signals into JSON commands on a test connection, and the connection's
 * text messages back into calls on the director. Outgoing requests are sent as they are emitted;
 * incoming messages are told apart by their "command" field, and others are ignored. The handlers
 * keep plain pointers to both objects, so the connection has to live as long as the director may
 * still emit.
 */
#pragma once

// A one-to-one call director fed by a logged-in test connection, wired as the main window wires
// it to the server connection: its requests go out as commands, the call notifications come in.
#include "ServerPeer.h"
#include "calls/CallsDirector.h"

#include <QJsonDocument>

namespace ServerTest {

inline void wireDirector(Calls::CallsDirector &director, Peer &connection)
{
    using D = Calls::CallsDirector;
    Peer *peer = &connection;
    QObject::connect(&director, &D::requestCallInvite, [peer](int to, const QString &session) {
        QJsonObject json{{"to", to}};
        // Without a session the field is left out altogether, not sent empty.
        if (!session.isEmpty())
            json.insert("stream_session", session);
        peer->send("callInvite", json);
    });
    QObject::connect(&director, &D::callAccept, [peer](const QString &id, const QString &) {
        peer->send("callAccept", {{"request", id}});
    });
    QObject::connect(&director, &D::callReject, [peer](const QString &id) {
        peer->send("callReject", {{"request", id}});
    });
    QObject::connect(&director, &D::sendCallSDP,
                     [peer](const QString &id, const QString &data, const QString &type,
                            const QString &key) {
                         QJsonObject json{{"invite_id", id}, {"data", data}, {"type", type}};
                         // For these two types the type is also the name of the field that carries
                         // the key: "pub_key" with key K adds "pub_key": K. Other types send no
                         // key.
                         if (type == QLatin1String("pub_key") || type == QLatin1String("call_key"))
                             json.insert(type, key);
                         peer->send("callSdp", json);
                     });
    D *d = &director;
    // With the director as context, this connection ends when the director is destroyed.
    QObject::connect(&connection.socket, &QWebSocket::textMessageReceived, d,
                     [d](const QString &text) {
                         // The object lives only while this handler runs, so the pointer handed on
                         // is good for the length of the call. Text that is not a JSON object
                         // gives an empty command, which matches no branch.
                         QJsonObject json = QJsonDocument::fromJson(text.toUtf8()).object();
                         const QString command = json.value("command").toString();
                         if (command == QLatin1String("call_invite_id"))
                             d->requestPerformCall(&json);
                         else if (command == QLatin1String("call_invite"))
                             d->answerRequestCall(&json);
                         else if (command == QLatin1String("call_accept"))
                             d->performCall(&json);
                         else if (command == QLatin1String("call_reject"))
                             d->hendleCallReject(&json);
                         else if (command == QLatin1String("call_sdp"))
                             emit d->handleCallSDP(&json);
                         else if (command == QLatin1String("call_busy"))
                             emit d->callBusy();
                     });
}

} // namespace ServerTest
