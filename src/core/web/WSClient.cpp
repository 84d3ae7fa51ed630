/*
 * Keeps a WebSocket connection to the server and translates between its JSON commands and the
 * program's signals and calls. Incoming text messages are queued, handed on from the event loop,
 * parsed and sent through the table in routes() to a handler or a signal. Outgoing calls build a
 * JSON object that sendServerMessage() writes as a frame. A log-in is a chain of requests, each
 * sent from the reply before it: login, keys, contact list, unread counters. start() and stop()
 * both raise the connection number, which makes work posted for an earlier connection void.
 */
#include "core/web/WSClient.h"

#include "app/BuiltIns.h"
#include "app/ServerParameters.h"
#include "app/Settings.h"
#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ZDBaseChat.h"
#include "contacts/ZDModelAbstract.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "core/crypto/ZD_Crypt.h"
#include "core/web/FrameDelivery.h"
#include "core/web/Logging.h"
#include "core/web/PacedRequests.h"
#include "core/web/TrustedRoots.h"
#include "platform/OsVersion.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QScopedValueRollback>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSysInfo>
#include <QUrl>
#include <QWebSocket>

#include <utility>

namespace {

const QString SchemePrefix = QStringLiteral("wss://");
const char AppVersion[] = "3.8.7";

// Keys whose values are credentials or key material: frames holding one are logged without JSON.
bool carriesCredentials(const QJsonObject &json)
{
    static const char *const keys[] = {
        "pass",    "oldpass", "hash2", "password", "blockPass", "code", "private_key_aes_hash1",
        "priv_enc"};
    // Tests the outermost keys only, which is where the requests below put such values. A request
    // with a new kind of credential needs its key added to this list.
    for (const char *key : keys) {
        if (json.contains(QLatin1String(key)))
            return true;
    }
    return false;
}

// Keys whose values are message texts, key material or session ids: the log shows the key and
// "<hidden>" in place of the value, at any depth.
bool isHiddenInLog(const QString &key)
{
    static const QSet<QString> keys{
        QStringLiteral("msg"),          QStringLiteral("text"),         QStringLiteral("u_keys"),
        QStringLiteral("key"),          QStringLiteral("keys"),         QStringLiteral("users"),
        QStringLiteral("user_group_key"), QStringLiteral("my_group_key"), QStringLiteral("call_key"),
        QStringLiteral("crypted"),      QStringLiteral("info_private"), QStringLiteral("value"),
        QStringLiteral("data"),         QStringLiteral("dataUrl"),      QStringLiteral("display_info"),
        QStringLiteral("session"),      QStringLiteral("stream_session"), QStringLiteral("sdp"),
        QStringLiteral("candidate"),    QStringLiteral("payload")};
    return keys.contains(key);
}

// Works on a copy, so the frame that is sent keeps its values. An object or array under a hidden
// key is replaced whole, other ones are walked: {"to":7,"msg":"hi"} becomes
// {"to":7,"msg":"<hidden>"}. Plain values that are not under a hidden key come back unchanged.
QJsonValue hideSecrets(const QJsonValue &value)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = isHiddenInLog(it.key()) ? QJsonValue(QStringLiteral("<hidden>"))
                                                 : hideSecrets(it.value());
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = hideSecrets(*it);
        return array;
    }
    return value;
}

// Callers pass ASCII text (PEM, Base64) in byte arrays; anything after a zero byte is not text.
QString byteText(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes.constData());
}

// For binary data such as ciphertext, which may hold zero bytes that byteText() would stop at.
// Base64 is pure ASCII, so the Latin-1 conversion loses nothing.
QString base64Text(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// The form in which a password goes into a frame: the hex text of its hash. The hash is taken over
// the local 8-bit encoding, so another encoding here would change the result for passwords with
// non-ASCII letters and they would no longer match what the server holds.
QString credential(const QString &password)
{
    return ZD_Crypt::toHex(ZD_Crypt::passwordHash(password.toLocal8Bit()));
}

// Derives the key that the account's private key is encrypted with. It is a different value from
// credential() of the same password, and the requests here never carry it. Its encoding must not
// change either, or private keys stored earlier could no longer be decrypted.
QByteArray keyOfPrivateKey(const QString &password)
{
    return ZD_Crypt::sha256Salted(password.toLocal8Bit());
}

template <typename Numbers> QJsonArray numbers(const Numbers &values)
{
    QJsonArray array;
    for (int value : values)
        array.append(value);
    return array;
}

const int HistoryPage = 10; // messages per history request

// An empty optional value is left out rather than sent empty.
template <typename Value>
QJsonObject withOptional(QJsonObject json, const char *key, const Value &value)
{
    if (!value.isEmpty())
        json.insert(QLatin1String(key), value);
    return json;
}

// Marks an item as encrypted under the given key version.
QJsonObject encrypted(QJsonObject json, int keyVersion)
{
    json.insert(QLatin1String("crypted"), 1);
    json.insert(QLatin1String("key_version"), keyVersion);
    return json;
}

// Dialog keys are dated in local time, chat keys in seconds since the epoch.
QString dialogKeyDate(const QDateTime &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString chatKeyDate(const QDateTime &date)
{
    return QString::number(date.toSecsSinceEpoch());
}

// Wrapped keys by version number (as text), each with its date.
QJsonObject keyVersions(const QHash<int, CLDeclarations::GKData> &keys,
                        QString (*dateText)(const QDateTime &))
{
    // JSON object keys are strings, so key version 3 becomes {"3": {"date": ..., "key": ...}}. The
    // date writer is a parameter because dialog and chat keys are dated differently.
    QJsonObject versions;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        versions.insert(QString::number(it.key()),
                        QJsonObject{{"date", dateText(it->date)}, {"key", byteText(it->key)}});
    return versions;
}

bool statusIs(const QJsonObject &json, const char *status)
{
    return jsonToString(json.value(QLatin1String("status"))) == QLatin1String(status);
}

} // namespace

QList<QSslCertificate> WSClient::trustedCaCertificates()
{
    return TrustedRoots::certificates();
}

WSClient *WSClient::instance()
{
    // Never deleted: signal connections across the program refer to it until the process ends.
    static WSClient *client = new WSClient();
    return client;
}

WSClient::WSClient(QObject *parent)
    : QObject(parent)
    , crypt(ZD_Crypt::instance())
    , settings(KorvainSettings::Settings::instance())
    , params(ServerParameters::instance())
{
    // PacedRequests decides when a contact request goes out and then calls this function to send
    // it. onContactUpdate() tells it about the answers, and it is paused while a log-in waits for
    // its contact list.
    const auto askForContact = [this](int id) {
        sendServerMessage("getContact", {{"contact_id", id}});
    };
    contactRequests = new PacedRequests(ContactRequestPlaces, askForContact, this);
    connect(&pingTimer, &QTimer::timeout, this, &WSClient::onPingTimerTimeout);
    connect(&killTimer, &QTimer::timeout, this, &WSClient::onKillConnectionTimerTimeout);
    // This timer and loginTimer are deadlines for one wait and are started anew for the next one.
    // The ping timer, in contrast, has to go on firing for as long as the connection lasts.
    connectTimer.setSingleShot(true);
    connect(&connectTimer, &QTimer::timeout, this, &WSClient::onConnectTimeout);
    loginTimer.setSingleShot(true);
    connect(&loginTimer, &QTimer::timeout, this, &WSClient::onLoginTimeout);
    // Made once here rather than per socket, where every start would add another connection.
    connect(this, &WSClient::sgAnyDataReceived, this, &WSClient::restartKillConnectionTimer);

    // The client and ZD_Crypt are wired both ways. ZD_Crypt's signals become requests to the
    // server through the slots here, and the replies reach it through the signals that routes()
    // assigns to the key commands.
    connect(crypt, &ZD_Crypt::sgSaveUserKeys, this, &WSClient::saveUserKeys);
    connect(crypt, &ZD_Crypt::sgGetChatKey, this, &WSClient::getChatKey);
    connect(crypt, &ZD_Crypt::sgGetGroupKey, this, &WSClient::getGroupKey);
    connect(crypt, &ZD_Crypt::sgGetPublicKey, this, &WSClient::getPublicKey);
    connect(crypt, &ZD_Crypt::sgGetPublicKeys, this, &WSClient::getPublicKeys);
    connect(this, &WSClient::group_key, crypt, &ZD_Crypt::gotGroupKey);
    connect(this, &WSClient::group_key_absent, crypt, &ZD_Crypt::gotGroupKeyAbsent);
    connect(this, &WSClient::user_public_key, crypt, &ZD_Crypt::gotPublicKey);
    connect(this, &WSClient::user_public_keys, crypt, &ZD_Crypt::gotPublicKeys);
    connect(crypt, &ZD_Crypt::sgSaveNewGroupKey, this, &WSClient::newGroupKey);
}

// ---------------------------------------------------------------------------------------------
// Connection

void WSClient::start(const QString &server)
{
    const QString text = server.startsWith(SchemePrefix) ? server : SchemePrefix + server;
    const QUrl url(text, QUrl::TolerantMode);
    // The per-server session values refer to this server from here on, valid or not. An invalid
    // QUrl has no text form, so the rejected address is kept as typed.
    const QString current = url.isValid() ? url.toString() : text;
    // Every write reaches the disk; a reconnect to the same server need not pay for it.
    if (settings->currentServer() != current)
        settings->setCurrentServer(current);
    if (!url.isValid()) {
        emit connectionError(tr("Невалидный адрес сервера"));
        return;
    }

    // Read only now because the session values are kept per server, and the current server was set
    // above. The id is made on the first connection to a server and then reused until
    // onChangeSession() clears it.
    QString sessionId = settings->sessionId();
    if (sessionId.isEmpty()) {
        sessionId = QString::fromLatin1(ZD_Crypt::randomData(64, false));
        settings->setSessionId(sessionId);
    }
    // Both the stored value and its successor go out with the handshake. The successor is saved by
    // onConnected() only, so an attempt that fails leaves the stored value as it was and the next
    // attempt presents it again, with a newly made successor.
    const QString sessionOtc = settings->sessionOtc();
    nextSessionOtc = QString::fromLatin1(ZD_Crypt::randomData(20, false));
    // The two counters serve different purposes. attempt moves only here and tells whether a
    // failure was already reported; connection also moves in stop() and voids posted calls. A
    // start() followed by a stop() raises attempt by 1 and connection by 2.
    ++attempt;
    ++connection;
    greeted = false;
    dropQueuedFrames();
    // Nothing of a log-in on the connection replaced will be answered on the new one.
    endLoginWait();

    if (socket) {
        QWebSocket *old = socket;
        socket = nullptr;
        // Its disconnect belongs to the connection being replaced, not to the one we open now.
        old->disconnect(this);
        old->close(QWebSocketProtocol::CloseCodeNormal, QString());
        release(old);
    }
    socket = new QWebSocket(QString(), QWebSocketProtocol::Version13, this);
    // A message over this limit makes Qt close the socket with CloseCodeTooMuchData, which
    // disconnected() reports as a protocol error instead of a lost connection.
    socket->setMaxAllowedIncomingFrameSize(maxIncomingMessageSize);
    socket->setMaxAllowedIncomingMessageSize(maxIncomingMessageSize);

    QSslConfiguration tls = socket->sslConfiguration();
    // The roots are added to the ones already in the configuration. If the background read has not
    // finished, certificates() blocks here until it has.
    tls.setCaCertificates(tls.caCertificates() + TrustedRoots::certificates());
    socket->setSslConfiguration(tls);

    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &WSClient::onError);
    connect(socket, &QWebSocket::sslErrors, this, &WSClient::onSslErrors);
    connect(socket, &QWebSocket::connected, this, &WSClient::onConnected);
    connect(socket, &QWebSocket::disconnected, this, &WSClient::onDisconnected);
    // Single frames count as well as whole messages, so a long message that comes in many frames
    // keeps the connection alive while it is still incomplete.
    connect(socket, &QWebSocket::textFrameReceived, this, &WSClient::sgAnyDataReceived);
    connect(socket, &QWebSocket::textMessageReceived, this, &WSClient::sgAnyDataReceived);
    connect(socket, &QWebSocket::binaryFrameReceived, this, &WSClient::sgAnyDataReceived);
    connect(socket, &QWebSocket::binaryMessageReceived, this, &WSClient::sgAnyDataReceived);
    connect(socket, &QWebSocket::pong, this, &WSClient::restartKillConnectionTimer);
    // Last, so that the kill timer is restarted before a message is dispatched.
    connect(socket, &QWebSocket::textMessageReceived, this, &WSClient::queueFrame);

    // Connects directly, even when the application has a proxy set.
    socket->setProxy(QNetworkProxy::NoProxy);
    // May still be set by a stop() whose socket was freed without reporting its disconnect. Left
    // set, it would make disconnected() take the loss of the new connection for our own close and
    // report nothing.
    stopping = false;

    QNetworkRequest request = socket->request();
    request.setUrl(url);
    request.setRawHeader("session", sessionId.toLocal8Bit());
    request.setRawHeader("version", QCoreApplication::applicationVersion().toLocal8Bit());
    request.setRawHeader("os", "Win");
    request.setRawHeader("instantDisconnect", "1");
    request.setRawHeader("sessionOTC", sessionOtc.toLocal8Bit());
    request.setRawHeader("nextSessionOTC", nextSessionOtc.toLocal8Bit());
    request.setRawHeader("protocol", "1");
    // Header names are case-insensitive: this one replaces "version" above, as the server expects.
    request.setRawHeader("Version",
                         (QStringLiteral("appType:Desktop;") +
                          QStringLiteral("appVersion:%1;").arg(QLatin1String(AppVersion)) +
                          QStringLiteral("deviceName:%1;").arg(QSysInfo::machineHostName()) +
                          QStringLiteral("systemVersion:%1").arg(OsVersion::systemVersion()))
                             .toUtf8());
    socket->open(request);
    // Covers the whole way to an open WebSocket, handshakes included. onConnected() ends it on
    // success and stop() on failure.
    connectTimer.start(connectTimeout);
}

bool WSClient::isOnline() const
{
    if (onlineOverride)
        return *onlineOverride;
    // Until the account's contact list is in, every other frame from the server is dropped, the
    // echo of what the user sent among them.
    return socket && socket->state() == QAbstractSocket::ConnectedState && params->isLoggedIn()
           && !waitingForContactList;
}

bool WSClient::isConnected() const
{
    // A set override decides alone, here as in isOnline(), and the socket is not looked at.
    if (onlineOverride)
        return *onlineOverride;
    // Asks for less than isOnline(): the server's "auth" greeting must have come, but nobody needs
    // to be logged in. Between the greeting and the end of a log-in this is true while isOnline()
    // is false.
    return greeted && socket && socket->state() == QAbstractSocket::ConnectedState;
}

// Ends the connection and everything that waits on it. It can be called again at any time: without
// a socket it only resets state that is already reset. It emits no signal of its own, so the
// caller reports the reason, and does so afterwards.
void WSClient::stop()
{
    qCInfo(lcWsClient) << "void WSClient::stop()";
    logoutPending = false;
    params->setLoggedIn(false);
    // Replies to key requests of this connection will not come.
    forgetAccount();
    pingTimer.stop();
    killTimer.stop();
    connectTimer.stop();
    endLoginWait();
    ++connection;
    dropQueuedFrames();
    if (socket) {
        stopping = true;
        // Forgotten before closing: a close may deliver `disconnected` at once, and the nested
        // stop() must not release the socket a second time.
        QWebSocket *old = socket;
        socket = nullptr;
        // A socket whose connection is already gone has nothing to close and only needs to be
        // freed.
        if (old->state() != QAbstractSocket::UnconnectedState)
            old->close(QWebSocketProtocol::CloseCodeNormal, QString());
        release(old);
    }
}

// Counts the handlers of socket signals that are on the stack at the moment. As long as one runs,
// a socket further down the stack may be among the released ones, so none is deleted. With a
// handler nested in another the count goes 1, 2, 1, 0, and only the step to 0 asks for the sockets
// to be freed.
WSClient::InSocketSignal::InSocketSignal(WSClient *client)
    : client(client)
{
    ++client->socketSignals;
}

WSClient::InSocketSignal::~InSocketSignal()
{
    if (--client->socketSignals == 0)
        client->freeReleased();
}

void WSClient::release(QWebSocket *old)
{
    released.append(old);
    freeReleased();
}

void WSClient::freeReleased()
{
    // With a handler still running nothing is posted; the last InSocketSignal to be destroyed
    // calls this again.
    if (released.isEmpty() || socketSignals > 0)
        return;
    // From the event loop: whoever released it may be running inside a call into it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A signal handled in a nested loop frees them when it ends.
            if (socketSignals > 0)
                return;
            // The list is emptied before the sockets are deleted, so whatever a dying socket still
            // triggers finds a list that no longer holds it. Several calls may have been posted
            // for the same sockets; the later ones find the list empty and delete nothing.
            const QList<QWebSocket *> gone = std::exchange(released, {});
            qDeleteAll(gone);
        },
        Qt::QueuedConnection);
}

void WSClient::connectingSocketError(const QString &error)
{
    // Ended first and reported second, the order used throughout. A receiver then sees a client
    // that is already offline and may call start() from its slot; a stop() after the signal would
    // tear down that new connection.
    stop();
    emit connectionError(error);
}

void WSClient::onConnected()
{
    const InSocketSignal inSignal(this);
    connectTimer.stop();
    stopping = false;
    const QString url = socket ? socket->requestUrl().toString() : QString();
    if (settings->lastConnectedServer() != url)
        settings->setLastConnectedServer(url);
    // The server has accepted the handshake, so the value announced there as the next one is now
    // the one to present.
    settings->setSessionOtc(nextSessionOtc);
    nextSessionOtc.clear();
    qCInfo(lcWsClient) << "connected to url:" << url;
    // The pings draw pongs even from a server that has nothing to say, and each pong restarts the
    // kill timer. pingInterval must therefore stay shorter than killInterval, or a quiet but
    // living connection would be cut.
    pingTimer.start(pingInterval);
    killTimer.start(killInterval);
    emit connected();
}

void WSClient::onDisconnected()
{
    const InSocketSignal inSignal(this);
    // The frames that came before it are handed on first, as they came.
    if (sender() == socket && !queuedFrames.isEmpty()) {
        // stop() drops the queue, so ending right away would lose what the server sent just before
        // it closed, such as the reason for closing. The flag lets handOnFrames() finish the job
        // once the queue is empty.
        endAfterFrames = true;
        postHandOn();
        return;
    }
    disconnected();
}

void WSClient::disconnected()
{
    qCInfo(lcWsClient) << "void WSClient::onDisconnected()";
    // This is our own close reporting back. Whoever called stop() makes the report, so none is
    // made here.
    if (stopping) {
        stopping = false;
    } else if (socket && socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
        // Qt closes the socket itself when a message goes over the limit.
        stop();
        emit criticalError(tr("Ошибка протокола"));
        return;
    } else {
        // A socket that fails signals the disconnect first and its error right after; when the
        // error has a text of its own, onError() reports it and this report is dropped.
        const quint64 failed = attempt;
        QTimer::singleShot(0, this, [this, failed] {
            if (reportedAttempt == failed)
                return;
            reportedAttempt = failed;
            emit connectionError(unreachableText());
        });
    }
    stop();
}

void WSClient::onConnectTimeout()
{
    qCInfo(lcWsClient) << "void WSClient::onConnectTimeout()";
    // This report is the attempt's only one: whatever the abandoned socket says on its way out
    // comes too late.
    if (socket)
        socket->disconnect(this);
    // Also stops a general report that disconnected() may already have posted for this attempt.
    reportedAttempt = attempt;
    stop();
    emit connectionError(tr("Сервер не отвечает. Проверьте адрес сервера и подключение к "
                            "интернету и повторите попытку."));
}

void WSClient::onLoginTimeout()
{
    qCWarning(lcWsClient) << "a reply of the log-in did not come in" << loginTimeout << "ms";
    // Its replies, should they still come, come on a connection that has ended: the next log-in
    // starts afresh on a new one, as after a lost connection.
    stop();
    emit loginTimedOut();
    emit connectionError(loginTimedOutText());
}

QString WSClient::loginTimedOutText()
{
    return tr("Сервер слишком долго не отвечал на вход.");
}

void WSClient::onPingTimerTimeout()
{
    if (socket)
        socket->ping(QByteArray());
}

void WSClient::onKillConnectionTimerTimeout()
{
    stop();
    emit connectionError(tr("Пожалуйста, переподключитесь к серверу"));
}

void WSClient::restartKillConnectionTimer()
{
    killTimer.start(killInterval);
}

void WSClient::onError(QAbstractSocket::SocketError error)
{
    const InSocketSignal inSignal(this);
    switch (error) {
    // The disconnect that follows these is reported by onDisconnected().
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return;
    default:
        break;
    }
    const QString text = socketErrorText(error);
    reportedAttempt = attempt;
    stop();
    emit connectionError(text);
}

void WSClient::onSslErrors(const QList<QSslError> &errors)
{
    const InSocketSignal inSignal(this);
    // None is accepted: the handshake fails and the disconnect is reported.
    for (const QSslError &error : errors)
        qCWarning(lcWsClient) << "TLS error:" << error.errorString();
}

QString WSClient::unreachableText()
{
    return tr("Не удалось подключиться к серверу. Проверьте адрес сервера и подключение к "
              "интернету и повторите попытку.");
}

QString WSClient::socketErrorText(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return tr("Адрес сервера не найден");
    case QAbstractSocket::NetworkError:
        return tr("Ошибка подключения к интернету");
    case QAbstractSocket::ConnectionRefusedError:
        return tr("Сервер разорвал соединение");
    default:
        // Keeps Qt's number in the text, for example 5 for SocketTimeoutError, as the wording
        // alone does not tell these errors apart.
        return tr("Ошибка соединения") + QLatin1Char(' ') + QString::number(int(error));
    }
}

// ---------------------------------------------------------------------------------------------
// Incoming commands

const QHash<QString, WSClient::Route> &WSClient::routes()
{
    // Built on first use and only read from then on. Each entry must have one of its three members
    // set: onTextMessageReceived() tries pass, then passValue, and calls handle without testing
    // it, so an entry with none of them would call through a null member pointer.
    static const QHash<QString, Route> table = [] {
        QHash<QString, Route> t;
        // A command has one route.
        auto add = [&t](const char *command) -> Route & {
            // Checked in debug builds only. In a release build a second add() of a command would
            // write into the entry that is already there.
            Q_ASSERT(!t.contains(QLatin1String(command)));
            return t[QLatin1String(command)];
        };
        auto handle = [&add](const char *command, void (WSClient::*method)(QJsonObject &)) {
            add(command).handle = method;
        };
        // These signals carry a pointer to an object that lives in onTextMessageReceived() and is
        // gone when the emission returns. Receivers must use it at once, must not keep it and must
        // not be connected through a queued connection.
        auto pass = [&add](const char *command, void (WSClient::*signal)(QJsonObject *)) {
            add(command).pass = signal;
        };
        // Here the object goes by const reference, which Qt copies for a queued connection, so
        // these receivers may also run later.
        auto passValue = [&add](const char *command,
                                void (WSClient::*signal)(const QJsonObject &)) {
            add(command).passValue = signal;
        };

        handle("change_session", &WSClient::onChangeSession);
        handle("auth_failed", &WSClient::onAuthFailed);
        handle("not_authorized", &WSClient::onNotAuthorized);
        handle("auth", &WSClient::onAuth);
        handle("logout", &WSClient::onLogout);
        handle("login", &WSClient::onLogin);
        handle("save_user_keys", &WSClient::onSaveUserKeys);
        handle("contact_list", &WSClient::onContactList);
        handle("unreaded", &WSClient::onUnreaded);
        handle("unread_updated", &WSClient::onUnreadUpdated);
        handle("search", &WSClient::onSearch);
        handle("account_props", &WSClient::onAccountProps);
        handle("server_info", &WSClient::onServerInfo);
        handle("list_invites", &WSClient::onListInvites);
        handle("check_registration_code", &WSClient::onCheckRegistrationCode);
        handle("regist_user", &WSClient::onRegistUser);
        handle("password_reset_requested", &WSClient::onPasswordResetRequested);
        handle("password_reseted", &WSClient::onPasswordReseted);
        handle("contact_update", &WSClient::onContactUpdate);

        pass("readed_msg", &WSClient::readed_msg);
        pass("history_recv", &WSClient::historyReceived);
        pass("history_deleted", &WSClient::historyDeleted);
        pass("newmsg", &WSClient::messageReceived);
        pass("newmsg_sd", &WSClient::messageSDReceived);
        pass("newmsg_sd_text", &WSClient::showSDtext);
        pass("msg_sd_started", &WSClient::messageSDStarted);
        pass("remove_dialog_msg_by_id", &WSClient::removeDialogMsgById);
        pass("chat.messages.wasRead", &WSClient::messagesRead);
        pass("call_invite_id", &WSClient::call_invite_id);
        pass("call_busy", &WSClient::call_busy);
        pass("call_offline", &WSClient::call_offline);
        pass("call_invite", &WSClient::call_invite);
        pass("call_accept", &WSClient::call_accept);
        pass("call_sdp", &WSClient::call_sdp);
        pass("call_reject", &WSClient::call_reject);
        pass("call_recall", &WSClient::call_recall);
        pass("missing_call", &WSClient::missing_call);
        pass("dialog_file_uploading", &WSClient::dialog_file_upload_started);
        pass("dialog_file_sent", &WSClient::dialog_file_sent);
        pass("representative_request", &WSClient::representative_request);
        pass("representative_accept", &WSClient::representative_accept);
        pass("representative_reject", &WSClient::representative_reject);
        // Receivers cannot tell a timeout from a rejection by the signal; both arrive as
        // representative_reject.
        pass("representative_timeout", &WSClient::representative_reject);
        pass("status", &WSClient::status);
        pass("contact_sent", &WSClient::contact_sent);
        pass("contact_delete", &WSClient::contact_delete);
        pass("call_mediastreamer_ok", &WSClient::mediastreamer_ok);
        pass("call_connection_established", &WSClient::connection_established);
        pass("create_group", &WSClient::create_group);
        pass("update_group", &WSClient::update_group);
        pass("delete_group", &WSClient::delete_group);
        pass("move_user_to_group", &WSClient::move_user_to_group);
        pass("move_company_to_group", &WSClient::move_company_to_group);
        pass("subscribe_request", &WSClient::subscribe_request);
        pass("subscribe_accepted", &WSClient::subscribe_accepted);
        pass("subscribe_canceled", &WSClient::subscribe_canceled);
        pass("group_key", &WSClient::group_key);
        pass("group_key_absent", &WSClient::group_key_absent);
        pass("server_groups_info", &WSClient::server_groups_info);
        pass("server_group_names", &WSClient::server_group_names);
        pass("dialog_gk_request", &WSClient::dialog_gk_request);
        pass("public_key", &WSClient::user_public_key);
        pass("keys.public_key.fetch", &WSClient::user_public_keys);
        pass("gk_sent", &WSClient::gk_sent);
        pass("invite_user_exists", &WSClient::invite_user_exists);
        pass("invite_sended", &WSClient::invite_sended);
        pass("chat_update", &WSClient::chat_update);
        pass("chat_msg", &WSClient::chat_message);
        pass("history_chat_recv", &WSClient::history_chat_recv);
        pass("chat_removed", &WSClient::chat_removed);
        pass("chat_history_cleared", &WSClient::chat_history_cleared);
        pass("chat_file_uploading", &WSClient::chat_file_upload_started);
        pass("chat_file_sent", &WSClient::chat_file_sent);
        pass("remove_chat_msg_by_id", &WSClient::remove_chat_msg_by_id);
        pass("chat_gk_request", &WSClient::chat_gk_request);
        pass("chat_gk_sent", &WSClient::chat_gk_sent);
        pass("chat_call_invite", &WSClient::chat_call_invite);
        pass("listFiles", &WSClient::init_files_list);
        // Both spellings lead to one signal. A command without an entry here would go out through
        // response() instead and its usual receivers would not hear of it.
        pass("deteleFile", &WSClient::deleteFileResult);
        pass("deleteFile", &WSClient::deleteFileResult);
        passValue("change_block_password", &WSClient::change_block_password);
        passValue("changeBlockPassword", &WSClient::change_block_password);
        passValue("get_session_list", &WSClient::onSessionList);
        passValue("terminate_session", &WSClient::onTerminateSession);
        passValue("getNewUserSearchCode", &WSClient::onUserSearchCode);
        passValue("create_admin_invite", &WSClient::onSendInvite);
        pass("chatCall.Notification.Ringing", &WSClient::chatCallRinging);
        pass("chatCall.Notification.UserAnswered", &WSClient::chatCallUserAnswered);
        pass("chatCall.Notification.Payload", &WSClient::chatCallPayload);
        pass("chatCall.GetState", &WSClient::chatCallState);
        pass("chatCall.GetP2PStates", &WSClient::chatCallP2pStates);
        pass("chatCall.Notification.Finished", &WSClient::chat_call_finished);
        pass("chatCall.Notification.UserHangUp", &WSClient::chatCallUserHangedUp);
        pass("file_storage.file.search", &WSClient::chat_files_found);
        return t;
    }();
    return table;
}

void WSClient::queueFrame(const QString &message)
{
    // A socket released while its frames were being read says nothing more.
    if (sender() != socket)
        return;
    // Handed on once the socket's processing has returned: a handler may end the connection,
    // and a socket is never freed under its own stack.
    queuedFrames.enqueue(message);
    postHandOn();
}

void WSClient::postHandOn()
{
    // One posted call serves the whole queue: three messages that arrive together post a single
    // call, which finds all three.
    if (handOnPosted)
        return;
    handOnPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this, of = connection] {
            // A connection that ended dropped its frames and this call with them.
            if (of == connection)
                handOnFrames();
        },
        Qt::QueuedConnection);
}

void WSClient::handOnFrames()
{
    // Cleared before a frame is handled, so that frames arriving during a handler, for example in
    // a nested event loop, can post a call of their own instead of waiting for this one to return.
    handOnPosted = false;
    const quint64 of = connection;
    QElapsedTimer slice;
    slice.start();
    // One call of the event loop's takes every call posted before it: frames handed on in one
    // call each would hold the loop for the whole burst.
    while (!queuedFrames.isEmpty() && of == connection) {
        onTextMessageReceived(queuedFrames.dequeue());
        // Tested after the frame, so each call gets at least one frame done even if that frame
        // alone takes longer than the slice. What is left goes into a new posted call, and the
        // event loop gets a turn in between.
        if (slice.elapsed() >= FrameSliceMs)
            break;
    }
    // A handler ended the connection, or even started another one. The queue and the flags were
    // reset then and may already serve the new connection, so they are left alone.
    if (of != connection)
        return;
    if (!queuedFrames.isEmpty()) {
        postHandOn();
    } else if (endAfterFrames) {
        // The disconnect that onDisconnected() held back takes effect now that the last frame has
        // been handled.
        endAfterFrames = false;
        disconnected();
    }
}

void WSClient::dropQueuedFrames()
{
    queuedFrames.clear();
    // Cleared although a call may still be posted. That call holds the old connection number and
    // will do nothing, while the next connection must be able to post its own. This is why callers
    // raise connection before they come here.
    handOnPosted = false;
    endAfterFrames = false;
}

void WSClient::onTextMessageReceived(const QString &message)
{
    qCInfo(lcWsClient) << "void WSClient::onTextMessageReceived(const QString&)";

    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    if (document.isNull()) {
        const FrameDelivery delivery(QStringLiteral("(not JSON)"));
        stop();
        emit criticalError(tr("Ошибка протокола"));
        return;
    }
    // Valid JSON that is not an object, such as [1], is not null but gives an empty object here.
    // It therefore ends in the missing command branch below.
    QJsonObject json = document.object();
    const auto commandValue = json.constFind(QLatin1String("command"));
    if (commandValue == json.constEnd()) {
        const FrameDelivery delivery(QStringLiteral("(no command)"));
        stop();
        emit criticalError(tr("Ошибка протокола, нет команды"));
        return;
    }
    // A command that is not a string turns into empty text, which has no route.
    const QString command = commandValue->toString();
    const FrameDelivery delivery(command);

    // Has to come before the contact list test below, which would otherwise drop this message
    // during a log-in and leave the user without the reason.
    if (command == QLatin1String("unsupported_protocol_version")) {
        stop();
        emit criticalError(tr("Неподдерживаемая версия протокола"));
        return;
    }
    // Frames dropped here are gone: they are neither queued nor asked for again. For that reason
    // isOnline() is false and contact requests are paused while the flag is set, and forgetting to
    // clear it would leave the client deaf to nearly everything.
    if (waitingForContactList && command != QLatin1String("contact_list"))
        return;

    const auto route = routes().constFind(command);
    if (route == routes().constEnd()) {
        // Commands without a route are not an error; they go to whoever listens to response().
        emit response(json);
        return;
    }
    if (route->pass)
        emit(this->*route->pass)(&json);
    else if (route->passValue)
        emit(this->*route->passValue)(json);
    else
        (this->*route->handle)(json);
}

bool WSClient::decryptAndStorePrivateKey(const QByteArray &text)
{
    QByteArray pem;
    // On failure the private key already held in params stays as it was.
    if (!crypt->decryptPrivateKey(text, &pem))
        return false;
    params->setPrivateKey(pem);
    return true;
}

// The step of a log-in where both ways meet: onLogin() comes here with the key the server had
// stored, onSaveUserKeys() with the one just generated and saved. Success asks for the contact
// list, the next link of the chain.
void WSClient::privateKeyReady(const QByteArray &text)
{
    if (decryptAndStorePrivateKey(text)) {
        getContactList();
        return;
    }
    // Logged in without a private key nothing can be read, and the next log-in on this
    // connection would take the repeated-log-in path and never fetch the key again.
    params->setLoggedIn(false);
    endLoginWait();
    emit authError(tr("Ошибка расшифровки приватного ключа."));
}

void WSClient::onChangeSession(QJsonObject &)
{
    // The next start presents a new session.
    settings->clearSession();
    nextSessionOtc.clear();
    stop();
    emit criticalError(tr("Ваша сессия скомпроментирована. Пожалуйста, переподключитесь."));
}

void WSClient::onAuthFailed(QJsonObject &)
{
    endLoginWait();
    // sendLogin() stored this key before the server had judged the password. It belongs to a
    // password that was refused, so it must not stay.
    params->clearPrivateKeyKey();
    emit authError(tr("Неправильный логин или пароль"));
}

void WSClient::onNotAuthorized(QJsonObject &)
{
    endLoginWait();
    params->clearPrivateKeyKey();
    QTimer::singleShot(300, this, [this] { emit checkPasswordError(); });
}

void WSClient::onAuth(QJsonObject &json)
{
    // From here on isConnected() is true; an open socket alone is not enough for it.
    greeted = true;
    // The server greets the session we are leaving; the log-out reply follows.
    if (logoutPending)
        return;
    params->setMyUserId(jsonToInt(json.value(QLatin1String("uup_id"))));
    // Asked on every greeting, before anyone logs in, so that the parameters and ICE servers
    // belong to the server now connected. The answer is handled in onServerInfo().
    sendServerMessage("getServerInfo", {});
    emit auth(jsonToString(json.value(QLatin1String("code"))));
}

// Shared by stop() and onLogout(). If waitingForContactList stayed set, onTextMessageReceived()
// would drop the reply to the next log-in, which could then never get as far as asking for a list.
void WSClient::forgetAccount()
{
    waitingForContactList = false;
    contactListRefreshes = 0;
    crypt->dropPendingRequests();
    contactRequests->clear();
}

// Ends the account's stay but not the connection: the socket and its timers go on, and another
// account can log in on it.
void WSClient::onLogout(QJsonObject &json)
{
    logoutPending = false;
    params->clearMyUserId();
    params->setLoggedIn(false);
    // Whatever was asked for the account that left is not asked for whoever logs in next on
    // this connection, nor are its replies awaited.
    forgetAccount();
    // A password change still under way belonged to the account that left. Kept, its key would be
    // adopted by onAccountProps() at the next "saved", which may concern another account.
    pendingPrivateKeyKey.clear();
    endLoginWait();
    emit logout(&json);
}

void WSClient::onLogin(QJsonObject &json)
{
    const QString status = jsonToString(json.value(QLatin1String("status")));
    if (status == QLatin1String("error")) {
        emit criticalError(jsonToString(json.value(QLatin1String("error"))));
        return;
    }
    if (status != QLatin1String("ok")) {
        emit criticalError(tr("Неожиданное значение статуса: ") + status);
        return;
    }

    params->setMyUserId(jsonToInt(json.value(QLatin1String("id"))));
    const QJsonValue admin = json.value(QLatin1String("admin"));
    // A missing or null "admin" means false without jsonToBool() being asked.
    emit login(!admin.isUndefined() && !admin.isNull() && jsonToBool(admin));
    // A repeated log-in on this connection, such as the PIN unlock: the key and the list stay.
    if (params->isLoggedIn()) {
        // Neither the list nor the counters are requested on this path, so no later reply would
        // end the wait.
        endLoginWait();
        emit loginSuccess();
        return;
    }
    // Set before it is known whether the private key can be decrypted. privateKeyReady() takes it
    // back when that fails.
    params->setLoggedIn(true);

    // An empty key means a first log-in. The chain then makes a detour: the generated pair is sent
    // by saveUserKeys(), and the server's confirmation continues the log-in in onSaveUserKeys().
    const QByteArray privateKey = jsonToString(json.value(QLatin1String("priv_key"))).toLocal8Bit();
    if (!privateKey.isEmpty())
        privateKeyReady(privateKey);
    else
        crypt->generateUserKeys(); // the account has no key pair yet
}

void WSClient::onSaveUserKeys(QJsonObject &json)
{
    privateKeyReady(jsonToString(json.value(QLatin1String("private_key_aes_hash1"))).toLocal8Bit());
}

void WSClient::onContactList(QJsonObject &json)
{
    // A refresh only replaces the records and does not run the rest of the log-in. If a log-in
    // asks for its list while one refresh is outstanding, two lists come: the first ends the
    // log-in's wait, the second finds the flag cleared and is counted as the refresh. A list
    // nobody counted takes the path below.
    if (!waitingForContactList && contactListRefreshes > 0) {
        --contactListRefreshes;
        // Whatever list comes, none is awaited any more: nothing holds the requests back.
        contactRequests->resume();
        ContactList::instance()->loadContactList(json);
        emit contactListRefreshed();
        return;
    }
    waitingForContactList = false;
    contactRequests->resume();
    ContactList::instance()->loadContactList(json);
    // Asked only after the list is loaded, because onUnreaded() writes the counters into the items
    // of that list.
    getUnreaded();
}

void WSClient::onUnreaded(QJsonObject &json)
{
    const QJsonObject info = json.value(QLatin1String("info")).toObject();
    const int ownId = params->myUserId();
    ContactList *list = ContactList::instance();
    // Wider than the single counters, so that adding many of them cannot overflow. boundedUnread()
    // cuts the sum down before it is emitted.
    qint64 total = 0;
    QSet<const ZDBaseChat *> counted;
    // Sets the counters of one kind, 0 for users and 1 for chats, and remembers which items it
    // reached. The loops further down use that set to reset the others to zero.
    auto count = [&](const QJsonObject &counters, int kind, bool skipOwnId) {
        for (auto it = counters.constBegin(); it != counters.constEnd(); ++it) {
            bool ok = false;
            int id = it.key().toInt(&ok);
            if (!ok)
                id = 0;
            // Chat ids and user ids are separate ranges: a chat may carry the own user id.
            if (skipOwnId && id == ownId)
                continue;
            // A counter for a conversation that is not in the list is left out of the total too.
            // With {"5":2,"9":3} and only user 5 in the list, the total is 2.
            ZDBaseChat *item = list->findItem(id, kind);
            if (!item)
                continue;
            item->setUnreadCount(jsonToInt(it.value()));
            counted.insert(item);
            // As the item holds it: within its bounds, and so is the total.
            total += item->unreadCount();
        }
    };
    {
        // The braces end the batch before the signals at the bottom go out, so their receivers do
        // not run inside it.
        const ContactList::Batch together(list);
        count(info.value(QLatin1String("user")).toObject(), 0, true);
        count(info.value(QLatin1String("chat")).toObject(), 1, false);
        // The counters are the account's whole count: a conversation they leave out has none,
        // also when its item kept an older count through a list read again after a reconnect.
        for (ZD_User *user : list->users())
            if (!counted.contains(user))
                user->setUnreadCount(0);
        for (ZD_Chat *chat : list->chats())
            if (!counted.contains(chat))
                chat->setUnreadCount(0);
    }
    // The log-in's last reply: the application page comes.
    endLoginWait();
    emit setUnreadCount(ZDBaseChat::boundedUnread(total));
    emit contactListReceived();
}

void WSClient::onUnreadUpdated(QJsonObject &json)
{
    const QString type = json.value(QLatin1String("type")).toString();
    const int id = jsonNumberToInt(json.value(QLatin1String("id")));
    ContactList *list = ContactList::instance();
    // Stays null for a type other than "user" or "chat" and for an id that is not in the list;
    // such an update is ignored.
    ZDBaseChat *item = nullptr;
    if (type == QLatin1String("user"))
        item = list->findUser(id);
    else if (type == QLatin1String("chat"))
        item = list->findChat(id);
    if (!item)
        return;
    item->setUnreadCount(jsonNumberToInt(json.value(QLatin1String("count"))));
    list->countSumUnread();
}

void WSClient::onSearch(QJsonObject &json)
{
    SearchList list(ContactList::instance());
    list.fromJson(json);
    emit searchResult(list);
    // A receiver takes over the found items; with none they would never be freed.
    if (!isSignalConnected(QMetaMethod::fromSignal(&WSClient::searchResult)))
        list.clear();
}

void WSClient::onAccountProps(QJsonObject &json)
{
    // The private key is now stored under the new password.
    if (statusIs(json, "saved") && !pendingPrivateKeyKey.isEmpty())
        params->setPrivateKeyKey(pendingPrivateKeyKey);
    emit accountSettingsChangeResult(&json);
}

void WSClient::onServerInfo(QJsonObject &json)
{
    const QJsonObject config = json.value(QLatin1String("config")).toObject();
    params->fromJson(config);
    // The signal goes out either way: as {"iceServers": ...} when the configuration has the key,
    // else as an empty object. Receivers must cope with both.
    QJsonObject iceServers;
    const auto servers = config.constFind(QLatin1String("iceServers"));
    if (servers != config.constEnd())
        iceServers.insert(QStringLiteral("iceServers"), *servers);
    emit setIceServers(iceServers);
    if (settings->isUpdate())
        emit startUpdater();
}

// Does nothing with the reply, but its entry in routes() keeps the command from being passed to
// response() as an unknown one.
void WSClient::onListInvites(QJsonObject &) {}

void WSClient::onCheckRegistrationCode(QJsonObject &json)
{
    if (statusIs(json, "ok"))
        emit registrationCodeAccepted(json.value(QLatin1String("code")).toString());
    else
        emit registrationCodeRejected();
}

void WSClient::onRegistUser(QJsonObject &json)
{
    // A missing "errors", or one that is not an object, reads as empty and so counts as success.
    // Otherwise only the key names are handed on: {"errors":{"login":"..."}} gives a list with the
    // one entry "login".
    const QJsonObject errors = json.value(QLatin1String("errors")).toObject();
    if (errors.isEmpty())
        emit registrationSuccess();
    else
        emit registrationFailed(errors.keys());
}

void WSClient::onPasswordResetRequested(QJsonObject &json)
{
    emit passwordResetRequestResult(statusIs(json, "success"));
}

void WSClient::onPasswordReseted(QJsonObject &json)
{
    emit passwordResetResult(statusIs(json, "success"));
}

void WSClient::onContactUpdate(QJsonObject &json)
{
    emit getContactResult(&json);
    // The answer to "getContact", or a contact's own update, which answers nothing.
    const QJsonValue contact = json.value(QLatin1String("contact"));
    // With a contact in the reply its id tells which request was answered. Without one nothing
    // does, so the reply is put down to the request that has waited longest; otherwise that
    // request would go on holding its place.
    if (contact.isObject())
        contactRequests->answered(jsonToInt(contact.toObject().value(QLatin1String("id"))));
    else
        contactRequests->answeredOldest();
}

// ---------------------------------------------------------------------------------------------
// Envelope

bool WSClient::sendServerMessage(const QString &command, const QJsonObject &json)
{
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    if (carriesCredentials(json))
        qCInfo(lcWsClient) << "void WSClient::sendServerMessage(const QString&, const QJsonObject&)"
                           << command;
    else
        qCInfo(lcWsClient) << "void WSClient::sendServerMessage(const QString&, const QJsonObject&)"
                           << command
                           << QJsonDocument(hideSecrets(json).toObject()).toJson(QJsonDocument::Compact);

    // Outgoing frames differ from incoming ones: the command stands in front instead of inside the
    // JSON. Marking messages 4 and 5 of user 7 as read gives
    // sendReaded={"msg_ids":[4,5],"user_id":7}, with the keys in QJsonObject's sorted order.
    const QString frame = command + QLatin1Char('=') + QString::fromUtf8(text);
    // The tap gets the frame in full, before it is known whether a socket will take it, and
    // without the masking that the log gets.
    if (frameTap)
        frameTap(frame);
    // Each request of a log-in waits for its reply, also one that cannot go: its wait ends.
    if (command == QLatin1String("login") ||
        (loginTimer.isActive() && !refreshing &&
         (command == QLatin1String("saveUserKeys") || command == QLatin1String("getContactList") ||
          command == QLatin1String("getUnread"))))
        loginTimer.start(loginTimeout);
    // Has to come before the flag is set below: without a socket no list would arrive to clear
    // waitingForContactList again.
    if (!socket)
        return false;
    if (command == QLatin1String("getContactList") && !refreshing) {
        waitingForContactList = true;
        // Nothing but the list is read until it comes: what was asked for is asked again.
        contactRequests->pause();
    }
    // A socket still connecting, or one that has lost its connection, writes nothing.
    return socket->sendTextMessage(frame) > 0;
}

void WSClient::send(const QString &command, const QJsonObject &json)
{
    sendServerMessage(command, json);
}

// ---------------------------------------------------------------------------------------------
// Account

void WSClient::sendLogin(const QString &login, const QString &password)
{
    // Kept before sending, so that the private key in the reply can be decrypted.
    params->setPrivateKeyKey(keyOfPrivateKey(password));
    // Sending "login" starts loginTimer, and each later request of the chain starts it afresh. The
    // timeout therefore limits the wait for one reply, not the length of the whole log-in.
    // onUnreaded() ends the last wait.
    sendServerMessage("login", {{"login", login}, {"pass", credential(password)}});
}

void WSClient::sendRelogin(const QString &password)
{
    params->setPrivateKeyKey(keyOfPrivateKey(password));
    // On a connection that is already logged in, the reply takes the short way in onLogin(), and
    // neither the keys nor the list are fetched again.
    sendServerMessage("login", {{"pass", credential(password)}});
}

void WSClient::sendFakeRelogin()
{
    // Carries neither a name nor a password and leaves the key stored by the last real log-in
    // alone. As the command is "login", the log-in timer is started all the same.
    sendServerMessage("login", {});
}

void WSClient::proceedLogout()
{
    // Only a log-out that went out is answered: one written nowhere would take the greeting of
    // the next connection for the old session's and hold back its log-in for good.
    logoutPending = sendServerMessage("logout", {{"id", QString::number(params->myUserId())}});
}

void WSClient::passwordResetRequest(const QString &email)
{
    sendServerMessage("passwordResetRequest", {{"email", email}});
}

void WSClient::passwordReset(const QString &code, const QString &password)
{
    sendServerMessage("passwordReset", {{"code", code}, {"password", credential(password)}});
}

void WSClient::checkRegistrationCode(const QString &code)
{
    sendServerMessage("checkRegistrationCode", {{"code", code}});
}

void WSClient::doRegistration(const QString &userName, const QString &login,
                              const QString &password, const QString &code)
{
    sendServerMessage(
        "registerUser",
        {{"name", userName}, {"login", login}, {"pass", credential(password)}, {"code", code}});
}

void WSClient::saveAccountSettings(const QString &name, const QString &oldPassword,
                                   const QString &newPassword)
{
    if (oldPassword.isEmpty() || newPassword.isEmpty()) {
        // A change of the name alone must not make onAccountProps() adopt a key left over from an
        // earlier password change when the "saved" for this request arrives.
        pendingPrivateKeyKey.clear();
        sendServerMessage("saveAccountProps", {{"name", name}});
        return;
    }

    // The private key is encrypted with a key derived from the password, so a new password needs
    // the private key encrypted anew. This happens here from the decrypted copy in params, and the
    // result travels in the same request as the new password hash, so that the two change
    // together.
    const QByteArray newKey = keyOfPrivateKey(newPassword);
    const QByteArray privateKey = params->privateKey();
    const QByteArray stored =
        privateKey.isEmpty() ? QByteArray() : ZD_Crypt::encrypt(privateKey, newKey, AES256, PKCS7);
    // Without the private key the server would store an empty one under the new password, and
    // the account's key pair would be lost at the next log-in.
    if (stored.isEmpty()) {
        qCWarning(lcWsClient) << "password change refused: no private key to re-encrypt";
        return;
    }
    // Only kept aside for now: onAccountProps() puts it into use when the server answers "saved".
    // If the change is refused, params still holds the key that fits the old password.
    pendingPrivateKeyKey = newKey;
    sendServerMessage("saveAccountProps", {{"name", name},
                                           {"hash2", credential(newPassword)},
                                           {"oldpass", credential(oldPassword)},
                                           {"priv_enc", base64Text(stored)}});
}

void WSClient::changeBlockPassword(const QString &currentPass, const QString &blockPass)
{
    // Here "hash2" is the current password, whereas saveAccountSettings() sends the new one under
    // the same key.
    sendServerMessage("changeBlockPassword",
                      {{"hash2", credential(currentPass)}, {"blockPass", credential(blockPass)}});
}

void WSClient::savePublicInfo(const QJsonObject &info)
{
    sendServerMessage("savePublicInfo", {{"info", info}});
}

void WSClient::savePrivateInfo(const ZD_User *user, const QJsonObject &info)
{
    // Only the user's id goes out, and the pointer must not be null. The same holds for
    // getGroupInfo() and saveGroupInfo().
    sendServerMessage("savePrivateInfo", {{"user_id", user->id()}, {"info", info}});
}

void WSClient::getSessionList()
{
    sendServerMessage("get_session_list", {});
}

void WSClient::terminateSession(const QJsonArray &sessions)
{
    sendServerMessage("terminate_session", {{"session_list", sessions}});
}

void WSClient::requestUserSearchCode()
{
    sendServerMessage("getNewUserSearchCode", {});
}

void WSClient::trySendInvite(const QString &email, int langCode)
{
    // Code 1 is Russian, the same number that interfaceIsRussian() tests for; every other code
    // asks for an English invitation.
    sendServerMessage("create_admin_invite",
                      {{"email", email},
                       {"language", langCode == 1 ? QStringLiteral("RU") : QStringLiteral("EN")}});
}

void WSClient::requestInvite(const QString &email)
{
    sendServerMessage("requestInvite", {{"email", email}});
}

void WSClient::changeStatus(const QString &status)
{
    sendServerMessage("changeStatus", {{"status", status}});
}

// ---------------------------------------------------------------------------------------------
// Keys

void WSClient::getPublicKey(int userId, int actionId)
{
    // The action id comes from ZD_Crypt and is sent along unchanged with each of the four key
    // requests. The client keeps no record of it, so nothing here ties a reply to its request.
    sendServerMessage("getPublicKey", {{"user_id", userId}, {"action_id", actionId}});
}

void WSClient::getPublicKeys(const QVector<int> &userIds, int actionId)
{
    sendServerMessage("keys.public_key.fetch",
                      {{"user_ids", numbers(userIds)}, {"action_id", actionId}});
}

void WSClient::getGroupKey(int userId, int actionId)
{
    sendServerMessage("getGroupKey", {{"user_id", userId}, {"action_id", actionId}});
}

void WSClient::getChatKey(int chatId, int actionId)
{
    sendServerMessage("getChatKey", {{"chat_id", chatId}, {"action_id", actionId}});
}

void WSClient::saveUserKeys(const QByteArray &publicKey, const QByteArray &privateKeyAESHash1)
{
    // The public key is already text, while the encrypted private key is binary and has to go as
    // Base64, the same form that saveAccountSettings() uses for "priv_enc".
    sendServerMessage("saveUserKeys", {{"public_key", byteText(publicKey)},
                                       {"private_key_aes_hash1", base64Text(privateKeyAESHash1)}});
}

void WSClient::newGroupKey(int userId, const QByteArray &myGroupKey, const QByteArray &userGroupKey)
{
    // byteText() ends at the first zero byte, so both keys have to arrive here in a text form; raw
    // bytes could be cut short.
    sendServerMessage("saveGroupKey", {{"user_id", userId},
                                       {"my_group_key", byteText(myGroupKey)},
                                       {"user_group_key", byteText(userGroupKey)}});
}

void WSClient::requestDialogGK(int userID)
{
    sendServerMessage("requestDialogGKs", {{"user_id", userID}});
}

void WSClient::sendDialogGKToUser(int userID, const QHash<int, CLDeclarations::GKData> &userGK)
{
    sendServerMessage("sendGKtoUser",
                      {{"to", userID}, {"u_keys", keyVersions(userGK, dialogKeyDate)}});
}

void WSClient::requestChatGK(int chatID)
{
    sendServerMessage("requestChatGKs", {{"chat_id", chatID}});
}

void WSClient::sendChatGKToUser(int chatID, int userID,
                                const QHash<int, CLDeclarations::GKData> &groupKeys)
{
    // Laid out like the keys in sendDialogGKToUser() except for the dates, which are seconds since
    // the epoch here. The two formatters have the same signature, so the compiler would not notice
    // if they were swapped.
    sendServerMessage(
        "chatSendGK",
        {{"chat_id", chatID}, {"to", userID}, {"u_keys", keyVersions(groupKeys, chatKeyDate)}});
}

// ---------------------------------------------------------------------------------------------
// Contact list, groups, search and subscriptions

void WSClient::getContactList()
{
    // With an open connection this starts the log-in's wait inside sendServerMessage(): until the
    // list comes, nearly all other frames are dropped. Code that merely wants fresh records has to
    // call refreshContactList().
    sendServerMessage("getContactList", {{"id", params->myUserId()}});
}

void WSClient::refreshContactList()
{
    // A log-in's list is on its way: it brings the records as well.
    if (waitingForContactList)
        return;
    // Without a connection no answer will come.
    if (socket)
        ++contactListRefreshes;
    // The list held stays in use meanwhile: nothing that arrives is dropped, the answers to the
    // contacts asked for neither, so they go on going out.
    const QScopedValueRollback<bool> asking(refreshing, true);
    // The frame is the same as in getContactList(). Only the refreshing flag, set for the length
    // of this call, keeps sendServerMessage() from starting the wait and from prolonging the
    // log-in timer.
    sendServerMessage("getContactList", {{"id", params->myUserId()}});
}

void WSClient::getUnreaded()
{
    sendServerMessage("getUnread", {});
}

void WSClient::getContactFromServer(int contactID)
{
    contactRequests->ask(contactID);
}

void WSClient::addContact(int contactId, bool openAfter)
{
    sendServerMessage(
        "contactAdd",
        {{"contact_id", contactId}, {"type", QStringLiteral("user")}, {"open_after", openAfter}});
}

void WSClient::contactDelete(int userID)
{
    sendServerMessage("contactDelete", {{"contact_id", userID}});
}

void WSClient::createGroup(const QString &name)
{
    sendServerMessage("createGroup", {{"name", name}});
}

void WSClient::updateGroup(int groupId, const QString &name)
{
    // The spelling of the keys is part of the protocol and is not uniform: the group commands take
    // "groupId" and "userId", while saveServerGroupInfo takes "group_id" and "user_id".
    sendServerMessage("updateGroup", {{"groupId", groupId}, {"name", name}});
}

void WSClient::deleteGroup(int groupId)
{
    sendServerMessage("deleteGroup", {{"groupId", groupId}});
}

void WSClient::moveUserToGroup(int userId, int groupId)
{
    sendServerMessage("moveUserToGroup", {{"userId", userId}, {"groupId", groupId}});
}

void WSClient::search(const QString &pattern)
{
    // The pattern is masked in the log, since "text" is one of the hidden keys.
    sendServerMessage("search", {{"text", pattern}});
}

void WSClient::userSubscribeRequest(int userId)
{
    sendServerMessage("subscribeRequest", {{"to", userId}});
}

void WSClient::userSubscribeAccept(int userId)
{
    sendServerMessage("subscribeAccept", {{"to", userId}});
}

void WSClient::userSubscribeCancel(int userId)
{
    sendServerMessage("subscribeCancel", {{"to", userId}});
}

void WSClient::getGroupInfo(const ZD_User *user, int taskNo)
{
    sendServerMessage("getServerGroupInfo", {{"user_id", user->id()}, {"task_id", taskNo}});
}

void WSClient::saveGroupInfo(int group_id, const ZD_User *u, const QJsonObject &info)
{
    sendServerMessage("saveServerGroupInfo",
                      {{"group_id", group_id}, {"user_id", u->id()}, {"info", info}});
}

void WSClient::getServerGroupNames()
{
    sendServerMessage("getServerGroupNames", {});
}

// ---------------------------------------------------------------------------------------------
// One-to-one messages, history and files

void WSClient::loadHistory(int userID, const QString &oldestLoadedMessageID)
{
    // With an empty id the request is {"count":10,"user_id":7}, as for a conversation with nothing
    // loaded yet. Otherwise "msg_id" names the oldest message held.
    sendServerMessage("historyLoad", withOptional({{"user_id", userID}, {"count", HistoryPage}},
                                                  "msg_id", oldestLoadedMessageID));
}

void WSClient::sendMessage(int userID, const QString &message, int keyVersion)
{
    // Nothing is encrypted here. The message must already be encrypted under keyVersion, since
    // encrypted() merely marks the item and adds the version. This goes for all send methods that
    // take a keyVersion.
    sendServerMessage("sendMsg", encrypted({{"to", userID},
                                            {"msg", message},
                                            {"type", QStringLiteral("test")},
                                            {"test", QStringLiteral("test")}},
                                           keyVersion));
}

void WSClient::sendSDMessage(int userID, const QString &message, int messageTTL, int keyVersion)
{
    sendServerMessage(
        "sendSDMsg",
        encrypted({{"to", userID}, {"msg", message}, {"sdt", messageTTL}}, keyVersion));
}

void WSClient::showSDMessage(int userID, int messageID)
{
    sendServerMessage("showSDMsg", {{"to", userID}, {"msg_id", messageID}});
}

void WSClient::removeDialogMessageById(int userID, int messageID)
{
    sendServerMessage("removeDialogMsgById", {{"to", userID}, {"msg_id", messageID}});
}

void WSClient::sendReaded(int userId, const QList<int> &messages)
{
    qCInfo(lcWsClient) << "void WSClient::sendReaded(int, const QList<int>&)" << userId << messages;
    sendServerMessage("sendReaded", {{"user_id", userId}, {"msg_ids", numbers(messages)}});
}

void WSClient::deleteHistory(int userID)
{
    sendServerMessage("deleteHistory", {{"user_id", userID}});
}

void WSClient::sendDialogFile(int userID, const QJsonObject &obj, int keyVersion)
{
    sendServerMessage("dialogFileSend", encrypted({{"to", userID}, {"info", obj}}, keyVersion));
}

void WSClient::dialogFileUploadStart(int userID, const QString &fileName,
                                     const QByteArray &sendFileID)
{
    // The file name goes as "fn" here but as "file_name" in chatFileUploadStart().
    sendServerMessage("dialogFileUploadStart",
                      {{"to", userID}, {"fn", fileName}, {"filesend_id", byteText(sendFileID)}});
}

void WSClient::getFilesFromDialog(int userId, const QJsonObject &filter)
{
    // Dialogs and chats share this command; "contact_id" or "chat_id" tells the server which is
    // meant. Both kinds of answer come back through the one signal chat_files_found.
    sendServerMessage("file_storage.file.search",
                      withOptional({{"contact_id", userId}}, "filter", filter));
}

void WSClient::getFilesFromChat(int chatId, const QJsonObject &filter)
{
    sendServerMessage("file_storage.file.search",
                      withOptional({{"chat_id", chatId}}, "filter", filter));
}

void WSClient::getFilesList()
{
    sendServerMessage("listFiles", {});
}

void WSClient::deleteFileFromServer(int fileID)
{
    sendServerMessage("deleteFile", {{"file_id", fileID}});
}

// ---------------------------------------------------------------------------------------------
// Group chats

void WSClient::saveChat(int chatID, const QString &chatName, const QByteArray &chatIcon,
                        const QMap<ZDModelAbstract *, QByteArray> &userKeys)
{
    // Maps each member's id, as text, to the chat key meant for that member: {"12": {"key": ...}}.
    // The map's pointers are dereferenced, so none may be null, and two items with the same id
    // would leave only one entry.
    QJsonObject users;
    for (auto it = userKeys.cbegin(); it != userKeys.cend(); ++it)
        users.insert(QString::number(it.key()->id()), QJsonObject{{"key", byteText(it.value())}});
    QJsonObject json{{"chat_id", chatID}, {"chat_name", chatName}, {"users", users}};
    // Without an icon the whole "info" object is left out, not just the icon in it. The icon has
    // to be in text form already, as byteText() ends at a zero byte.
    if (!chatIcon.isEmpty())
        json.insert("info", QJsonObject{{"chat_icon", byteText(chatIcon)}});
    sendServerMessage("chatSave", json);
}

void WSClient::sendChatMessage(int chatID, const QString &message, int keyVersion)
{
    sendServerMessage("chatSendMsg",
                      encrypted({{"chat_id", chatID}, {"msg", message}}, keyVersion));
}

void WSClient::loadChatHistory(int chatID, const QString &oldestLoadedMessageID)
{
    // Pages in the same way as loadHistory(), with "chat_id" in place of "user_id".
    sendServerMessage("historyChatLoad", withOptional({{"chat_id", chatID}, {"count", HistoryPage}},
                                                      "msg_id", oldestLoadedMessageID));
}

void WSClient::removeChatMsgById(int chatID, int messageID)
{
    sendServerMessage("removeChatMsgById", {{"chat_id", chatID}, {"msg_id", messageID}});
}

void WSClient::removeChat(int chatID)
{
    sendServerMessage("removeChatById", {{"chat_id", chatID}});
}

void WSClient::clearChat(int chatID)
{
    sendServerMessage("clearChatHistory", {{"chat_id", chatID}});
}

void WSClient::sendReadedChat(int chatId, const QList<int> &messages)
{
    sendServerMessage("sendReadedChat", {{"chat_id", chatId}, {"msg_ids", numbers(messages)}});
}

void WSClient::chatFileUploadStart(int chatID, const QString &fileName,
                                   const QByteArray &sendFileID)
{
    sendServerMessage(
        "chatFileUploadStart",
        {{"chat_id", chatID}, {"file_name", fileName}, {"filesend_id", byteText(sendFileID)}});
}

void WSClient::sendChatFile(int chatID, const QJsonObject &obj, int keyVersion)
{
    sendServerMessage("chatFileSend", encrypted({{"chat_id", chatID}, {"info", obj}}, keyVersion));
}

// ---------------------------------------------------------------------------------------------
// Calls

void WSClient::requestCall(int userID, const QString &streamerSession)
{
    sendServerMessage("callInvite",
                      withOptional({{"to", userID}}, "stream_session", streamerSession));
}

void WSClient::callAccept(const QString &inviteId, const QString &streamerSession)
{
    // The invitation's id goes as "request" here and in the other call commands that name an
    // invitation, except callSdp, which expects it as "invite_id".
    sendServerMessage("callAccept",
                      withOptional({{"request", inviteId}}, "stream_session", streamerSession));
}

void WSClient::callReject(const QString &inviteId)
{
    sendServerMessage("callReject", {{"request", inviteId}});
}

void WSClient::callSdpV2(const QString &inviteId, const QString &data, const QString &type,
                         const QString &key)
{
    // With type "call_key" the object gains "call_key": key, and with "pub_key" likewise. For
    // every other type the key argument is ignored.
    QJsonObject json{{"invite_id", inviteId}, {"data", data}, {"type", type}};
    // Only the key exchange steps carry a key, named after the step.
    if (type == QLatin1String("pub_key") || type == QLatin1String("call_key"))
        json.insert(type, key);
    sendServerMessage("callSdp", json);
}

void WSClient::callSdp(const QString &inviteId, const QString &data)
{
    // The same command as in callSdpV2(), but without a "type".
    sendServerMessage("callSdp", {{"invite_id", inviteId}, {"data", data}});
}

void WSClient::callRecall(const QString &inviteId)
{
    sendServerMessage("callRecall", {{"request", inviteId}});
}

void WSClient::callInitMediaStreamer(const QString &inviteId)
{
    sendServerMessage("callInitMediaStreamer", {{"request", inviteId}});
}

void WSClient::callGetInvites()
{
    sendServerMessage("callGetInvites", {});
}

void WSClient::initChatCallInvite(int chatID)
{
    qCInfo(lcWsClient) << "void WSClient::initChatCallInvite(int)";
    // The course of the call is then reported by the server through the chatCall.* entries in
    // routes(), from ringing to the end of the call.
    sendServerMessage("chatCall.Ring", {{"chat_id", chatID}, {"media_streamer_id", QString("")}});
}
