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

// Nothing of one test's log-in is left for the next.
inline void reset(WSClient *client)
{
    client->stop();
    ContactList::instance()->clearAtLogout();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ServerParameters::instance()->clearMyUserId();
}

} // namespace ServerFixture
