#pragma once

// A plain WebSocket client of the test server for its own tests: logs in as a demo account and
// takes the frames it hears by command.
#include "KorvainTestServer.h"
#include "TestServerState.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>
#include <QWebSocket>

#include <initializer_list>
#include <memory>
#include <utility>

namespace ServerTest {

inline QString compact(const QJsonObject &json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

// Waits until `done` holds, looking again as each frame arrives on the socket; false at the
// time-out. (QTest::qWaitFor sleeps 10 ms between its looks, and a log-in on loopback is a dozen
// hops from the client to the server in this process and back.)
template <typename Predicate>
bool waitForFrames(QWebSocket &socket, Predicate done, int timeout)
{
    const QDeadlineTimer deadline(timeout);
    while (!done()) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        QSignalSpy arrived(&socket, &QWebSocket::textMessageReceived);
        arrived.wait(int(left));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// One logged-in connection that trusts the development CA.
class Peer {
public:
    Peer()
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(KorvainTestServer::developmentCaPath()));
        socket.setSslConfiguration(tls);
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString &text) {
                             received << QJsonDocument::fromJson(text.toUtf8()).object();
                         });
    }

    // Logs in with the demo password, on the session when one is given.
    bool start(quint16 port, const QString &login, const QByteArray &session = QByteArray())
    {
        if (open(port, session) < 0)
            return false;
        send(QStringLiteral("login"),
             {{"login", login},
              {"pass", TestServerState::credential(login + QStringLiteral("-demo-1"))}});
        return take(QStringLiteral("login")).value(QStringLiteral("status")) == QStringLiteral("ok");
    }

    // Takes up a session that logged in before, as a client does after a reconnect: the server
    // names its account in "auth" and the log-in carries nothing else. The account, 0 when the
    // server does not know the session or refuses it.
    int resume(quint16 port, const QByteArray &session)
    {
        if (open(port, session) <= 0)
            return 0;
        send(QStringLiteral("login"), QJsonObject());
        const QJsonObject answer = take(QStringLiteral("login"));
        return answer.value(QStringLiteral("status")) == QStringLiteral("ok")
                   ? answer.value(QStringLiteral("id")).toInt()
                   : 0;
    }

    void send(const QString &command, const QJsonObject &json)
    {
        socket.sendTextMessage(command + QLatin1Char('=') + compact(json));
    }

    // The first frame of the command, taken out; empty when none came.
    QJsonObject take(const QString &command, int timeout = 10000)
    {
        QJsonObject found;
        (void)waitForFrames(
            socket,
            [&] {
                for (int i = 0; i < received.size(); ++i) {
                    if (received.at(i).value(QStringLiteral("command")).toString() == command) {
                        found = received.takeAt(i);
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return found;
    }

    // Everything sent before this round trip has arrived; the rest is dropped.
    void settle()
    {
        send(QStringLiteral("getServerInfo"), QJsonObject());
        take(QStringLiteral("server_info"));
        received.clear();
    }

    QWebSocket socket;
    QList<QJsonObject> received;

private:
    // Connects with the session header when one is given; the account "auth" names (0 for none),
    // -1 when no "auth" came.
    int open(quint16 port, const QByteArray &session)
    {
        QNetworkRequest request(QUrl(QStringLiteral("wss://127.0.0.1:%1").arg(port)));
        if (!session.isEmpty())
            request.setRawHeader("session", session);
        socket.open(request);
        const QJsonObject auth = take(QStringLiteral("auth"));
        return auth.isEmpty() ? -1 : auth.value(QStringLiteral("uup_id")).toInt();
    }
};

// The server on the demo fixture, with a plain client per login, logged in in the order given and
// settled; false when any step fails.
inline bool startDemo(KorvainTestServer *&server, QObject *parent,
                      std::initializer_list<std::pair<std::unique_ptr<Peer> *, const char *>> logins)
{
    server = new KorvainTestServer(parent);
    if (!server->state().load(KorvainTestServer::fixturePath(QStringLiteral("demo.json")))
        || !server->listen())
        return false;
    server->setSpeaksProtocol(true);
    for (const auto &login : logins) {
        *login.first = std::make_unique<Peer>();
        if (!(*login.first)->start(server->port(), QString::fromLatin1(login.second)))
            return false;
    }
    for (const auto &login : logins)
        (*login.first)->settle();
    return true;
}

} // namespace ServerTest
