/*
 * Runs a WebSocket server over TLS on loopback that answers a chat client's commands from
 * serverState. A connection passes through onEncrypted(), readHandshake() and onUpgraded(); its id
 * is its index in `connections`, which the signal handlers capture, so entries must keep their
 * places. onMessage() splits "command={json}" and hands it to a handler, a fixed reply or
 * answer(), which passes what it does not handle itself along a chain of answer...() methods that
 * return whether they knew the command. reply() goes to one connection and can be held back, while
 * push() reaches all open connections of an account.
 */
#include "KorvainTestServer.h"

#include "TlsListener.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

// A client that sends more than this without ending its request headers is not a WebSocket client.
const int MaxHandshakeSize = 64 * 1024;

// A file that cannot be opened gives an empty array, so a certificate or key made from it is null
// and no error is raised here.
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

// Compares names byte for byte, unlike HttpRequest::header(): "Version" and "version" are
// different headers here. The first match wins, and a missing header gives a null array, the same
// as isEmpty() to callers.
QByteArray KorvainTestServer::Handshake::value(const QByteArray &name) const
{
    for (const Header &header : headers) {
        if (header.name == name)
            return header.value;
    }
    return QByteArray();
}

// Keeps the order of arrival, the spelling and any repeated names, so a test can compare the list
// with what the client should send.
QList<QByteArray> KorvainTestServer::Handshake::names() const
{
    QList<QByteArray> list;
    for (const Header &header : headers)
        list << header.name;
    return list;
}

// The upgrader runs in non-secure mode because TLS has already been dealt with by `listener`; it
// opens no port of its own and gets its sockets through handleConnection().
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
    // Going down announces nobody's presence.
    for (Connection &connection : connections)
        connection.open = false;
    // Aborting a socket can run the disconnected handler, which announces whoever went offline.
    // All connections are marked closed in a first pass, so the handler finds the same empty set
    // before and after; in a single loop, clients still open would be told about those already
    // dropped.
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

// Decrypts a base64 text with the private key in the fixture keys/<login>.pem by running the
// openssl tool, with OAEP padding and SHA-1 for both digests. It blocks for up to 30 seconds and
// returns an empty array when the tool does not start, times out or fails.
QByteArray KorvainTestServer::unwrapForAccount(const QString &login, const QString &wrapped)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {"pkeyutl", "-decrypt", "-inkey",
                                              fixturePath(QStringLiteral("keys/%1.pem").arg(login)),
                                              "-pkeyopt", "rsa_padding_mode:oaep", "-pkeyopt",
                                              "rsa_oaep_md:sha1", "-pkeyopt", "rsa_mgf1_md:sha1"});
    openssl.write(QByteArray::fromBase64(wrapped.toLatin1()));
    // Closing the channel gives openssl the end of its input; without it the tool would go on
    // waiting for more data and the call would run into the timeout.
    openssl.closeWriteChannel();
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0)
        return QByteArray();
    return openssl.readAllStandardOutput();
}

void KorvainTestServer::setCertificate(const QList<QSslCertificate> &chain, const QSslKey &key)
{
    // These are copied into the TLS configuration by listen(), so a change made later has no
    // effect on a listener already running.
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
    // Port 0 lets the system pick a free port, so port() and address() are meaningful only after
    // this call has succeeded.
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
    // A null command asks for all frames. An empty string that is not null goes through the filter
    // below and matches frames with an empty command, such as the text "={}".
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
    // An empty handler removes the entry, and the command falls back to a reply from setReply() or
    // to the built-in protocol.
    if (handler)
        handlers.insert(command, std::move(handler));
    else
        handlers.remove(command);
}

void KorvainTestServer::setReply(const QString &command, const QJsonObject &reply)
{
    // The object is sent as it stands: onMessage() uses sendJson() for it, so "command" must
    // already be in it and holdReplies() does not apply.
    replies.insert(command, reply);
}

void KorvainTestServer::setConnectedHandler(std::function<void(int)> handler)
{
    connectedHandler = std::move(handler);
}

void KorvainTestServer::setSilence(Silence mode)
{
    // BeforeUpgrade needs nothing here, as readHandshake() checks it for each connection. Any mode
    // other than BeforeTls resumes accepting, which lets in the clients that were waiting in the
    // backlog.
    silence = mode;
    // Not accepted, the connection waits in the backlog: connected for the client, and nobody
    // reads its TLS hello.
    if (silence == Silence::BeforeTls)
        listener->pauseAccepting();
    else
        listener->resumeAccepting();
}

int KorvainTestServer::resolve(int connection) const
{
    // A negative number stands for the latest connection. The result can still be out of range,
    // for example before any client has connected, so callers check it against the list.
    return connection < 0 ? latestConnection() : connection;
}

bool KorvainTestServer::isConnected(int connection) const
{
    const int at = resolve(connection);
    if (at < 0 || at >= connections.size())
        return false;
    // The pointer stays null until onUpgraded() sets it, so a client that has finished TLS but not
    // the upgrade does not count as connected.
    const QWebSocket *webSocket = connections.at(at).webSocket;
    return webSocket && webSocket->state() == QAbstractSocket::ConnectedState;
}

void KorvainTestServer::sendText(const QString &text, int connection)
{
    const int at = resolve(connection);
    if (at >= 0 && at < connections.size() && connections.at(at).webSocket)
        connections.at(at).webSocket->sendTextMessage(text);
}

void KorvainTestServer::sendTextInFrames(const QString &text, quint64 frameSize, int connection)
{
    const int at = resolve(connection);
    if (at < 0 || at >= connections.size() || !connections.at(at).webSocket)
        return;
    QWebSocket *socket = connections.at(at).webSocket;
    // The message is cut by the size in force when it is sent: ten ASCII characters with a size of
    // 4 go out as frames of 4, 4 and 2 bytes. The earlier size is put back so that later messages
    // are not cut as well.
    const quint64 usual = socket->outgoingFrameSize();
    socket->setOutgoingFrameSize(frameSize);
    socket->sendTextMessage(text);
    socket->setOutgoingFrameSize(usual);
}

void KorvainTestServer::sendJson(const QJsonObject &object, int connection)
{
    sendText(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)), connection);
}

void KorvainTestServer::closeConnection(int connection, QWebSocketProtocol::CloseCode code)
{
    const int at = resolve(connection);
    // This sends a close frame with the given code, so the client sees an orderly end.
    // dropConnection() breaks the TCP connection without one.
    if (at >= 0 && at < connections.size() && connections.at(at).webSocket)
        connections.at(at).webSocket->close(code);
}

void KorvainTestServer::dropConnection(int connection)
{
    const int at = resolve(connection);
    // Works on the TCP socket, so it also drops a connection that has not been upgraded yet.
    if (at >= 0 && at < connections.size() && connections.at(at).tcp)
        connections.at(at).tcp->abort();
}

void KorvainTestServer::goSilent(int connection)
{
    const int at = resolve(connection);
    // The socket stays open and sendText() still works on it. Nothing connects the signal again,
    // so the silence lasts as long as the connection.
    if (at < 0 || at >= connections.size() || !connections.at(at).tcp)
        return;
    // The WebSocket layer reads (and answers pings) only when the socket announces data.
    QObject::disconnect(connections.at(at).tcp.data(), &QIODevice::readyRead, nullptr, nullptr);
}

void KorvainTestServer::onEncrypted(QSslSocket *socket)
{
    // The size before the append is the index the new entry is about to get.
    const int id = connections.size();
    Connection connection;
    connection.tcp = socket;
    connection.handshakeReader =
        connect(socket, &QIODevice::readyRead, this, [this, id] { readHandshake(id); });
    // The entry must be in the list, with its reader connection, before readHandshake() runs,
    // because that looks it up by id and disconnects the reader.
    connections << connection;
    // The request may have come in together with the end of the TLS handshake, in which case no
    // further readyRead is certain to follow.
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
    // The request may arrive in pieces. As nothing is consumed, the next readyRead peeks from the
    // beginning again and sees the whole text so far; past 64 KiB without a blank line the
    // connection is dropped.
    if (end < 0) {
        if (data.size() > MaxHandshakeSize)
            socket->abort();
        return;
    }
    // The request is complete, so this runs once per connection. Left connected, the reader would
    // take WebSocket frames for another handshake.
    disconnect(connection.handshakeReader);

    Handshake handshake;
    handshake.connection = id;
    const QList<QByteArray> lines = data.left(end).split('\n');
    handshake.requestLine = lines.value(0).trimmed();
    for (int i = 1; i < lines.size(); ++i) {
        // Takes off the line's "\r" alone and leaves the name as sent, including any odd spaces,
        // so the record shows exactly what the client wrote. The value is trimmed.
        const QByteArray line = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
        const int colon = line.indexOf(':');
        if (colon < 0)
            continue;
        handshake.headers << Header{line.left(colon), line.mid(colon + 1).trimmed()};
    }
    handshakeList << handshake;
    // Set before the signal, so a receiver that looks at the connection already finds its session.
    // greet() later uses it to resume the account.
    connection.session = handshake.value("session");
    emit handshakeReceived(id);

    // The refusal comes after recording and signalling, so a rejected client's handshake can still
    // be inspected.
    if (rejectHandshakes) {
        socket->abort();
        return;
    }
    // Nothing more is read or written; the socket stays open until the client leaves.
    if (silence == Silence::BeforeUpgrade)
        return;
    // From here the WebSocket layer owns the socket and its life.
    disconnect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    upgrader->handleConnection(socket);
}

void KorvainTestServer::onUpgraded()
{
    while (QWebSocket *webSocket = upgrader->nextPendingConnection()) {
        webSocket->setParent(this);
        int id = -1;
        // The WebSocket offers no way back to its TCP socket, so the two are matched by the
        // client's port. The loop runs to the end: should a port number occur twice among live
        // sockets, the newest connection is taken.
        for (int i = 0; i < connections.size(); ++i) {
            const QSslSocket *tcp = connections.at(i).tcp;
            if (tcp && tcp->peerPort() == webSocket->peerPort())
                id = i;
        }
        // Without an entry there is no id for its messages, so the socket is dropped and the loop
        // goes on to the next one.
        if (id < 0) {
            webSocket->abort();
            webSocket->deleteLater();
            continue;
        }
        connections[id].webSocket = webSocket;
        connections[id].open = true;
        connect(webSocket, &QWebSocket::textMessageReceived, this,
                [this, id](const QString &text) { onMessage(id, text); });
        connect(webSocket, &QWebSocket::disconnected, this, [this, id, webSocket] {
            webSocket->deleteLater();
            // The online set is taken while this connection still counts, then again inside
            // announcePresence() after `open` is cleared; the difference tells who left. If the
            // account has a second open connection the sets are equal and nobody is told. The
            // signal comes last, when the state is up to date.
            const QSet<int> before = onlineAccounts();
            connections[id].open = false;
            announcePresence(before);
            endCallsOfLeavers(before);
            emit clientDisconnected(id);
        });
        emit clientConnected(id);
        // A connected handler replaces the greeting: with one set, no "auth" message is sent
        // unless the handler sends it.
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
    // Only the first "=" separates, so those inside the JSON, such as base64 padding, stay in it.
    // `login={"pass":"x="}` gives the command `login` and the JSON `{"pass":"x="}`. Without any
    // "=" the whole text is the command and the object is empty, as it is for JSON that does not
    // parse.
    const int equals = text.indexOf(QLatin1Char('='));
    frame.command = equals < 0 ? text : text.left(equals);
    frame.json = equals < 0 ? QString() : text.mid(equals + 1);
    frame.object = QJsonDocument::fromJson(frame.json.toUtf8()).object();
    if (recordFrames)
        frameList << frame;
    // Recorded and signalled before anything is answered, so a test sees the frame even when no
    // one replies to it.
    emit frameReceived(frame);

    // A handler wins over a fixed reply, and either one keeps the command from the built-in
    // protocol, so a test can override a single command while the rest go on working.
    const auto handler = handlers.constFind(frame.command);
    const auto reply = replies.constFind(frame.command);
    if (handler != handlers.constEnd())
        (*handler)(frame);
    else if (reply != replies.constEnd())
        sendJson(*reply, connection);
    else if (speaksProtocol)
        answer(frame);
    // Runs after each frame whichever way it was answered, because handlers can change the state
    // too.
    saveState();
}

int KorvainTestServer::loggedInAccount(int connection) const
{
    const int at = resolve(connection);
    // 0 stands for "not logged in" and is also returned when there is no such connection.
    return at >= 0 && at < connections.size() ? connections.at(at).account : 0;
}

QSet<int> KorvainTestServer::onlineAccounts() const
{
    // A set, so an account with two open connections appears once and goes offline only when the
    // last of them closes or logs out.
    QSet<int> online;
    for (const Connection &connection : connections) {
        if (connection.open && connection.account != 0)
            online.insert(connection.account);
    }
    return online;
}

bool KorvainTestServer::isOnline(const QString &login) const
{
    const TestServerState::Account *account = serverState.findAccount(login);
    return account && onlineAccounts().contains(account->id);
}

int KorvainTestServer::pushTo(const QString &login, const QJsonObject &json)
{
    const TestServerState::Account *account = serverState.findAccount(login);
    if (!account)
        return 0;
    int reached = 0;
    for (int i = 0; i < connections.size(); ++i) {
        // The account is matched on each connection, so all its clients get the message. The
        // result counts them: 0 means that the account is unknown or has no open connection.
        // Sending goes past reply(), so holdReplies() does not hold pushes back.
        if (connections.at(i).open && connections.at(i).account == account->id) {
            sendJson(json, i);
            ++reached;
        }
    }
    return reached;
}

int KorvainTestServer::push(int accountId, const QString &command, QJsonObject json)
{
    const TestServerState::Account *account = serverState.account(accountId);
    if (!account)
        return 0;
    // `json` is a copy, so adding the command leaves the caller's object as it was and one note
    // can be pushed under different commands.
    json.insert(QStringLiteral("command"), command);
    return pushTo(account->login, json);
}

void KorvainTestServer::pushContact(int accountId, int contactId)
{
    // The record is built for accountId, the one being told, and contactId is the one it
    // describes; swapping them would send an account its own side of the relation.
    push(accountId, QStringLiteral("contact_update"),
         QJsonObject{{QStringLiteral("contact"),
                      serverState.contactRecord(accountId, contactId, onlineAccounts())}});
}

void KorvainTestServer::announcePresence(const QSet<int> &before)
{
    // Callers take `before` ahead of their change and call this after it. With {1, 2} before and
    // {2, 3} now, the watchers of 1 are told "offline", those of 3 "online", and nothing is sent
    // about 2.
    const QSet<int> now = onlineAccounts();
    auto tell = [this](int accountId, const QString &status) {
        for (const int watcher : serverState.watchers(accountId))
            push(
                watcher, QStringLiteral("status"),
                QJsonObject{{QStringLiteral("id"), accountId}, {QStringLiteral("status"), status}});
    };
    for (const int accountId : before) {
        if (!now.contains(accountId))
            tell(accountId, QStringLiteral("offline"));
    }
    for (const int accountId : now) {
        if (!before.contains(accountId))
            tell(accountId, QStringLiteral("online"));
    }
}

void KorvainTestServer::greet(int connection)
{
    // A session that logged in before is resumed with its account.
    const int account = sessionAccounts.value(connections.at(connection).session);
    // Taken before the account is set, or the resumed account would already be in the set and its
    // watchers would not hear that it came online. An unknown session yields account 0, and the
    // greeting then carries "uup_id" 0.
    const QSet<int> before = onlineAccounts();
    connections[connection].account = account;
    reply(connection, QStringLiteral("auth"),
          QJsonObject{{QStringLiteral("code"), greetingCode}, {QStringLiteral("uup_id"), account}});
    announcePresence(before);
}

void KorvainTestServer::reply(int connection, const QString &command, QJsonObject json)
{
    json.insert(QStringLiteral("command"), command);
    // A held reply is kept complete with its command but without its connection, so whoever takes
    // it must know where to send it.
    if (heldCommands.contains(command)) {
        heldReplies[command] << json;
        return;
    }
    sendJson(json, connection);
}

void KorvainTestServer::holdReplies(const QString &command, bool hold)
{
    // Ending the hold affects later replies only: those already held stay until takeHeldReplies()
    // fetches them.
    if (hold)
        heldCommands.insert(command);
    else
        heldCommands.remove(command);
}

QVector<QJsonObject> KorvainTestServer::takeHeldReplies(const QString &command)
{
    // take() also empties the list, so a second call returns nothing until further replies are
    // held.
    return heldReplies.take(command);
}

// Binds the connection to an account and sends "login" with its private key. The account must
// exist, as it is used without a check; the calls in answer() pass the id of one they have just
// found.
void KorvainTestServer::logIn(int connection, int accountId)
{
    const TestServerState::Account *account = serverState.account(accountId);
    const QSet<int> before = onlineAccounts();
    connections[connection].account = accountId;
    // Clients without a session header all have the same empty session. Remembering it would let
    // the next such client resume this account in greet().
    if (!connections.at(connection).session.isEmpty())
        sessionAccounts.insert(connections.at(connection).session, accountId);
    recordSession(connection, accountId);
    reply(connection, QStringLiteral("login"),
          QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                      {QStringLiteral("id"), accountId},
                      {QStringLiteral("admin"), account->admin},
                      {QStringLiteral("priv_key"), account->privateKey}});
    announcePresence(before);
}

void KorvainTestServer::answer(const Frame &frame)
{
    const int at = frame.connection;
    const QJsonObject &json = frame.object;
    const QString &command = frame.command;
    auto text = [&json](const char *key) { return json.value(QLatin1String(key)).toString(); };
    // Null while the connection is not logged in. Commands that must work before log-in are
    // handled without it; the others test it first.
    TestServerState::Account *own = serverState.account(connections.at(at).account);

    if (command == QLatin1String("getServerInfo")) {
        reply(at, QStringLiteral("server_info"),
              QJsonObject{{QStringLiteral("config"), serverState.config}});
    } else if (command == QLatin1String("login")) {
        // The fields present decide which kind of log-in this is. "login" is tested first, because
        // the form sends "pass" as well and would otherwise be taken for an unlock.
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
        const QSet<int> before = onlineAccounts();
        // The session is removed while the connection still knows its account. It also leaves
        // sessionAccounts, so a reconnect with the same session is greeted with account 0 and has
        // to log in again.
        serverState.removeSession(connections.at(at).account,
                                  QString::fromLatin1(connections.at(at).session));
        connections[at].account = 0;
        sessionAccounts.remove(connections.at(at).session);
        reply(at, QStringLiteral("logout"), QJsonObject());
        announcePresence(before);
    } else if (command == QLatin1String("saveUserKeys")) {
        // Keys are stored for a logged-in account; without one the command gets no answer.
        if (!own)
            return;
        own->publicKey = text("public_key");
        own->privateKey = text("private_key_aes_hash1");
        reply(at, QStringLiteral("save_user_keys"),
              QJsonObject{{QStringLiteral("private_key_aes_hash1"), own->privateKey}});
    } else if (command == QLatin1String("getContactList")) {
        if (own)
            sendJson(serverState.contactList(own->id, onlineAccounts()), at);
    } else if (command == QLatin1String("getUnread")) {
        if (own)
            reply(at, QStringLiteral("unreaded"),
                  QJsonObject{{QStringLiteral("info"), own->unread}});
    } else if (command == QLatin1String("checkRegistrationCode")) {
        // Only looks the code up. It is used up in registerUser, so a client may check it as often
        // as it likes before registering.
        const bool valid = serverState.registrationCodes.contains(text("code"));
        reply(at, QStringLiteral("check_registration_code"),
              QJsonObject{{QStringLiteral("status"),
                           valid ? QStringLiteral("ok") : QStringLiteral("error")},
                          {QStringLiteral("code"), text("code")}});
    } else if (command == QLatin1String("registerUser")) {
        // All four checks run, so the client can mark several fields at once. An empty "errors"
        // object in the answer means success.
        QJsonObject errors;
        if (text("name").trimmed().isEmpty())
            errors.insert(QStringLiteral("name"), QStringLiteral("empty"));
        if (text("login").isEmpty() || serverState.findAccount(text("login")))
            errors.insert(QStringLiteral("login"), QStringLiteral("exists"));
        // The length must be exactly 128 characters; a shorter or longer text is reported as
        // "empty" too.
        if (text("pass").size() != 128)
            errors.insert(QStringLiteral("password"), QStringLiteral("empty"));
        if (!serverState.registrationCodes.contains(text("code")))
            errors.insert(QStringLiteral("invited_by"), QStringLiteral("invalid"));
        if (errors.isEmpty()) {
            // Takes one occurrence of the code off the list, so it serves a single registration.
            // The account is created in the argument of the call below, which happens only when
            // there are no errors.
            serverState.registrationCodes.removeOne(text("code"));
            joinInvitedUnit(text("code"),
                            serverState.addAccount(text("login"), text("name"), text("pass")));
        }
        reply(at, QStringLiteral("regist_user"), QJsonObject{{QStringLiteral("errors"), errors}});
    } else if (command == QLatin1String("passwordResetRequest")) {
        const TestServerState::Account *account = serverState.accountByEmail(text("email"));
        if (account) {
            // bounded() gives 0 to 899999, so the code lies between 100000 and 999999 and has six
            // digits without a leading zero.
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
        // take() has already removed the code, so it works once: a new password of the wrong
        // length uses it up as well, and the client must request another.
        const bool changed = account && text("password").size() == 128;
        if (changed) {
            account->credential = text("password");
            account->password.clear();
        }
        reply(at, QStringLiteral("password_reseted"),
              QJsonObject{{QStringLiteral("status"),
                           changed ? QStringLiteral("success") : QStringLiteral("error")}});
    } else if (!answerSessions(frame, own) && own && !answerAccount(frame, *own) &&
               !answerCall(frame, *own) &&
               !answerChatCall(frame, *own) &&
               !answerChatTraffic(frame, *own) && !answerKeys(frame, *own) && !answerFiles(frame, *own) &&
               !answerFileLists(frame, *own) &&
               !answerHistory(frame, *own) && !answerOrganisation(frame, *own) &&
               !answerNotes(frame, *own) &&
               !answerDialog(frame, *own) &&
               !answerContacts(frame, own->id)) {
        // The chain stops at the first method that returns true. answerSessions() comes before the
        // test of `own` because it answers a client that is not logged in with an error; the rest
        // need an account. The last result is not used: a command nobody knows gets no answer.
        answerChats(frame, own->id);
    }
}

namespace {

// Builds the common part of the contact notes: who acted, towards whom, the message id and the
// time in seconds since 1970. The type is added by `keep` and the command by push().
QJsonObject historyItem(int from, int to, int messageId)
{
    return QJsonObject{{QStringLiteral("from"), from},
                       {QStringLiteral("to"), to},
                       {QStringLiteral("msg_id"), messageId},
                       {QStringLiteral("receivedtime"), QDateTime::currentSecsSinceEpoch()}};
}

QString authOf(const QJsonObject &entry)
{
    // An absent entry and one without "auth" both give an empty string, which the subscription
    // code uses as "knows nothing of the other side".
    return entry.value(QStringLiteral("auth")).toString();
}

} // namespace

// Returns true for each command it knows, including those it drops because an id or name is
// invalid, so that they do not travel further down the chain. Changes are mostly pushed, which
// keeps all clients of the account in step. `own` must be an existing account id.
bool KorvainTestServer::answerContacts(const Frame &frame, int own)
{
    const QJsonObject &json = frame.object;
    const QString &command = frame.command;
    auto number = [&json](const char *key) { return json.value(QLatin1String(key)).toInt(); };
    TestServerState &state = serverState;
    TestServerState::Account *account = state.account(own);
    const QString groupName = json.value(QLatin1String("name")).toString().trimmed();
    const QString authed = QStringLiteral("authed");
    const QString requested = QStringLiteral("requested");
    const QString temporary = QStringLiteral("temporary");
    // Sets the auth of one side's entry, adding the entry when there is none; tells that side.
    // The dialog's history keeps the row each notification shows.
    auto keep = [&state](const QString &type, QJsonObject note) {
        // `note` is a copy: the stored row gets a "type", while the object the caller pushes
        // afterwards stays without one.
        note.insert(QStringLiteral("type"), type);
        state.dialogHistory[TestServerState::dialog(note.value(QStringLiteral("from")).toInt(),
                                                    note.value(QStringLiteral("to")).toInt())]
            << note;
    };
    auto setAuth = [this, &state](int owner, int other, const QString &auth) {
        QJsonObject entry = state.contactEntry(owner, other);
        // An unchanged state is neither written nor pushed. Otherwise the existing entry is
        // altered in place, so its other fields, such as "group_id", survive.
        if (authOf(entry) == auth)
            return;
        entry.insert(QStringLiteral("id"), other);
        entry.insert(QStringLiteral("auth"), auth);
        state.setContactEntry(owner, entry);
        pushContact(owner, other);
    };

    if (command == QLatin1String("search")) {
        // The answer goes to the asking connection only: the panel matches answers by count.
        reply(frame.connection, QStringLiteral("search"),
              QJsonObject{{QStringLiteral("search_results"),
                           state.search(own, json.value(QLatin1String("text")).toString())}});
    } else if (command == QLatin1String("contactAdd")) {
        const int id = number("contact_id");
        if (id == own || !state.account(id))
            return true;
        // Not authorised until the other side accepts a subscription request.
        if (state.contactEntry(own, id).isEmpty())
            state.setContactEntry(
                own, QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("auth"), temporary}});
        // Pushed even when the entry was already there, so the client gets an answer to a repeated
        // add. The existing state, for instance "authed", is then left alone.
        pushContact(own, id);
    } else if (command == QLatin1String("contactDelete")) {
        const int id = number("contact_id");
        if (!state.removeContactEntry(own, id))
            return true;
        // The other side keeps its entry but loses the authorisation: "authed" and "readonly" fall
        // back to "temporary", other states stay.
        const QString theirs = authOf(state.contactEntry(id, own));
        if (theirs == authed || theirs == QLatin1String("readonly")) {
            QJsonObject entry = state.contactEntry(id, own);
            entry.insert(QStringLiteral("auth"), temporary);
            state.setContactEntry(id, entry);
        }
        // Pending requests go in both directions, so a late subscribeAccept finds none and cannot
        // restore the relation.
        state.subscriptionRequests.remove(qMakePair(own, id));
        state.subscriptionRequests.remove(qMakePair(id, own));
        QJsonObject note = historyItem(own, id, state.takeMessageId());
        note.insert(QStringLiteral("msg"), QStringLiteral("user"));
        keep(QStringLiteral("contact_delete"), note);
        push(own, QStringLiteral("contact_delete"), note);
        push(id, QStringLiteral("contact_delete"), note);
    } else if (command == QLatin1String("moveUserToGroup")) {
        const int id = number("userId");
        const int group = number("groupId");
        QJsonObject entry = state.contactEntry(own, id);
        // The contact must be in the list and the group must belong to this account. Group 0
        // stands for "no group" and so is not looked up; it removes the field below.
        if (entry.isEmpty() ||
            (group != 0 && TestServerState::indexOfId(account->groups, group) < 0))
            return true;
        if (group == 0)
            entry.remove(QStringLiteral("group_id"));
        else
            entry.insert(QStringLiteral("group_id"), group);
        state.setContactEntry(own, entry);
        push(own, QStringLiteral("move_user_to_group"),
             QJsonObject{{QStringLiteral("user_id"), id}, {QStringLiteral("group_id"), group}});
    } else if (command == QLatin1String("createGroup")) {
        if (groupName.isEmpty())
            return true;
        const QJsonObject group{{QStringLiteral("id"), state.nextGroupId()},
                                {QStringLiteral("name"), groupName}};
        account->groups.append(group);
        push(own, QStringLiteral("create_group"), group);
    } else if (command == QLatin1String("updateGroup")) {
        const int at = TestServerState::indexOfId(account->groups, number("groupId"));
        if (at < 0 || groupName.isEmpty())
            return true;
        const QJsonObject group{{QStringLiteral("id"), number("groupId")},
                                {QStringLiteral("name"), groupName}};
        // Replaced at the same index, so a renamed group keeps its id and its place in the list.
        account->groups.replace(at, group);
        push(own, QStringLiteral("update_group"), group);
    } else if (command == QLatin1String("deleteGroup")) {
        const int id = number("groupId");
        const int at = TestServerState::indexOfId(account->groups, id);
        if (at < 0)
            return true;
        account->groups.removeAt(at);
        // Its members fall back to no group.
        for (int i = 0; i < account->contacts.size(); ++i) {
            // JSON arrays hand out copies, so the changed entry has to be written back with
            // replace().
            QJsonObject entry = account->contacts.at(i).toObject();
            if (entry.value(QStringLiteral("group_id")).toInt() == id) {
                entry.remove(QStringLiteral("group_id"));
                account->contacts.replace(i, entry);
            }
        }
        push(own, QStringLiteral("delete_group"), QJsonObject{{QStringLiteral("id"), id}});
    } else if (command == QLatin1String("subscribeRequest")) {
        const int id = number("to");
        if (id == own || !state.account(id))
            return true;
        // Either side learns of the other, so the request shows in their dialog: the asker as
        // waiting for the answer, the asked one as not yet authorised, free to answer.
        const QString asked = authOf(state.contactEntry(own, id));
        // An asker who is already "authed" keeps that state; only no entry or "temporary" turns
        // into "requested".
        if (asked.isEmpty() || asked == temporary)
            setAuth(own, id, requested);
        if (state.contactEntry(id, own).isEmpty())
            setAuth(id, own, temporary);
        // The order of the pair matters: asker first, asked second. subscribeAccept looks for
        // (other, own), so an asker cannot accept its own request.
        state.subscriptionRequests.insert(qMakePair(own, id));
        const QJsonObject note = historyItem(own, id, state.takeMessageId());
        keep(QStringLiteral("subscribe_request"), note);
        push(id, QStringLiteral("subscribe_request"), note);
        push(own, QStringLiteral("subscribe_request"), note);
        state.addUnread(id, QStringLiteral("user"), own);
    } else if (command == QLatin1String("subscribeAccept")) {
        const int id = number("to");
        // Without a pending request from the other side nothing happens, so an account cannot
        // authorise itself with someone who did not ask.
        if (!state.subscriptionRequests.remove(qMakePair(id, own)))
            return true;
        // Both may have asked at the same time; one acceptance settles the two requests.
        state.subscriptionRequests.remove(qMakePair(own, id));
        setAuth(own, id, authed);
        setAuth(id, own, authed);
        const QJsonObject note = historyItem(own, id, state.takeMessageId());
        keep(QStringLiteral("subscribe_accepted"), note);
        push(id, QStringLiteral("subscribe_accepted"), note);
        push(own, QStringLiteral("subscribe_accepted"), note);
    } else if (command == QLatin1String("subscribeCancel")) {
        // Declines a request to this account, or withdraws one of its own.
        const int id = number("to");
        // The second removal runs only when the first finds nothing. If each side has asked the
        // other, this declines the incoming request and leaves the account's own pending.
        if (!state.subscriptionRequests.remove(qMakePair(id, own)) &&
            !state.subscriptionRequests.remove(qMakePair(own, id)))
            return true;
        // Whichever side was waiting goes back to "temporary"; a side in any other state, such as
        // "authed", is not touched.
        for (const auto &sides : {qMakePair(own, id), qMakePair(id, own)}) {
            if (authOf(state.contactEntry(sides.first, sides.second)) == requested)
                setAuth(sides.first, sides.second, temporary);
        }
        const QJsonObject note = historyItem(own, id, state.takeMessageId());
        keep(QStringLiteral("subscribe_canceled"), note);
        push(id, QStringLiteral("subscribe_canceled"), note);
        push(own, QStringLiteral("subscribe_canceled"), note);
        state.addUnread(id, QStringLiteral("user"), own);
    } else {
        return false;
    }
    return true;
}

bool KorvainTestServer::answerChats(const Frame &frame, int own)
{
    const QJsonObject &json = frame.object;
    const QString &command = frame.command;
    auto number = [&json](const char *key) { return json.value(QLatin1String(key)).toInt(); };
    TestServerState &state = serverState;
    TestServerState::Account *account = state.account(own);
    const QString user = QStringLiteral("user");
    const QString chat = QStringLiteral("chat");
    // Sets an unread counter and tells the account's connections when it changed.
    auto setUnread = [this, &state, own](const QString &kind, int id, int count) {
        // With no change there is no push, so marking a conversation as read twice notifies the
        // clients once.
        if (state.unreadCount(own, kind, id) == count)
            return;
        state.setUnreadCount(own, kind, id, count);
        push(own, QStringLiteral("unread_updated"),
             QJsonObject{{QStringLiteral("type"), kind},
                         {QStringLiteral("id"), id},
                         {QStringLiteral("count"), count}});
    };
    auto readIds = [&json] {
        // A set, so an id named twice counts once. Values that are not positive numbers are
        // dropped: [5, 5, 0, "7"] leaves just 5.
        QSet<int> ids;
        for (const QJsonValue &value : json.value(QLatin1String("msg_ids")).toArray()) {
            if (value.toInt() > 0)
                ids.insert(value.toInt());
        }
        return ids;
    };
    auto readCount = [&readIds] { return readIds().size(); };
    // "Mark as read" names no message: the whole conversation is read.
    auto readsAll = [&json] {
        // Only a present, empty array means "all". A missing field is not an array, and a list
        // such as [0] is not empty, so neither clears the counter.
        const QJsonValue ids = json.value(QLatin1String("msg_ids"));
        return ids.isArray() && ids.toArray().isEmpty();
    };
    const int chatId = number("chat_id");
    const int chatAt = TestServerState::indexOfId(account->chats, chatId);

    if (command == QLatin1String("deleteHistory")) {
        const int id = number("user_id");
        if (!state.account(id))
            return true;
        push(own, QStringLiteral("history_deleted"),
             QJsonObject{{QStringLiteral("from"), own}, {QStringLiteral("user_id"), id}});
        setUnread(user, id, 0);
    } else if (command == QLatin1String("sendReaded")) {
        const int id = number("user_id");
        const int read = readCount();
        // A report with no usable id that is not "mark as read" either is dropped before the
        // counter is touched.
        if (!state.account(id) || (read == 0 && !readsAll()))
            return true;
        setUnread(user, id,
                  readsAll() ? 0
                             : qMax(0, state.unreadCount(own, user, id) -
                                           state.firstReadReports(own, readIds())));
        // Kept with the messages, so that every later history page shows them read.
        state.markDialogRead(own, id, readIds());
        // The other side of the dialog sees its messages read, when they are named.
        if (id != own && read > 0)
            push(id, QStringLiteral("chat.messages.wasRead"),
                 QJsonObject{{QStringLiteral("payload"),
                              QJsonObject{{QStringLiteral("user_id"), own},
                                          {QStringLiteral("msg_ids"),
                                           json.value(QLatin1String("msg_ids"))}}}});
    } else if (command == QLatin1String("sendReadedChat")) {
        const int read = readCount();
        if (chatAt < 0 || (read == 0 && !readsAll()))
            return true;
        // Lowers the counter by what firstReadReports() returns and not below 0: with 3 unread and
        // a result of 2, 1 remains. "Mark as read" sets it to 0 at once.
        setUnread(chat, chatId,
                  readsAll() ? 0
                             : qMax(0, state.unreadCount(own, chat, chatId) -
                                           state.firstReadReports(own, readIds())));
    } else if (command == QLatin1String("clearChatHistory")) {
        if (chatAt < 0)
            return true;
        // The client takes this id only as text.
        push(own, QStringLiteral("chat_history_cleared"),
             QJsonObject{{QStringLiteral("chat_id"), QString::number(chatId)}});
        setUnread(chat, chatId, 0);
    } else if (command == QLatin1String("removeChatById")) {
        if (chatAt < 0)
            return true;
        const QJsonObject removed = account->chats.at(chatAt).toObject();
        // The owner deletes the chat for everyone; anyone else leaves it.
        const bool owner = removed.value(QStringLiteral("owner")).toInt() == own;
        // A set, so an account that is both a listed member and a holder of the chat is told once.
        // For an owner it starts with all listed members, including any who hold no copy of the
        // chat.
        QSet<int> told{own};
        if (owner) {
            for (const QJsonValue &member : removed.value(QStringLiteral("users")).toArray())
                told.insert(member.toInt());
        }
        // The ids are gathered first, so the walk over accounts() has ended before any account is
        // changed.
        QVector<int> holders;
        for (const TestServerState::Account &other : state.accounts()) {
            if (TestServerState::indexOfId(other.chats, chatId) >= 0)
                holders << other.id;
        }
        for (const int holder : qAsConst(holders)) {
            TestServerState::Account *other = state.account(holder);
            const int at = TestServerState::indexOfId(other->chats, chatId);
            // Take a chat of users 1, 2 and 3 owned by 1. When 2 leaves, 2 loses its copy and gets
            // "chat_removed", while 1 and 3 get "chat_update" with users 1 and 3. When 1 removes
            // it, all three lose their copies and get "chat_removed".
            if (owner || holder == own) {
                other->chats.removeAt(at);
                state.setUnreadCount(holder, chat, chatId, 0);
                told.insert(holder);
                continue;
            }
            QJsonObject copy = other->chats.at(at).toObject();
            QJsonArray users;
            for (const QJsonValue &member : copy.value(QStringLiteral("users")).toArray()) {
                if (member.toInt() != own)
                    users << member;
            }
            copy.insert(QStringLiteral("users"), users);
            other->chats.replace(at, copy);
            push(holder, QStringLiteral("chat_update"),
                 QJsonObject{{QStringLiteral("chat"), copy}});
        }
        for (const int id : qAsConst(told))
            push(id, QStringLiteral("chat_removed"),
                 QJsonObject{{QStringLiteral("chat_id"), chatId}});
    } else {
        return false;
    }
    return true;
}

namespace {

QString randomCode(const QString &alphabet, int length)
{
    // Draws each character independently, so repeats occur. The alphabet must not be empty, as
    // bounded() needs a range of at least one.
    QString code;
    for (int i = 0; i < length; ++i)
        code += alphabet.at(int(QRandomGenerator::global()->bounded(alphabet.size())));
    return code;
}

// Error codes of the server's catalogue.
const int AuthenticationError = 3;
const int ModuleNotAllowed = 4;
const int SessionNotFound = 11003;
const int NoAdminPermission = 100004;
const int EmailUsed = 100009;
const int InvalidEmail = 100101;
const int PasswordHashLength = 100113;
const int DuressSameAsPassword = 100115;
const int FileNotFound = 120003;

const char DuressSameAsPasswordText[] = "Block password can't be same as password";

} // namespace

bool KorvainTestServer::answerAccount(const Frame &frame, TestServerState::Account &own)
{
    const int at = frame.connection;
    const QJsonObject &json = frame.object;
    const QString &command = frame.command;
    auto text = [&json](const char *key) { return json.value(QLatin1String(key)).toString(); };
    // Contacts holding the account see its new name or picture.
    auto tellWatchers = [this, &own] {
        for (const int watcher : serverState.watchers(own.id))
            pushContact(watcher, own.id);
    };

    if (command == QLatin1String("saveAccountProps")) {
        // One of these fields is enough to make the save a password change, and then all of them
        // are checked. A request with "name" alone only renames.
        const bool changesPassword = json.contains(QLatin1String("oldpass")) ||
                                     json.contains(QLatin1String("hash2")) ||
                                     json.contains(QLatin1String("priv_enc"));
        // Starts as a success; refuse() overwrites the status, which also serves below as the test
        // of whether anything may be stored.
        QJsonObject answer{{QStringLiteral("status"), QStringLiteral("saved")}};
        auto refuse = [&answer](const QString &status) {
            answer.insert(QStringLiteral("status"), status);
        };
        if (changesPassword) {
            if (text("hash2").isEmpty()) {
                refuse(QStringLiteral("hash2_is_empty"));
            } else if (text("priv_enc").isEmpty()) {
                refuse(QStringLiteral("priv_enc_is_empty"));
            } else if (text("oldpass") != own.credential) {
                refuse(QStringLiteral("pwd_failed"));
            } else if (text("hash2") == own.duressCredential) {
                // The status is the same as for a wrong old password; the added error text tells
                // the client which case it is.
                refuse(QStringLiteral("pwd_failed"));
                answer.insert(QStringLiteral("error"), QLatin1String(DuressSameAsPasswordText));
            }
        }
        // A refused save changes nothing, the name included.
        if (answer.value(QStringLiteral("status")) != QLatin1String("saved")) {
            reply(at, QStringLiteral("account_props"), answer);
            return true;
        }
        if (changesPassword) {
            // The private key comes re-encrypted under the new password.
            own.credential = text("hash2");
            own.privateKey = text("priv_enc");
            own.password.clear();
        }
        const QString name = text("name").trimmed();
        // An empty or unchanged name is not an error: the save succeeds, but no watcher gets a
        // contact update.
        const bool renamed = !name.isEmpty() && name != own.name;
        if (renamed)
            own.name = name;
        reply(at, QStringLiteral("account_props"), answer);
        if (renamed)
            tellWatchers();
    } else if (command == QLatin1String("changeBlockPassword")) {
        QJsonObject answer;
        // Here "hash2" proves the current password, whereas in saveAccountProps it carries the new
        // one.
        if (text("hash2") != own.credential) {
            answer.insert(QStringLiteral("status"), QStringLiteral("wrong_password"));
        } else if (text("blockPass").size() != own.credential.size()) {
            // The length is measured against the account's own credential, not a fixed number.
            answer = QJsonObject{{QStringLiteral("status"), QStringLiteral("error")},
                                 {QStringLiteral("error_code"), PasswordHashLength}};
        } else if (text("blockPass") == own.credential) {
            answer = QJsonObject{{QStringLiteral("status"), QStringLiteral("error")},
                                 {QStringLiteral("error"), QLatin1String(DuressSameAsPasswordText)},
                                 {QStringLiteral("error_code"), DuressSameAsPassword}};
        } else {
            own.duressCredential = text("blockPass");
            answer.insert(QStringLiteral("status"), QStringLiteral("ok"));
        }
        reply(at, QStringLiteral("change_block_password"), answer);
    } else if (command == QLatin1String("savePublicInfo")) {
        // No answer: the client awaits none.
        own.infoPublic = json.value(QLatin1String("info")).toObject();
        tellWatchers();
    } else if (command == QLatin1String("getNewUserSearchCode")) {
        if (!own.admin) {
            reply(at, command,
                  QJsonObject{{QStringLiteral("payload"), QJsonValue::Null},
                              {QStringLiteral("error_code"), NoAdminPermission}});
            return true;
        }
        // Read out or typed by a person: no 0/O or 1/I to confuse.
        const QString code = randomCode(QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"), 10);
        // Valid for 24 hours, that is 86400 seconds from now.
        const qint64 expiresAt = QDateTime::currentSecsSinceEpoch() + 24 * 3600;
        serverState.searchCodes.insert(code, TestServerState::SearchCode{own.id, expiresAt});
        reply(at, command,
              QJsonObject{{QStringLiteral("payload"),
                           QJsonObject{{QStringLiteral("code"), code},
                                       {QStringLiteral("expired_at"), expiresAt}}}});
    } else if (command == QLatin1String("create_admin_invite")) {
        static const QRegularExpression address(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
        const QString email = text("email").trimmed();
        // The checks run in order and the first that fails gives the code. The answer carries
        // "error_code" in all cases, with 0 for success.
        int error = 0;
        if (!own.admin)
            error = NoAdminPermission;
        else if (!serverState.config.value(QStringLiteral("ENABLE_ADMIN_INVITE")).toBool())
            error = ModuleNotAllowed;
        else if (!address.match(email).hasMatch())
            error = InvalidEmail;
        else if (serverState.accountByEmail(email))
            error = EmailUsed;
        if (error == 0) {
            // The letter carries a registration code for the new team's first account.
            const QString code =
                QStringLiteral("INV-") + randomCode(QStringLiteral("0123456789abcdef"), 12);
            serverState.registrationCodes << code;
            emit invitationIssued(email, code);
        }
        reply(at, command, QJsonObject{{QStringLiteral("error_code"), error}});
    } else if (command == QLatin1String("getContact")) {
        // A chat member who is no contact: the answer goes to the asking connection only.
        const int id = json.value(QLatin1String("contact_id")).toInt();
        // An unknown id is answered with a null contact, so the client is not left waiting.
        const QJsonValue contact =
            serverState.account(id)
                ? QJsonValue(serverState.contactRecord(own.id, id, onlineAccounts()))
                : QJsonValue(QJsonValue::Null);
        reply(at, QStringLiteral("contact_update"),
              QJsonObject{{QStringLiteral("contact"), contact}});
    } else {
        return false;
    }
    return true;
}

bool KorvainTestServer::answerSessions(const Frame &frame, TestServerState::Account *own)
{
    const int at = frame.connection;
    const QString &command = frame.command;
    if (command != QLatin1String("get_session_list") &&
        command != QLatin1String("terminate_session"))
        return false;
    // Takes the account as a pointer because these two commands are answered with an error before
    // log-in, where the other account commands stay silent.
    if (!own) {
        reply(at, command,
              QJsonObject{{QStringLiteral("status"), QStringLiteral("error")},
                          {QStringLiteral("error_code"), AuthenticationError}});
        return true;
    }
    const QString current = QString::fromLatin1(connections.at(at).session);

    if (command == QLatin1String("get_session_list")) {
        // Asking is the asking session's latest action.
        const int mine = serverState.sessionIndex(own->id, current);
        // The asking session may not be recorded, for example when it has no session header; the
        // list is then sent without refreshing any entry.
        if (mine >= 0) {
            QJsonObject session = own->sessions.at(mine).toObject();
            session.insert(QStringLiteral("last_change"), QDateTime::currentSecsSinceEpoch());
            own->sessions.replace(mine, session);
        }
        QJsonArray payload;
        for (const QJsonValue &value : qAsConst(own->sessions)) {
            QJsonObject session = value.toObject();
            // The stored id is what a client resumes with, so the list carries a public form of
            // it. The replacement is made in a copy, and own->sessions keeps the stored id.
            session.insert(QStringLiteral("session_id"),
                           TestServerState::publicSessionId(
                               session.value(QStringLiteral("session_id")).toString()));
            payload << session;
        }
        reply(at, command,
              QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                          {QStringLiteral("payload"), payload}});
        return true;
    }

    // An empty list ends every session but the asking one.
    QStringList ended;
    const QJsonArray listed = frame.object.value(QLatin1String("session_list")).toArray();
    for (const QJsonValue &value : listed) {
        // All listed ids are resolved before any session ends: a single unknown one refuses the
        // whole request and nothing changes.
        const int index = serverState.sessionIndex(own->id, value.toString());
        if (index < 0) {
            reply(at, command,
                  QJsonObject{{QStringLiteral("status"), QStringLiteral("error")},
                              {QStringLiteral("error_code"), SessionNotFound}});
            return true;
        }
        // Collects the stored id, not the text the client sent, because endSessions() compares it
        // with the session each connection presented.
        ended << own->sessions.at(index).toObject().value(QStringLiteral("session_id")).toString();
    }
    if (listed.isEmpty()) {
        for (const QJsonValue &value : qAsConst(own->sessions)) {
            const QString id = value.toObject().value(QStringLiteral("session_id")).toString();
            if (id != current)
                ended << id;
        }
    }
    const int accountId = own->id;
    for (const QString &id : qAsConst(ended))
        serverState.removeSession(accountId, id);
    // The answer goes out first. If the client listed its own session, it gets "ok" before the
    // "logout" that endSessions() sends it.
    reply(at, command, QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
    endSessions(accountId, ended);
    return true;
}

void KorvainTestServer::recordSession(int connection, int accountId)
{
    const Connection &client = connections.at(connection);
    // A client that sent no session header cannot be told apart from another such client later, so
    // it is not listed.
    if (client.session.isEmpty())
        return;
    // "appType:Desktop;appVersion:3.8.7;deviceName:<host>;systemVersion:<version>"
    QHash<QString, QString> version;
    // The details come from the recorded handshake. After clearRecords() there is none to find,
    // and the defaults below are used.
    for (const Handshake &handshake : qAsConst(handshakeList)) {
        if (handshake.connection != connection)
            continue;
        for (const QString &field : QString::fromUtf8(handshake.value("Version")).split(';')) {
            // Splits at the first colon, so a value may contain colons itself. Fields without a
            // name are skipped.
            const int colon = field.indexOf(QLatin1Char(':'));
            if (colon > 0)
                version.insert(field.left(colon), field.mid(colon + 1));
        }
    }
    const QString app = version.value(QStringLiteral("appType"), QStringLiteral("Korvain"));
    const QString device = version.value(QStringLiteral("deviceName"));
    // With appType "Desktop" and deviceName "host" the device reads "Desktop (host)"; without a
    // device name it is just "Desktop".
    serverState.setSession(
        accountId,
        QJsonObject{{QStringLiteral("session_id"), QString::fromLatin1(client.session)},
                    {QStringLiteral("ip"),
                     client.webSocket ? client.webSocket->peerAddress().toString() : QString()},
                    {QStringLiteral("device_os"),
                     device.isEmpty() ? app : QStringLiteral("%1 (%2)").arg(app, device)},
                    {QStringLiteral("device_version"), version.value(QStringLiteral("appVersion"))},
                    {QStringLiteral("last_change"), QDateTime::currentSecsSinceEpoch()}});
}

void KorvainTestServer::endSessions(int accountId, const QStringList &sessionIds)
{
    // Taken before any account is cleared, so that a single announcement at the end covers all the
    // sessions ended.
    const QSet<int> before = onlineAccounts();
    // Forgetting the session keeps a reconnect from being resumed by greet().
    for (const QString &id : sessionIds)
        sessionAccounts.remove(id.toLatin1());
    for (int i = 0; i < connections.size(); ++i) {
        Connection &connection = connections[i];
        // Logs the client out but leaves its connection open, so it can log in again without
        // reconnecting. Connections of the same account with other sessions are untouched.
        if (connection.open && connection.account == accountId &&
            sessionIds.contains(QString::fromLatin1(connection.session))) {
            connection.account = 0;
            reply(i, QStringLiteral("logout"), QJsonObject());
        }
    }
    announcePresence(before);
}

bool KorvainTestServer::answerKeys(const Frame &frame, TestServerState::Account &own)
{
    const int at = frame.connection;
    const QJsonObject &json = frame.object;
    const QString &command = frame.command;
    // Sent back unchanged, so the client can match the answer to its request. When the client sent
    // none, the value is undefined and the field is left out of the answer.
    const QJsonValue actionId = json.value(QLatin1String("action_id"));
    auto publicKeyOf = [this](int id) {
        const TestServerState::Account *account = serverState.account(id);
        // An unknown account gives a null text: getPublicKey then answers with an empty key, while
        // keys.public_key.fetch leaves that id out.
        return account ? account->publicKey : QString();
    };

    if (command == QLatin1String("getPublicKey")) {
        const int id = json.value(QLatin1String("user_id")).toInt();
        reply(at, QStringLiteral("public_key"),
              QJsonObject{{QStringLiteral("user_id"), id},
                          {QStringLiteral("public_key"), publicKeyOf(id)},
                          {QStringLiteral("action_id"), actionId}});
    } else if (command == QLatin1String("keys.public_key.fetch")) {
        QJsonObject keys;
        for (const QJsonValue &id : json.value(QLatin1String("user_ids")).toArray()) {
            const QString key = publicKeyOf(id.toInt());
            if (!key.isEmpty())
                keys.insert(QString::number(id.toInt()), key);
        }
        reply(at, command,
              QJsonObject{{QStringLiteral("payload"), keys},
                          {QStringLiteral("action_id"), actionId}});
    } else if (command == QLatin1String("getGroupKey") || command == QLatin1String("getChatKey")) {
        // Every key of the dialog or chat, wrapped for the asking account.
        const int peer = json.value(QLatin1String("user_id")).toInt();
        const int chatId = json.value(QLatin1String("chat_id")).toInt();
        QJsonObject answer{
            {QStringLiteral("your_id"), own.id},
            {QStringLiteral("from"), own.id},
            {QStringLiteral("user_id"), peer},
            {QStringLiteral("chat_id"), chatId},
            {QStringLiteral("group_keys"), serverState.groupKeys(own.id, peer, chatId)},
            {QStringLiteral("my_pub_key"), own.publicKey},
            {QStringLiteral("action_id"), actionId}};
        // A request for a chat names no user, so `peer` is 0 and these two fields are added for
        // dialogs only.
        if (peer) {
            answer.insert(QStringLiteral("user_pub_key"), publicKeyOf(peer));
            answer.insert(QStringLiteral("currtime"), QDateTime::currentSecsSinceEpoch());
        }
        reply(at, QStringLiteral("group_key"), answer);
    } else if (command == QLatin1String("saveGroupKey")) {
        // A new dialog key, each side's copy under the same next version.
        const int peer = json.value(QLatin1String("user_id")).toInt();
        // Refused without a word, and a successful save sends no reply either; the client sees the
        // result when it next asks for the keys.
        if (!serverState.account(peer) || peer == own.id)
            return true;
        QJsonObject mine = serverState.dialogKeys.value(qMakePair(own.id, peer));
        QJsonObject theirs = serverState.dialogKeys.value(qMakePair(peer, own.id));
        const QMap<int, QByteArray> held =
            serverState.dialogKeyTable.value(TestServerState::dialog(own.id, peer));
        // The next version lies above both the key table and the versions saved by clients. With 2
        // as the highest in the table and "3_v" among the saved ones, it starts at 3 and the loop
        // raises it to 4. All names are read because they sort as text, where "10_v" comes before
        // "9_v".
        int version = held.isEmpty() ? 0 : held.lastKey() + 1;
        for (auto it = mine.constBegin(); it != mine.constEnd(); ++it)
            version = qMax(version, it.key().chopped(2).toInt() + 1);
        // Versions travel with two characters after the number.
        const QString name = QString::number(version) + QStringLiteral("_v");
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The client wrapped the key once for each side, and both copies get the same version name
        // and time, so a message's key version means the same to both.
        mine.insert(name, QJsonObject{{QStringLiteral("group_key"),
                                       json.value(QLatin1String("my_group_key"))},
                                      {QStringLiteral("gdate"), now}});
        theirs.insert(name, QJsonObject{{QStringLiteral("group_key"),
                                         json.value(QLatin1String("user_group_key"))},
                                        {QStringLiteral("gdate"), now}});
        serverState.dialogKeys.insert(qMakePair(own.id, peer), mine);
        serverState.dialogKeys.insert(qMakePair(peer, own.id), theirs);
    } else {
        return false;
    }
    return true;
}

bool KorvainTestServer::answerFiles(const Frame &frame, TestServerState::Account &own)
{
    const QString &command = frame.command;
    if (command == QLatin1String("listFiles")) {
        reply(frame.connection, command, QJsonObject{{QStringLiteral("files"), own.files}});
    } else if (command == QLatin1String("deleteFile")) {
        const int id = frame.object.value(QLatin1String("file_id")).toInt();
        // The loop runs to the end, so if an id occurs twice the last entry is the one removed.
        // The array is changed only afterwards, which keeps the index valid.
        int found = -1;
        for (int i = 0; i < own.files.size(); ++i) {
            if (own.files.at(i).toObject().value(QStringLiteral("file_id")).toInt() == id)
                found = i;
        }
        // The id is returned for success and failure alike, so the client knows which deletion the
        // answer belongs to.
        QJsonObject answer{{QStringLiteral("file_id"), id}};
        if (found < 0) {
            answer.insert(QStringLiteral("status"), QStringLiteral("error"));
            answer.insert(QStringLiteral("error_code"), FileNotFound);
        } else {
            own.files.removeAt(found);
            answer.insert(QStringLiteral("status"), QStringLiteral("ok"));
        }
        reply(frame.connection, command, answer);
    } else {
        return false;
    }
    return true;
}

bool KorvainTestServer::answerHistory(const Frame &frame, TestServerState::Account &own)
{
    const QJsonObject &json = frame.object;
    const QString &command = frame.command;
    // A missing or non-numeric field reads as 0, which the checks below then treat as an unknown
    // user or chat.
    auto number = [&json](const char *key) { return json.value(QLatin1String(key)).toInt(); };
    TestServerState &state = serverState;
    const QString text = json.value(QLatin1String("msg")).toString();
    // What the server keeps of a message: the text as the client encrypted it.
    const QJsonObject sent{{QStringLiteral("type"), QStringLiteral("msg")},
                           {QStringLiteral("key_version"), number("key_version")},
                           {QStringLiteral("msg"), text},
                           {QStringLiteral("readed"), 0}};

    if (command == QLatin1String("historyLoad")) {
        const int peer = number("user_id");
        // Stays empty for an unknown user: the client gets an empty page, not silence. Known
        // records pass through dialogRecordFor(), as both sides share one stored history but each
        // gets it prepared for itself.
        QJsonArray page;
        if (state.account(peer)) {
            for (const QJsonValue &record : TestServerState::historyPage(
                     state.dialogHistory.value(TestServerState::dialog(own.id, peer)),
                     json.value(QLatin1String("msg_id")), number("count")))
                page << TestServerState::dialogRecordFor(own.id, record.toObject());
        }
        reply(frame.connection, QStringLiteral("history_recv"),
              QJsonObject{{QStringLiteral("user_id"), peer}, {QStringLiteral("history"), page}});
    } else if (command == QLatin1String("historyChatLoad")) {
        const int chatId = number("chat_id");
        // Histories are stored by chat id alone, so membership is checked here; anyone else gets
        // an empty page.
        const QJsonArray page =
            state.isChatMember(own.id, chatId)
                ? TestServerState::historyPage(state.chatHistory.value(chatId),
                                               json.value(QLatin1String("msg_id")), number("count"))
                : QJsonArray();
        reply(frame.connection, QStringLiteral("history_chat_recv"),
              QJsonObject{{QStringLiteral("chat_id"), chatId}, {QStringLiteral("history"), page}});
    } else if (command == QLatin1String("sendMsg")) {
        const int to = number("to");
        // An unknown recipient or an empty text is dropped: nothing is stored and the sender gets
        // no "newmsg" back.
        if (!state.account(to) || text.isEmpty())
            return true;
        QJsonObject note = state.addDialogRecord(own.id, to, sent);
        // The notification names its event in "command" alone.
        note.remove(QStringLiteral("type"));
        push(to, QStringLiteral("newmsg"), note);
        // A message to oneself was delivered by the push above; a second one would show it twice,
        // and it must not count as unread. Otherwise the sender's own clients get the note too,
        // which gives them the stored message.
        if (to != own.id) {
            push(own.id, QStringLiteral("newmsg"), note);
            const QString user = QStringLiteral("user");
            state.setUnreadCount(to, user, own.id, state.unreadCount(to, user, own.id) + 1);
        }
    } else if (command == QLatin1String("chatSendMsg")) {
        const int chatId = number("chat_id");
        if (state.isChatMember(own.id, chatId) && !text.isEmpty())
            postChatRecord(chatId, own.id, sent);
    } else {
        return false;
    }
    return true;
}

QJsonObject KorvainTestServer::postChatRecord(int chatId, int from, QJsonObject record)
{
    // Overwrites any sender in the record with the given one, so the stored message names the
    // account that posted it.
    record.insert(QStringLiteral("from"), from);
    const QJsonObject stored = serverState.addChatRecord(chatId, record);
    // Two versions are needed: the stored one with its "type" goes back to the caller, and the
    // pushed one is without it, as its event is named by the command.
    QJsonObject note = stored;
    note.remove(QStringLiteral("type"));
    const QString chat = QStringLiteral("chat");
    for (const int member : serverState.chatMembers(chatId)) {
        // All members get the message, the sender included, but the unread counter grows for the
        // others only.
        push(member, QStringLiteral("chat_msg"), note);
        if (member != from)
            serverState.setUnreadCount(member, chat, chatId,
                                       serverState.unreadCount(member, chat, chatId) + 1);
    }
    return stored;
}

// Adds a key to a chat and sends the members the chat record with the key wrapped for each of
// them, so the plain key does not leave the server. Returns the new version. Each member must hold
// the chat in its own list, because its copy is looked up without a check.
int KorvainTestServer::addChatKey(int chatId, const QByteArray &key)
{
    const int version = serverState.addChatKey(chatId, key);
    for (const int member : serverState.chatMembers(chatId)) {
        const TestServerState::Account *account = serverState.account(member);
        QJsonObject note{{QStringLiteral("chat"),
                          account->chats.at(TestServerState::indexOfId(account->chats, chatId))}};
        // A member without a key pair gets the change only and asks for the key later.
        const QString wrapped = TestServerState::wrapKey(key, account->publicKey);
        if (!wrapped.isEmpty()) {
            note.insert(QStringLiteral("group_key"), wrapped);
            // Goes out only together with a key: a member told of a version without the key could
            // not read anything sent under it.
            note.insert(QStringLiteral("key_version"), version);
        }
        push(member, QStringLiteral("chat_update"), note);
    }
    return version;
}
