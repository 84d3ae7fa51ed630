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
#include "core/web/Logging.h"
#include "core/web/TrustedRoots.h"
#include "platform/OsVersion.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSysInfo>
#include <QUrl>
#include <QWebSocket>

namespace {

const QString SchemePrefix = QStringLiteral("wss://");
const char AppVersion[] = "3.8.7";

// Keys whose values are credentials or key material: frames holding one are logged without JSON.
bool carriesCredentials(const QJsonObject &json)
{
    static const char *const keys[] = {
        "pass",    "oldpass", "hash2", "password", "blockPass", "code", "private_key_aes_hash1",
        "priv_enc"};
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

QString credential(const QString &password)
{
    return ZD_Crypt::toHex(ZD_Crypt::passwordHash(password.toLocal8Bit()));
}

QJsonArray numbers(const QList<int> &values)
{
    QJsonArray array;
    for (int value : values)
        array.append(value);
    return array;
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
    connect(&pingTimer, &QTimer::timeout, this, &WSClient::onPingTimerTimeout);
    connect(&killTimer, &QTimer::timeout, this, &WSClient::onKillConnectionTimerTimeout);
    connectTimer.setSingleShot(true);
    connect(&connectTimer, &QTimer::timeout, this, &WSClient::onConnectTimeout);
    // Made once here rather than per socket, where every start would add another connection.
    connect(this, &WSClient::sgAnyDataReceived, this, &WSClient::restartKillConnectionTimer);

    connect(crypt, &ZD_Crypt::sgSaveUserKeys, this, &WSClient::saveUserKeys);
    connect(crypt, &ZD_Crypt::sgGetChatKey, this, &WSClient::getChatKey);
    connect(crypt, &ZD_Crypt::sgGetGroupKey, this, &WSClient::getGroupKey);
    connect(crypt, &ZD_Crypt::sgGetPublicKey, this, &WSClient::getPublicKey);
    connect(crypt, &ZD_Crypt::sgGetPublicKeys, this, &WSClient::getPublicKeys);
    connect(this, &WSClient::group_key, crypt, &ZD_Crypt::gotGroupKey);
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

    QString sessionId = settings->sessionId();
    if (sessionId.isEmpty()) {
        sessionId = QString::fromLatin1(ZD_Crypt::randomData(64, false));
        settings->setSessionId(sessionId);
    }
    const QString sessionOtc = settings->sessionOtc();
    nextSessionOtc = QString::fromLatin1(ZD_Crypt::randomData(20, false));
    ++attempt;

    if (socket) {
        QWebSocket *old = socket;
        socket = nullptr;
        // Its disconnect belongs to the connection being replaced, not to the one we open now.
        old->disconnect(this);
        old->close(QWebSocketProtocol::CloseCodeNormal, QString());
        old->deleteLater();
    }
    socket = new QWebSocket(QString(), QWebSocketProtocol::Version13, this);
    socket->setMaxAllowedIncomingFrameSize(maxIncomingMessageSize);
    socket->setMaxAllowedIncomingMessageSize(maxIncomingMessageSize);

    QSslConfiguration tls = socket->sslConfiguration();
    tls.setCaCertificates(tls.caCertificates() + TrustedRoots::certificates());
    socket->setSslConfiguration(tls);

    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &WSClient::onError);
    connect(socket, &QWebSocket::sslErrors, this, &WSClient::onSslErrors);
    connect(socket, &QWebSocket::connected, this, &WSClient::onConnected);
    connect(socket, &QWebSocket::disconnected, this, &WSClient::onDisconnected);
    connect(socket, &QWebSocket::textFrameReceived, this, &WSClient::sgAnyDataReceived);
    connect(socket, &QWebSocket::textMessageReceived, this, &WSClient::sgAnyDataReceived);
    connect(socket, &QWebSocket::binaryFrameReceived, this, &WSClient::sgAnyDataReceived);
    connect(socket, &QWebSocket::binaryMessageReceived, this, &WSClient::sgAnyDataReceived);
    connect(socket, &QWebSocket::pong, this, &WSClient::restartKillConnectionTimer);
    // Last, so that the kill timer is restarted before a message is dispatched.
    connect(socket, &QWebSocket::textMessageReceived, this, &WSClient::onTextMessageReceived);

    socket->setProxy(QNetworkProxy::NoProxy);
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
    connectTimer.start(connectTimeout);
}

void WSClient::stop()
{
    qCInfo(lcWsClient) << "void WSClient::stop()";
    logoutPending = false;
    waitingForContactList = false;
    params->setLoggedIn(false);
    // Replies to key requests of this connection will not come.
    crypt->dropPendingRequests();
    pingTimer.stop();
    killTimer.stop();
    connectTimer.stop();
    if (socket) {
        stopping = true;
        // Forgotten before closing: a close may deliver `disconnected` at once, and the nested
        // stop() must not release the socket a second time.
        QWebSocket *old = socket;
        socket = nullptr;
        if (old->state() != QAbstractSocket::UnconnectedState)
            old->close(QWebSocketProtocol::CloseCodeNormal, QString());
        old->deleteLater();
    }
}

void WSClient::connectingSocketError(const QString &error)
{
    stop();
    emit connectionError(error);
}

void WSClient::onConnected()
{
    connectTimer.stop();
    stopping = false;
    const QString url = socket ? socket->requestUrl().toString() : QString();
    if (settings->lastConnectedServer() != url)
        settings->setLastConnectedServer(url);
    settings->setSessionOtc(nextSessionOtc);
    nextSessionOtc.clear();
    qCInfo(lcWsClient) << "connected to url:" << url;
    pingTimer.start(pingInterval);
    killTimer.start(killInterval);
    emit connected();
}

void WSClient::onDisconnected()
{
    qCInfo(lcWsClient) << "void WSClient::onDisconnected()";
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
            emit connectionError(tr("Не удалось подключиться к серверу. Проверьте адрес сервера "
                                    "и подключение к интернету и повторите попытку."));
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
    reportedAttempt = attempt;
    stop();
    emit connectionError(tr("Сервер не отвечает. Проверьте адрес сервера и подключение к "
                            "интернету и повторите попытку."));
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
    // None is accepted: the handshake fails and the disconnect is reported.
    for (const QSslError &error : errors)
        qCWarning(lcWsClient) << "TLS error:" << error.errorString();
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
        return tr("Ошибка соединения") + QLatin1Char(' ') + QString::number(int(error));
    }
}

// ---------------------------------------------------------------------------------------------
// Incoming commands

const QHash<QString, WSClient::Route> &WSClient::routes()
{
    static const QHash<QString, Route> table = [] {
        QHash<QString, Route> t;
        auto handle = [&t](const char *command, void (WSClient::*method)(QJsonObject &)) {
            Q_ASSERT(!t.contains(QLatin1String(command)));
            t[QLatin1String(command)].handle = method;
        };
        auto pass = [&t](const char *command, void (WSClient::*signal)(QJsonObject *)) {
            Q_ASSERT(!t.contains(QLatin1String(command)));
            t[QLatin1String(command)].pass = signal;
        };
        auto passValue = [&t](const char *command, void (WSClient::*signal)(const QJsonObject &)) {
            Q_ASSERT(!t.contains(QLatin1String(command)));
            t[QLatin1String(command)].passValue = signal;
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
        pass("representative_timeout", &WSClient::representative_reject);
        pass("status", &WSClient::status);
        pass("contact_sent", &WSClient::contact_sent);
        pass("contact_delete", &WSClient::contact_delete);
        pass("contact_update", &WSClient::getContactResult);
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

void WSClient::onTextMessageReceived(const QString &message)
{
    qCInfo(lcWsClient) << "void WSClient::onTextMessageReceived(const QString&)";

    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    if (document.isNull()) {
        stop();
        emit criticalError(tr("Ошибка протокола"));
        return;
    }
    QJsonObject json = document.object();
    const auto commandValue = json.constFind(QLatin1String("command"));
    if (commandValue == json.constEnd()) {
        stop();
        emit criticalError(tr("Ошибка протокола, нет команды"));
        return;
    }
    const QString command = commandValue->toString();

    if (command == QLatin1String("unsupported_protocol_version")) {
        stop();
        emit criticalError(tr("Неподдерживаемая версия протокола"));
        return;
    }
    if (waitingForContactList && command != QLatin1String("contact_list"))
        return;

    const auto route = routes().constFind(command);
    if (route == routes().constEnd()) {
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
    if (!crypt->decryptPrivateKey(text, &pem))
        return false;
    params->setPrivateKey(pem);
    return true;
}

void WSClient::privateKeyReady(const QByteArray &text)
{
    if (decryptAndStorePrivateKey(text)) {
        getContactList();
        return;
    }
    // Logged in without a private key nothing can be read, and the next log-in on this
    // connection would take the repeated-log-in path and never fetch the key again.
    params->setLoggedIn(false);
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
    params->clearPrivateKeyKey();
    emit authError(tr("Неправильный логин или пароль"));
}

void WSClient::onNotAuthorized(QJsonObject &)
{
    params->clearPrivateKeyKey();
    QTimer::singleShot(300, this, [this] { emit checkPasswordError(); });
}

void WSClient::onAuth(QJsonObject &json)
{
    // The server greets the session we are leaving; the log-out reply follows.
    if (logoutPending)
        return;
    params->setMyUserId(jsonToInt(json.value(QLatin1String("uup_id"))));
    sendServerMessage(QStringLiteral("getServerInfo"), QJsonObject());
    emit auth(jsonToString(json.value(QLatin1String("code"))));
}

void WSClient::onLogout(QJsonObject &json)
{
    logoutPending = false;
    params->clearMyUserId();
    params->setLoggedIn(false);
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
    emit login(!admin.isUndefined() && !admin.isNull() && jsonToBool(admin));
    // A repeated log-in on this connection, such as the PIN unlock: the key and the list stay.
    if (params->isLoggedIn()) {
        emit loginSuccess();
        return;
    }
    params->setLoggedIn(true);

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
    waitingForContactList = false;
    ContactList::instance()->loadContactList(json);
    getUnreaded();
}

void WSClient::onUnreaded(QJsonObject &json)
{
    const QJsonObject info = json.value(QLatin1String("info")).toObject();
    const int ownId = params->myUserId();
    ContactList *list = ContactList::instance();
    int total = 0;
    auto count = [&](const QJsonObject &counters, int kind, bool skipOwnId) {
        for (auto it = counters.constBegin(); it != counters.constEnd(); ++it) {
            bool ok = false;
            int id = it.key().toInt(&ok);
            if (!ok)
                id = 0;
            // Chat ids and user ids are separate ranges: a chat may carry the own user id.
            if (skipOwnId && id == ownId)
                continue;
            ZDBaseChat *item = list->findItem(id, kind);
            if (!item)
                continue;
            const int unread = jsonToInt(it.value());
            item->setUnreadCount(unread);
            total += unread;
        }
    };
    count(info.value(QLatin1String("user")).toObject(), 0, true);
    count(info.value(QLatin1String("chat")).toObject(), 1, false);
    emit setUnreadCount(total);
    emit contactListReceived();
}

void WSClient::onUnreadUpdated(QJsonObject &json)
{
    const QString type = json.value(QLatin1String("type")).toString();
    const int id = json.value(QLatin1String("id")).toInt();
    ContactList *list = ContactList::instance();
    ZDBaseChat *item = nullptr;
    if (type == QLatin1String("user"))
        item = list->findUser(id);
    else if (type == QLatin1String("chat"))
        item = list->findChat(id);
    if (!item)
        return;
    item->setUnreadCount(json.value(QLatin1String("count")).toInt());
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
    if (jsonToString(json.value(QLatin1String("status"))) == QLatin1String("saved") &&
        !pendingPrivateKeyKey.isEmpty())
        params->setPrivateKeyKey(pendingPrivateKeyKey);
    emit accountSettingsChangeResult(&json);
}

void WSClient::onServerInfo(QJsonObject &json)
{
    const QJsonObject config = json.value(QLatin1String("config")).toObject();
    params->fromJson(config);
    QJsonObject iceServers;
    const auto servers = config.constFind(QLatin1String("iceServers"));
    if (servers != config.constEnd())
        iceServers.insert(QStringLiteral("iceServers"), *servers);
    emit setIceServers(iceServers);
    if (settings->isUpdate())
        emit startUpdater();
}

void WSClient::onListInvites(QJsonObject &) {}

void WSClient::onCheckRegistrationCode(QJsonObject &json)
{
    if (json.value(QLatin1String("status")) == QJsonValue(QStringLiteral("ok")))
        emit registrationCodeAccepted(json.value(QLatin1String("code")).toString());
    else
        emit registrationCodeRejected();
}

void WSClient::onRegistUser(QJsonObject &json)
{
    const QJsonObject errors = json.value(QLatin1String("errors")).toObject();
    if (errors.isEmpty())
        emit registrationSuccess();
    else
        emit registrationFailed(errors.keys());
}

void WSClient::onPasswordResetRequested(QJsonObject &json)
{
    emit passwordResetRequestResult(jsonToString(json.value(QLatin1String("status"))) ==
                                    QLatin1String("success"));
}

void WSClient::onPasswordReseted(QJsonObject &json)
{
    emit passwordResetResult(jsonToString(json.value(QLatin1String("status"))) ==
                             QLatin1String("success"));
}

// ---------------------------------------------------------------------------------------------
// Envelope

void WSClient::sendServerMessage(const QString &command, const QJsonObject &json)
{
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    if (carriesCredentials(json))
        qCInfo(lcWsClient) << "void WSClient::sendServerMessage(const QString&, const QJsonObject&)"
                           << command;
    else
        qCInfo(lcWsClient) << "void WSClient::sendServerMessage(const QString&, const QJsonObject&)"
                           << command
                           << QJsonDocument(hideSecrets(json).toObject()).toJson(QJsonDocument::Compact);

    const QString frame = command + QLatin1Char('=') + QString::fromUtf8(text);
    if (frameTap)
        frameTap(frame);
    if (!socket)
        return;
    if (command == QLatin1String("getContactList"))
        waitingForContactList = true;
    socket->sendTextMessage(frame);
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
    params->setPrivateKeyKey(ZD_Crypt::sha256Salted(password.toLocal8Bit()));
    QJsonObject json;
    json.insert("login", login);
    json.insert("pass", credential(password));
    sendServerMessage("login", json);
}

void WSClient::sendRelogin(const QString &password)
{
    params->setPrivateKeyKey(ZD_Crypt::sha256Salted(password.toLocal8Bit()));
    QJsonObject json;
    json.insert("pass", credential(password));
    sendServerMessage("login", json);
}

void WSClient::sendFakeRelogin()
{
    sendServerMessage("login", QJsonObject());
}

void WSClient::proceedLogout()
{
    logoutPending = true;
    QJsonObject json;
    json.insert("id", QString::number(params->myUserId()));
    sendServerMessage("logout", json);
}

void WSClient::passwordResetRequest(const QString &email)
{
    QJsonObject json;
    json.insert("email", email);
    sendServerMessage("passwordResetRequest", json);
}

void WSClient::passwordReset(const QString &code, const QString &password)
{
    QJsonObject json;
    json.insert("code", code);
    json.insert("password", credential(password));
    sendServerMessage("passwordReset", json);
}

void WSClient::checkRegistrationCode(const QString &code)
{
    QJsonObject json;
    json.insert("code", code);
    sendServerMessage("checkRegistrationCode", json);
}

void WSClient::doRegistration(const QString &userName, const QString &login,
                              const QString &password, const QString &code)
{
    QJsonObject json;
    json.insert("name", userName);
    json.insert("login", login);
    json.insert("pass", credential(password));
    json.insert("code", code);
    sendServerMessage("registerUser", json);
}

void WSClient::saveAccountSettings(const QString &name, const QString &oldPassword,
                                   const QString &newPassword)
{
    QJsonObject json;
    json.insert("name", name);
    if (oldPassword.isEmpty() || newPassword.isEmpty()) {
        pendingPrivateKeyKey.clear();
        sendServerMessage("saveAccountProps", json);
        return;
    }

    const QByteArray newKey = ZD_Crypt::sha256Salted(newPassword.toLocal8Bit());
    const QByteArray privateKey = params->privateKey();
    const QByteArray stored =
        privateKey.isEmpty() ? QByteArray() : ZD_Crypt::encrypt(privateKey, newKey, AES256, PKCS7);
    // Without the private key the server would store an empty one under the new password, and
    // the account's key pair would be lost at the next log-in.
    if (stored.isEmpty()) {
        qCWarning(lcWsClient) << "password change refused: no private key to re-encrypt";
        return;
    }
    json.insert("hash2", credential(newPassword));
    pendingPrivateKeyKey = newKey;
    json.insert("oldpass", credential(oldPassword));
    json.insert("priv_enc", QString::fromLatin1(stored.toBase64()));
    sendServerMessage("saveAccountProps", json);
}

void WSClient::changeBlockPassword(const QString &currentPass, const QString &blockPass)
{
    QJsonObject json;
    json.insert("hash2", credential(currentPass));
    json.insert("blockPass", credential(blockPass));
    sendServerMessage("changeBlockPassword", json);
}

void WSClient::savePublicInfo(const QJsonObject &info)
{
    QJsonObject json;
    json.insert("info", info);
    sendServerMessage("savePublicInfo", json);
}

void WSClient::savePrivateInfo(const ZD_User *user, const QJsonObject &info)
{
    QJsonObject json;
    json.insert("user_id", user->id());
    json.insert("info", info);
    sendServerMessage("savePrivateInfo", json);
}

void WSClient::getSessionList()
{
    sendServerMessage("get_session_list", QJsonObject());
}

void WSClient::terminateSession(const QJsonArray &sessions)
{
    QJsonObject json;
    json.insert("session_list", sessions);
    sendServerMessage("terminate_session", json);
}

void WSClient::requestUserSearchCode()
{
    sendServerMessage("getNewUserSearchCode", QJsonObject());
}

void WSClient::trySendInvite(const QString &email, int langCode)
{
    QJsonObject json;
    json.insert("email", email);
    json.insert("language", langCode == 1 ? QStringLiteral("RU") : QStringLiteral("EN"));
    sendServerMessage("create_admin_invite", json);
}

void WSClient::requestInvite(const QString &email)
{
    QJsonObject json;
    json.insert("email", email);
    sendServerMessage("requestInvite", json);
}

void WSClient::changeStatus(const QString &status)
{
    QJsonObject json;
    json.insert("status", status);
    sendServerMessage("changeStatus", json);
}

// ---------------------------------------------------------------------------------------------
// Keys

void WSClient::getPublicKey(int userId, int actionId)
{
    QJsonObject json;
    json.insert("user_id", userId);
    json.insert("action_id", actionId);
    sendServerMessage("getPublicKey", json);
}

void WSClient::getPublicKeys(const QVector<int> &userIds, int actionId)
{
    QJsonArray ids;
    for (int id : userIds)
        ids.append(id);
    QJsonObject json;
    json.insert("user_ids", ids);
    json.insert("action_id", actionId);
    sendServerMessage("keys.public_key.fetch", json);
}

void WSClient::getGroupKey(int userId, int actionId)
{
    QJsonObject json;
    json.insert("user_id", userId);
    json.insert("action_id", actionId);
    sendServerMessage("getGroupKey", json);
}

void WSClient::getChatKey(int chatId, int actionId)
{
    QJsonObject json;
    json.insert("chat_id", chatId);
    json.insert("action_id", actionId);
    sendServerMessage("getChatKey", json);
}

void WSClient::saveUserKeys(const QByteArray &publicKey, const QByteArray &privateKeyAESHash1)
{
    QJsonObject json;
    json.insert("public_key", byteText(publicKey));
    json.insert("private_key_aes_hash1", QString::fromLatin1(privateKeyAESHash1.toBase64()));
    sendServerMessage("saveUserKeys", json);
}

void WSClient::newGroupKey(int userId, const QByteArray &myGroupKey, const QByteArray &userGroupKey)
{
    QJsonObject json;
    json.insert("user_id", userId);
    json.insert("my_group_key", byteText(myGroupKey));
    json.insert("user_group_key", byteText(userGroupKey));
    sendServerMessage("saveGroupKey", json);
}

void WSClient::requestDialogGK(int userID)
{
    QJsonObject json;
    json.insert("user_id", userID);
    sendServerMessage("requestDialogGKs", json);
}

void WSClient::sendDialogGKToUser(int userID, const QHash<int, CLDeclarations::GKData> &userGK)
{
    QJsonObject keys;
    for (auto it = userGK.cbegin(); it != userGK.cend(); ++it) {
        QJsonObject entry;
        entry.insert("date", it->date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        entry.insert("key", byteText(it->key));
        keys.insert(QString::number(it.key()), entry);
    }
    QJsonObject json;
    json.insert("to", userID);
    json.insert("u_keys", keys);
    sendServerMessage("sendGKtoUser", json);
}

void WSClient::requestChatGK(int chatID)
{
    QJsonObject json;
    json.insert("chat_id", chatID);
    sendServerMessage("requestChatGKs", json);
}

void WSClient::sendChatGKToUser(int chatID, int userID,
                                const QHash<int, CLDeclarations::GKData> &groupKeys)
{
    QJsonObject keys;
    for (auto it = groupKeys.cbegin(); it != groupKeys.cend(); ++it) {
        QJsonObject entry;
        entry.insert("date", QString::number(it->date.toSecsSinceEpoch()));
        entry.insert("key", byteText(it->key));
        keys.insert(QString::number(it.key()), entry);
    }
    QJsonObject json;
    json.insert("chat_id", chatID);
    json.insert("to", userID);
    json.insert("u_keys", keys);
    sendServerMessage("chatSendGK", json);
}

// ---------------------------------------------------------------------------------------------
// Contact list, groups, search and subscriptions

void WSClient::getContactList()
{
    QJsonObject json;
    json.insert("id", params->myUserId());
    sendServerMessage("getContactList", json);
}

void WSClient::getUnreaded()
{
    sendServerMessage("getUnread", QJsonObject());
}

void WSClient::getContactFromServer(int contactID)
{
    QJsonObject json;
    json.insert("contact_id", contactID);
    sendServerMessage("getContact", json);
}

void WSClient::addContact(int contactId, bool openAfter)
{
    QJsonObject json;
    json.insert("contact_id", contactId);
    json.insert("type", QStringLiteral("user"));
    json.insert("open_after", openAfter);
    sendServerMessage("contactAdd", json);
}

void WSClient::contactDelete(int userID)
{
    QJsonObject json;
    json.insert("contact_id", userID);
    sendServerMessage("contactDelete", json);
}

void WSClient::createGroup(const QString &name)
{
    QJsonObject json;
    json.insert("name", name);
    sendServerMessage("createGroup", json);
}

void WSClient::updateGroup(int groupId, const QString &name)
{
    QJsonObject json;
    json.insert("groupId", groupId);
    json.insert("name", name);
    sendServerMessage("updateGroup", json);
}

void WSClient::deleteGroup(int groupId)
{
    QJsonObject json;
    json.insert("groupId", groupId);
    sendServerMessage("deleteGroup", json);
}

void WSClient::moveUserToGroup(int userId, int groupId)
{
    QJsonObject json;
    json.insert("userId", userId);
    json.insert("groupId", groupId);
    sendServerMessage("moveUserToGroup", json);
}

void WSClient::search(const QString &pattern)
{
    QJsonObject json;
    json.insert("text", pattern);
    sendServerMessage("search", json);
}

void WSClient::userSubscribeRequest(int userId)
{
    QJsonObject json;
    json.insert("to", userId);
    sendServerMessage("subscribeRequest", json);
}

void WSClient::userSubscribeAccept(int userId)
{
    QJsonObject json;
    json.insert("to", userId);
    sendServerMessage("subscribeAccept", json);
}

void WSClient::userSubscribeCancel(int userId)
{
    QJsonObject json;
    json.insert("to", userId);
    sendServerMessage("subscribeCancel", json);
}

void WSClient::getGroupInfo(const ZD_User *user, int taskNo)
{
    QJsonObject json;
    json.insert("user_id", user->id());
    json.insert("task_id", taskNo);
    sendServerMessage("getServerGroupInfo", json);
}

void WSClient::saveGroupInfo(int group_id, const ZD_User *u, const QJsonObject &info)
{
    QJsonObject json;
    json.insert("group_id", group_id);
    json.insert("user_id", u->id());
    json.insert("info", info);
    sendServerMessage("saveServerGroupInfo", json);
}

void WSClient::getServerGroupNames()
{
    sendServerMessage("getServerGroupNames", QJsonObject());
}

// ---------------------------------------------------------------------------------------------
// One-to-one messages, history and files

void WSClient::loadHistory(int userID, const QString &oldestLoadedMessageID)
{
    QJsonObject json;
    json.insert("user_id", userID);
    json.insert("count", 10);
    if (!oldestLoadedMessageID.isEmpty())
        json.insert("msg_id", oldestLoadedMessageID);
    sendServerMessage("historyLoad", json);
}

void WSClient::sendMessage(int userID, const QString &message, int keyVersion)
{
    QJsonObject json;
    json.insert("to", userID);
    json.insert("msg", message);
    json.insert("crypted", 1);
    json.insert("key_version", keyVersion);
    json.insert("type", QStringLiteral("test"));
    json.insert("test", QStringLiteral("test"));
    sendServerMessage("sendMsg", json);
}

void WSClient::sendSDMessage(int userID, const QString &message, int messageTTL, int keyVersion)
{
    QJsonObject json;
    json.insert("to", userID);
    json.insert("msg", message);
    json.insert("sdt", messageTTL);
    json.insert("crypted", 1);
    json.insert("key_version", keyVersion);
    sendServerMessage("sendSDMsg", json);
}

void WSClient::showSDMessage(int userID, int messageID)
{
    QJsonObject json;
    json.insert("to", userID);
    json.insert("msg_id", messageID);
    sendServerMessage("showSDMsg", json);
}

void WSClient::removeDialogMessageById(int userID, int messageID)
{
    QJsonObject json;
    json.insert("to", userID);
    json.insert("msg_id", messageID);
    sendServerMessage("removeDialogMsgById", json);
}

void WSClient::sendReaded(int userId, const QList<int> &messages)
{
    qCInfo(lcWsClient) << "void WSClient::sendReaded(int, const QList<int>&)" << userId << messages;
    QJsonObject json;
    json.insert("user_id", userId);
    json.insert("msg_ids", numbers(messages));
    sendServerMessage("sendReaded", json);
}

void WSClient::deleteHistory(int userID)
{
    QJsonObject json;
    json.insert("user_id", userID);
    sendServerMessage("deleteHistory", json);
}

void WSClient::sendDialogFile(int userID, const QJsonObject &obj, int keyVersion)
{
    QJsonObject json;
    json.insert("to", userID);
    json.insert("info", obj);
    json.insert("crypted", 1);
    json.insert("key_version", keyVersion);
    sendServerMessage("dialogFileSend", json);
}

void WSClient::dialogFileUploadStart(int userID, const QString &fileName,
                                     const QByteArray &sendFileID)
{
    QJsonObject json;
    json.insert("to", userID);
    json.insert("fn", fileName);
    json.insert("filesend_id", byteText(sendFileID));
    sendServerMessage("dialogFileUploadStart", json);
}

void WSClient::getFilesFromDialog(int userId, const QJsonObject &filter)
{
    QJsonObject json;
    json.insert("contact_id", userId);
    if (!filter.isEmpty())
        json.insert("filter", filter);
    sendServerMessage("file_storage.file.search", json);
}

void WSClient::getFilesFromChat(int chatId, const QJsonObject &filter)
{
    QJsonObject json;
    json.insert("chat_id", chatId);
    if (!filter.isEmpty())
        json.insert("filter", filter);
    sendServerMessage("file_storage.file.search", json);
}

void WSClient::getFilesList()
{
    sendServerMessage("listFiles", QJsonObject());
}

void WSClient::deleteFileFromServer(int fileID)
{
    QJsonObject json;
    json.insert("file_id", fileID);
    sendServerMessage("deleteFile", json);
}

// ---------------------------------------------------------------------------------------------
// Group chats

void WSClient::saveChat(int chatID, const QString &chatName, const QByteArray &chatIcon,
                        const QMap<ZDModelAbstract *, QByteArray> &userKeys)
{
    QJsonObject users;
    for (auto it = userKeys.cbegin(); it != userKeys.cend(); ++it) {
        QJsonObject entry;
        entry.insert("key", byteText(it.value()));
        users.insert(QString::number(it.key()->id()), entry);
    }
    QJsonObject json;
    json.insert("chat_id", chatID);
    json.insert("chat_name", chatName);
    json.insert("users", users);
    if (!chatIcon.isEmpty()) {
        QJsonObject info;
        info.insert("chat_icon", byteText(chatIcon));
        json.insert("info", info);
    }
    sendServerMessage("chatSave", json);
}

void WSClient::sendChatMessage(int chatID, const QString &message, int keyVersion)
{
    QJsonObject json;
    json.insert("chat_id", chatID);
    json.insert("msg", message);
    json.insert("crypted", 1);
    json.insert("key_version", keyVersion);
    sendServerMessage("chatSendMsg", json);
}

void WSClient::loadChatHistory(int chatID, const QString &oldestLoadedMessageID)
{
    QJsonObject json;
    json.insert("chat_id", chatID);
    json.insert("count", 10);
    if (!oldestLoadedMessageID.isEmpty())
        json.insert("msg_id", oldestLoadedMessageID);
    sendServerMessage("historyChatLoad", json);
}

void WSClient::removeChatMsgById(int chatID, int messageID)
{
    QJsonObject json;
    json.insert("chat_id", chatID);
    json.insert("msg_id", messageID);
    sendServerMessage("removeChatMsgById", json);
}

void WSClient::removeChat(int chatID)
{
    QJsonObject json;
    json.insert("chat_id", chatID);
    sendServerMessage("removeChatById", json);
}

void WSClient::clearChat(int chatID)
{
    QJsonObject json;
    json.insert("chat_id", chatID);
    sendServerMessage("clearChatHistory", json);
}

void WSClient::sendReadedChat(int chatId, const QList<int> &messages)
{
    QJsonObject json;
    json.insert("chat_id", chatId);
    json.insert("msg_ids", numbers(messages));
    sendServerMessage("sendReadedChat", json);
}

void WSClient::chatFileUploadStart(int chatID, const QString &fileName,
                                   const QByteArray &sendFileID)
{
    QJsonObject json;
    json.insert("chat_id", chatID);
    json.insert("file_name", fileName);
    json.insert("filesend_id", byteText(sendFileID));
    sendServerMessage("chatFileUploadStart", json);
}

void WSClient::sendChatFile(int chatID, const QJsonObject &obj, int keyVersion)
{
    QJsonObject json;
    json.insert("chat_id", chatID);
    json.insert("info", obj);
    json.insert("crypted", 1);
    json.insert("key_version", keyVersion);
    sendServerMessage("chatFileSend", json);
}

// ---------------------------------------------------------------------------------------------
// Calls

void WSClient::requestCall(int userID, const QString &streamerSession)
{
    QJsonObject json;
    json.insert("to", userID);
    if (!streamerSession.isEmpty())
        json.insert("stream_session", streamerSession);
    sendServerMessage("callInvite", json);
}

void WSClient::callAccept(const QString &inviteId, const QString &streamerSession)
{
    QJsonObject json;
    json.insert("request", inviteId);
    if (!streamerSession.isEmpty())
        json.insert("stream_session", streamerSession);
    sendServerMessage("callAccept", json);
}

void WSClient::callReject(const QString &inviteId)
{
    QJsonObject json;
    json.insert("request", inviteId);
    sendServerMessage("callReject", json);
}

void WSClient::callSdpV2(const QString &inviteId, const QString &data, const QString &type,
                         const QString &key)
{
    QJsonObject json;
    json.insert("invite_id", inviteId);
    json.insert("data", data);
    json.insert("type", type);
    if (type == QLatin1String("pub_key"))
        json.insert("pub_key", key);
    else if (type == QLatin1String("call_key"))
        json.insert("call_key", key);
    sendServerMessage("callSdp", json);
}

void WSClient::callSdp(const QString &inviteId, const QString &data)
{
    QJsonObject json;
    json.insert("invite_id", inviteId);
    json.insert("data", data);
    sendServerMessage("callSdp", json);
}

void WSClient::callRecall(const QString &inviteId)
{
    QJsonObject json;
    json.insert("request", inviteId);
    sendServerMessage("callRecall", json);
}

void WSClient::callInitMediaStreamer(const QString &inviteId)
{
    QJsonObject json;
    json.insert("request", inviteId);
    sendServerMessage("callInitMediaStreamer", json);
}

void WSClient::callGetInvites()
{
    sendServerMessage("callGetInvites", QJsonObject());
}

void WSClient::initChatCallInvite(int chatID)
{
    qCInfo(lcWsClient) << "void WSClient::initChatCallInvite(int)";
    QJsonObject json;
    json.insert("chat_id", chatID);
    json.insert("media_streamer_id", QString(""));
    sendServerMessage("chatCall.Ring", json);
}
