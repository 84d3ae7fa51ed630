#include "KorvainTestServer.h"

#include "TlsListener.h"

#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

// A client that sends more than this without ending its request headers is not a WebSocket client.
const int MaxHandshakeSize = 64 * 1024;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

bool KorvainTestServer::Handshake::has(const QByteArray &name) const
{
    for (const Header &header : headers) {
        if (header.name == name)
            return true;
    }
    return false;
}

QByteArray KorvainTestServer::Handshake::value(const QByteArray &name) const
{
    for (const Header &header : headers) {
        if (header.name == name)
            return header.value;
    }
    return QByteArray();
}

QList<QByteArray> KorvainTestServer::Handshake::names() const
{
    QList<QByteArray> list;
    for (const Header &header : headers)
        list << header.name;
    return list;
}

KorvainTestServer::KorvainTestServer(QObject *parent)
    : QObject(parent)
    , listener(new TlsListener(this))
    , upgrader(new QWebSocketServer(QStringLiteral("Korvain test server"),
                                    QWebSocketServer::NonSecureMode, this))
    , certificateChain({developmentCertificate()})
    , privateKey(developmentKey())
{
    qRegisterMetaType<KorvainTestServer::Frame>();
    connect(listener, &TlsListener::encrypted, this, &KorvainTestServer::onEncrypted);
    connect(upgrader, &QWebSocketServer::newConnection, this, &KorvainTestServer::onUpgraded);
}

KorvainTestServer::~KorvainTestServer()
{
    for (const Connection &connection : qAsConst(connections)) {
        if (connection.tcp)
            connection.tcp->abort();
    }
}

QString KorvainTestServer::developmentCaPath()
{
    return QStringLiteral(KORVAIN_DEV_CA_CERT);
}

QSslCertificate KorvainTestServer::developmentCertificate()
{
    return QSslCertificate(readAll(QStringLiteral(KORVAIN_DEV_SERVER_CERT)), QSsl::Pem);
}

QSslKey KorvainTestServer::developmentKey()
{
    return QSslKey(readAll(QStringLiteral(KORVAIN_DEV_SERVER_KEY)), QSsl::Rsa, QSsl::Pem);
}

QString KorvainTestServer::fixturePath(const QString &name)
{
    return QStringLiteral(KORVAIN_TEST_SERVER_FIXTURES "/") + name;
}

void KorvainTestServer::setCertificate(const QList<QSslCertificate> &chain, const QSslKey &key)
{
    certificateChain = chain;
    privateKey = key;
}

bool KorvainTestServer::listen(quint16 port)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(certificateChain);
    tls.setPrivateKey(privateKey);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients present no certificate
    listener->setSslConfiguration(tls);
    return listener->listen(QHostAddress::LocalHost, port);
}

quint16 KorvainTestServer::port() const
{
    return listener->serverPort();
}

QString KorvainTestServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

QVector<KorvainTestServer::Frame> KorvainTestServer::frames(const QString &command) const
{
    if (command.isNull())
        return frameList;
    QVector<Frame> list;
    for (const Frame &frame : frameList) {
        if (frame.command == command)
            list << frame;
    }
    return list;
}

void KorvainTestServer::clearRecords()
{
    handshakeList.clear();
    frameList.clear();
}

void KorvainTestServer::setHandler(const QString &command, Handler handler)
{
    handlers.insert(command, std::move(handler));
}

void KorvainTestServer::setReply(const QString &command, const QJsonObject &reply)
{
    replies.insert(command, reply);
}

void KorvainTestServer::setConnectedHandler(std::function<void(int)> handler)
{
    connectedHandler = std::move(handler);
}

int KorvainTestServer::resolve(int connection) const
{
    return connection < 0 ? latestConnection() : connection;
}

bool KorvainTestServer::isConnected(int connection) const
{
    const int at = resolve(connection);
    if (at < 0 || at >= connections.size())
        return false;
    const QWebSocket *webSocket = connections.at(at).webSocket;
    return webSocket && webSocket->state() == QAbstractSocket::ConnectedState;
}

void KorvainTestServer::sendText(const QString &text, int connection)
{
    const int at = resolve(connection);
    if (at >= 0 && at < connections.size() && connections.at(at).webSocket)
        connections.at(at).webSocket->sendTextMessage(text);
}

void KorvainTestServer::sendJson(const QJsonObject &object, int connection)
{
    sendText(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)), connection);
}

void KorvainTestServer::closeConnection(int connection, QWebSocketProtocol::CloseCode code)
{
    const int at = resolve(connection);
    if (at >= 0 && at < connections.size() && connections.at(at).webSocket)
        connections.at(at).webSocket->close(code);
}

void KorvainTestServer::dropConnection(int connection)
{
    const int at = resolve(connection);
    if (at >= 0 && at < connections.size() && connections.at(at).tcp)
        connections.at(at).tcp->abort();
}

void KorvainTestServer::goSilent(int connection)
{
    const int at = resolve(connection);
    if (at < 0 || at >= connections.size() || !connections.at(at).tcp)
        return;
    // The WebSocket layer reads (and answers pings) only when the socket announces data.
    QObject::disconnect(connections.at(at).tcp.data(), &QIODevice::readyRead, nullptr, nullptr);
}

void KorvainTestServer::onEncrypted(QSslSocket *socket)
{
    const int id = connections.size();
    Connection connection;
    connection.tcp = socket;
    connection.handshakeReader =
        connect(socket, &QIODevice::readyRead, this, [this, id] { readHandshake(id); });
    connections << connection;
    if (socket->bytesAvailable() > 0)
        readHandshake(id);
}

// Peeks, so that the WebSocket layer still finds the request in the socket.
void KorvainTestServer::readHandshake(int id)
{
    Connection &connection = connections[id];
    QSslSocket *socket = connection.tcp;
    if (!socket)
        return;
    const QByteArray data = socket->peek(socket->bytesAvailable());
    const int end = data.indexOf("\r\n\r\n");
    if (end < 0) {
        if (data.size() > MaxHandshakeSize)
            socket->abort();
        return;
    }
    disconnect(connection.handshakeReader);

    Handshake handshake;
    handshake.connection = id;
    const QList<QByteArray> lines = data.left(end).split('\n');
    handshake.requestLine = lines.value(0).trimmed();
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
        const int colon = line.indexOf(':');
        if (colon < 0)
            continue;
        handshake.headers << Header{line.left(colon), line.mid(colon + 1).trimmed()};
    }
    handshakeList << handshake;
    connection.session = handshake.value("session");
    emit handshakeReceived(id);

    if (rejectHandshakes) {
        socket->abort();
        return;
    }
    // From here the WebSocket layer owns the socket and its life.
    disconnect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    upgrader->handleConnection(socket);
}

void KorvainTestServer::onUpgraded()
{
    while (QWebSocket *webSocket = upgrader->nextPendingConnection()) {
        webSocket->setParent(this);
        int id = -1;
        for (int i = 0; i < connections.size(); ++i) {
            const QSslSocket *tcp = connections.at(i).tcp;
            if (tcp && tcp->peerPort() == webSocket->peerPort())
                id = i;
        }
        if (id < 0) {
            webSocket->abort();
            webSocket->deleteLater();
            continue;
        }
        connections[id].webSocket = webSocket;
        connect(webSocket, &QWebSocket::textMessageReceived, this,
                [this, id](const QString &text) { onMessage(id, text); });
        connect(webSocket, &QWebSocket::disconnected, this, [this, id, webSocket] {
            webSocket->deleteLater();
            emit clientDisconnected(id);
        });
        emit clientConnected(id);
        if (connectedHandler)
            connectedHandler(id);
        else if (speaksProtocol)
            greet(id);
    }
}

void KorvainTestServer::onMessage(int connection, const QString &text)
{
    Frame frame;
    frame.connection = connection;
    frame.text = text;
    const int equals = text.indexOf(QLatin1Char('='));
    frame.command = equals < 0 ? text : text.left(equals);
    frame.json = equals < 0 ? QString() : text.mid(equals + 1);
    frame.object = QJsonDocument::fromJson(frame.json.toUtf8()).object();
    if (recordFrames)
        frameList << frame;
    emit frameReceived(frame);

    const auto handler = handlers.constFind(frame.command);
    if (handler != handlers.constEnd()) {
        (*handler)(frame);
        return;
    }
    const auto reply = replies.constFind(frame.command);
    if (reply != replies.constEnd()) {
        sendJson(*reply, connection);
        return;
    }
    if (speaksProtocol)
        answer(frame);
}

int KorvainTestServer::loggedInAccount(int connection) const
{
    const int at = resolve(connection);
    return at >= 0 && at < connections.size() ? connections.at(at).account : 0;
}

void KorvainTestServer::greet(int connection)
{
    // A session that logged in before is resumed with its account.
    const int account = sessionAccounts.value(connections.at(connection).session);
    connections[connection].account = account;
    reply(connection, QStringLiteral("auth"),
          QJsonObject{{QStringLiteral("code"), QStringLiteral("ok")},
                      {QStringLiteral("uup_id"), account}});
}

void KorvainTestServer::reply(int connection, const QString &command, QJsonObject json)
{
    json.insert(QStringLiteral("command"), command);
    sendJson(json, connection);
}

void KorvainTestServer::logIn(int connection, int accountId)
{
    const TestServerState::Account *account = serverState.account(accountId);
    connections[connection].account = accountId;
    if (!connections.at(connection).session.isEmpty())
        sessionAccounts.insert(connections.at(connection).session, accountId);
    reply(connection, QStringLiteral("login"),
          QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                      {QStringLiteral("id"), accountId},
                      {QStringLiteral("admin"), account->admin},
                      {QStringLiteral("priv_key"), account->privateKey}});
}

void KorvainTestServer::answer(const Frame &frame)
{
    const int at = frame.connection;
    const QJsonObject &json = frame.object;
    const QString &command = frame.command;
    auto text = [&json](const char *key) { return json.value(QLatin1String(key)).toString(); };
    TestServerState::Account *own = serverState.account(connections.at(at).account);

    if (command == QLatin1String("getServerInfo")) {
        reply(at, QStringLiteral("server_info"),
              QJsonObject{{QStringLiteral("config"), serverState.config}});
    } else if (command == QLatin1String("login")) {
        if (json.contains(QLatin1String("login"))) {
            // Log-in from the form.
            TestServerState::Account *account = serverState.findAccount(text("login"));
            if (account && account->credential == text("pass"))
                logIn(at, account->id);
            else
                reply(at, QStringLiteral("auth_failed"), QJsonObject());
        } else if (json.contains(QLatin1String("pass"))) {
            // The password again, to unlock the session.
            if (own && own->credential == text("pass"))
                logIn(at, own->id);
            else
                reply(at, QStringLiteral("not_authorized"), QJsonObject());
        } else if (own) {
            // Nothing but the session: resumed after a reconnect.
            logIn(at, own->id);
        } else {
            reply(at, QStringLiteral("auth_failed"), QJsonObject());
        }
    } else if (command == QLatin1String("logout")) {
        connections[at].account = 0;
        sessionAccounts.remove(connections.at(at).session);
        reply(at, QStringLiteral("logout"), QJsonObject());
    } else if (command == QLatin1String("saveUserKeys")) {
        if (!own)
            return;
        own->publicKey = text("public_key");
        own->privateKey = text("private_key_aes_hash1");
        reply(at, QStringLiteral("save_user_keys"),
              QJsonObject{{QStringLiteral("private_key_aes_hash1"), own->privateKey}});
    } else if (command == QLatin1String("getContactList")) {
        if (own)
            sendJson(serverState.contactList(own->id), at);
    } else if (command == QLatin1String("getUnread")) {
        if (own)
            reply(at, QStringLiteral("unreaded"),
                  QJsonObject{{QStringLiteral("info"), own->unread}});
    } else if (command == QLatin1String("checkRegistrationCode")) {
        const bool valid = serverState.registrationCodes.contains(text("code"));
        reply(at, QStringLiteral("check_registration_code"),
              QJsonObject{{QStringLiteral("status"),
                           valid ? QStringLiteral("ok") : QStringLiteral("error")},
                          {QStringLiteral("code"), text("code")}});
    } else if (command == QLatin1String("registerUser")) {
        QJsonObject errors;
        if (text("name").trimmed().isEmpty())
            errors.insert(QStringLiteral("name"), QStringLiteral("empty"));
        if (text("login").isEmpty() || serverState.findAccount(text("login")))
            errors.insert(QStringLiteral("login"), QStringLiteral("exists"));
        if (text("pass").size() != 128)
            errors.insert(QStringLiteral("password"), QStringLiteral("empty"));
        if (!serverState.registrationCodes.contains(text("code")))
            errors.insert(QStringLiteral("invited_by"), QStringLiteral("invalid"));
        if (errors.isEmpty()) {
            serverState.registrationCodes.removeOne(text("code"));
            serverState.addAccount(text("login"), text("name"), text("pass"));
        }
        reply(at, QStringLiteral("regist_user"), QJsonObject{{QStringLiteral("errors"), errors}});
    } else if (command == QLatin1String("passwordResetRequest")) {
        const TestServerState::Account *account = serverState.accountByEmail(text("email"));
        if (account) {
            const QString code =
                QString::number(100000 + int(QRandomGenerator::global()->bounded(900000)));
            serverState.resetCodes.insert(code, account->login);
            emit resetCodeIssued(account->login, code);
        }
        reply(at, QStringLiteral("password_reset_requested"),
              QJsonObject{{QStringLiteral("status"),
                           account ? QStringLiteral("success") : QStringLiteral("error")}});
    } else if (command == QLatin1String("passwordReset")) {
        // The stored private key stays under the old password.
        TestServerState::Account *account =
            serverState.findAccount(serverState.resetCodes.take(text("code")));
        const bool changed = account && text("password").size() == 128;
        if (changed) {
            account->credential = text("password");
            account->password.clear();
        }
        reply(at, QStringLiteral("password_reseted"),
              QJsonObject{{QStringLiteral("status"),
                           changed ? QStringLiteral("success") : QStringLiteral("error")}});
    }
}
