#pragma once

#include "KorvainTestServer.h"
#include "app/ServerParameters.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "core/crypto/ZD_Crypt.h"
#include "core/web/WSClient.h"

#include <QFile>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTest>

// The client connected to a test server that speaks the protocol with the demo accounts.
namespace ServerFixture {

// False when the build trusts operator CAs rather than the development CA.
inline bool developmentCaTrusted()
{
    QFile embedded(QStringLiteral(":/certificate/operator-root-1.pem"));
    if (!embedded.open(QIODevice::ReadOnly))
        return false;
    return QSslCertificate::fromData(embedded.readAll())
        .contains(QSslCertificate::fromPath(KorvainTestServer::developmentCaPath()).value(0));
}

inline KorvainTestServer *startServer(QObject *parent)
{
    auto *server = new KorvainTestServer(parent);
    if (!server->state().load(KorvainTestServer::fixturePath(QStringLiteral("demo.json"))) ||
        !server->listen()) {
        delete server;
        return nullptr;
    }
    server->setSpeaksProtocol(true);
    return server;
}

// Connects and waits until the server's parameters have arrived after its greeting.
inline bool connectAndGreet(WSClient *client, KorvainTestServer *server)
{
    QSignalSpy parameters(client, &WSClient::setIceServers);
    client->start(server->address());
    return parameters.wait(10000);
}

// Logs in on the connection; true once the account's contact list has come.
inline bool logIn(WSClient *client, const QString &login, const QString &password)
{
    QSignalSpy received(client, &WSClient::contactListReceived);
    client->sendLogin(login, password);
    return received.wait(20000);
}

// Fetches the conversation's keys as a conversation window does when it opens; true when a key
// came.
inline bool fetchKeys(ZDBaseChat *conversation)
{
    bool arrived = false;
    if (auto *user = qobject_cast<ZD_User *>(conversation))
        ZD_Crypt::instance()->requestGroupKey(user, [&arrived] { arrived = true; });
    else
        ZD_Crypt::instance()->requestChatKey(qobject_cast<ZD_Chat *>(conversation),
                                             [&arrived] { arrived = true; });
    return QTest::qWaitFor([&arrived] { return arrived; }, 20000) &&
           !conversation->lastKey().isEmpty();
}

// The replies named `command` that the server holds back (holdReplies), taken out once there is
// one; empty when none came within 20 s.
inline QVector<QJsonObject> heldReplies(KorvainTestServer *server, const QString &command)
{
    QVector<QJsonObject> held;
    const auto taken = [&] {
        held += server->takeHeldReplies(command);
        return !held.isEmpty();
    };
    return QTest::qWaitFor(taken, 20000) ? held : QVector<QJsonObject>();
}

// The server drops the connection; true once the client has seen it go.
inline bool drop(WSClient *client, KorvainTestServer *server)
{
    QSignalSpy errors(client, &WSClient::connectionError);
    server->dropConnection();
    return errors.wait(10000) && !client->isOnline();
}

// Connects again and asks to resume the session with the empty log-in, as the main window does
// after a drop; with `heldBack` the server's answer to it is kept back, so that the connection
// is up with no account logged in on it yet. True once so far.
inline bool resume(WSClient *client, KorvainTestServer *server, bool heldBack = false)
{
    QSignalSpy greeted(client, &WSClient::auth);
    client->start(server->address());
    if (!greeted.wait(10000))
        return false;
    server->holdReplies(QStringLiteral("login"), heldBack);
    QSignalSpy received(client, &WSClient::contactListReceived);
    const int logIns = server->frames(QStringLiteral("login")).size();
    client->sendFakeRelogin();
    if (heldBack)
        return QTest::qWaitFor(
                   [&] { return server->frames(QStringLiteral("login")).size() > logIns; },
                   10000) &&
               !client->isOnline();
    return received.wait(20000) && client->isOnline();
}

// The answer resume() kept back is given; true once the session's contact list is in.
inline bool releaseLogIn(WSClient *client, KorvainTestServer *server)
{
    QSignalSpy received(client, &WSClient::contactListReceived);
    server->holdReplies(QStringLiteral("login"), false);
    for (const QJsonObject &reply : server->takeHeldReplies(QStringLiteral("login")))
        server->sendJson(reply);
    return received.wait(20000) && client->isOnline();
}

// Nothing of one test's log-in is left for the next.
inline void reset(WSClient *client)
{
    client->stop();
    ContactList::instance()->clearAtLogout();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ServerParameters::instance()->clearMyUserId();
}

} // namespace ServerFixture
