#pragma once

#include "contacts/CLDeclarations.h"
#include "contacts/SearchList.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <functional>
#include <optional>

class PacedRequests;
class QWebSocket;
class ServerParameters;
class ZDModelAbstract;
class ZD_Crypt;
class ZD_User;

namespace KorvainSettings {
class Settings;
}

// The one connection to the server: a TLS WebSocket with the handshake that names the device and
// its session, kept alive by pings and ended by a kill timer when the server falls silent. It
// also frames every outgoing command. Never reconnects by itself: MainWindow decides when to
// start again.
class WSClient : public QObject {
    Q_OBJECT
public:
    static WSClient *instance();

    // Frames `command` with the compact JSON text of `json` and writes it to the socket; false
    // when there is no connected socket to write it to.
    bool sendServerMessage(const QString &command, const QJsonObject &json);

    static QString socketErrorText(QAbstractSocket::SocketError error);
    // The connection is down and the server could not be reached.
    static QString unreachableText();
    // The roots a server's certificate may chain to: the platform's, the operator's two, then
    // ISRG Root X1; read once per process (TrustedRoots).
    static QList<QSslCertificate> trustedCaCertificates();

    // Test seams.
    // Every frame exactly as it would be written to the socket, also when there is no socket.
    using FrameTap = std::function<void(const QString &frame)>;
    void setFrameTap(FrameTap tap) { frameTap = std::move(tap); }
    // Runs the incoming dispatcher on a frame at once, as the socket's frames are handed on.
    void injectFrame(const QString &message) { onTextMessageReceived(message); }
    // Take effect at the next start of the timers.
    void setPingInterval(int milliseconds) { pingInterval = milliseconds; }
    void setKillInterval(int milliseconds) { killInterval = milliseconds; }
    // Takes effect at the next start().
    void setConnectTimeout(int milliseconds) { connectTimeout = milliseconds; }
    // Takes effect at the next start().
    void setMaxIncomingMessageSize(quint64 bytes) { maxIncomingMessageSize = bytes; }
    // Takes effect at the next request of a log-in.
    void setLoginTimeout(int milliseconds) { loginTimeout = milliseconds; }

    // The contact records asked for: waiting to go out, and on their way.
    const PacedRequests *pacedContactRequests() const { return contactRequests; }

    // The connection is up and an account logged in on it, its contact list in: what is sent now
    // reaches the server, and what the server says back is read.
    bool isOnline() const;
    // The connection is up and the server has greeted it: what is asked with or without an
    // account logged in (a log-in, a registration, a password reset, the lock page's password
    // and log-out) reaches the server now.
    bool isConnected() const;
    // Test seam: isOnline() and isConnected() answer this instead while it is set, for pages
    // whose frames go to the tap alone.
    void overrideOnline(std::optional<bool> online) { onlineOverride = online; }

    bool isWaitingForContactList() const { return waitingForContactList; }
    // From "login" until the log-in has ended: its replies are awaited.
    bool isLoginAwaited() const { return loginTimer.isActive(); }
    // The log-in's replies did not come in time.
    static QString loginTimedOutText();
    bool isLogoutPending() const { return logoutPending; }

public slots:
    void start(const QString &server);
    void stop();
    void connectingSocketError(const QString &error);

    void send(const QString &command, const QJsonObject &json = QJsonObject());

    // Account
    void sendLogin(const QString &login, const QString &password);
    void sendRelogin(const QString &password);
    void sendFakeRelogin();
    void proceedLogout();
    void passwordResetRequest(const QString &email);
    void passwordReset(const QString &code, const QString &password);
    void checkRegistrationCode(const QString &code);
    void doRegistration(const QString &userName, const QString &login, const QString &password,
                        const QString &code);
    void saveAccountSettings(const QString &name, const QString &oldPassword,
                             const QString &newPassword);
    void changeBlockPassword(const QString &currentPass, const QString &blockPass);
    void savePublicInfo(const QJsonObject &info);
    void savePrivateInfo(const ZD_User *user, const QJsonObject &info);
    void getSessionList();
    void terminateSession(const QJsonArray &sessions);
    void requestUserSearchCode();
    void trySendInvite(const QString &email, int langCode);
    void requestInvite(const QString &email);
    void changeStatus(const QString &status);

    // Keys
    void getPublicKey(int userId, int actionId);
    void getPublicKeys(const QVector<int> &userIds, int actionId);
    void getGroupKey(int userId, int actionId);
    void getChatKey(int chatId, int actionId);
    void saveUserKeys(const QByteArray &publicKey, const QByteArray &privateKeyAESHash1);
    void newGroupKey(int userId, const QByteArray &myGroupKey, const QByteArray &userGroupKey);
    void requestDialogGK(int userID);
    void sendDialogGKToUser(int userID, const QHash<int, CLDeclarations::GKData> &userGK);
    void requestChatGK(int chatID);
    void sendChatGKToUser(int chatID, int userID,
                          const QHash<int, CLDeclarations::GKData> &groupKeys);

    // Contact list, groups, search and subscriptions
    void getContactList();
    // The server's records again, in a session that holds them: read in place, with nothing
    // dropped while they come and nothing of the log-in following them.
    void refreshContactList();
    void getUnreaded();
    void getContactFromServer(int contactID);
    void addContact(int contactId, bool openAfter);
    void contactDelete(int userID);
    void createGroup(const QString &name);
    void updateGroup(int groupId, const QString &name);
    void deleteGroup(int groupId);
    void moveUserToGroup(int userId, int groupId);
    void search(const QString &pattern);
    void userSubscribeRequest(int userId);
    void userSubscribeAccept(int userId);
    void userSubscribeCancel(int userId);
    void getGroupInfo(const ZD_User *user, int taskNo);
    void saveGroupInfo(int group_id, const ZD_User *u, const QJsonObject &info);
    void getServerGroupNames();

    // One-to-one messages, history and files
    void loadHistory(int userID, const QString &oldestLoadedMessageID);
    void sendMessage(int userID, const QString &message, int keyVersion);
    void sendSDMessage(int userID, const QString &message, int messageTTL, int keyVersion);
    void showSDMessage(int userID, int messageID);
    void removeDialogMessageById(int userID, int messageID);
    void sendReaded(int userId, const QList<int> &messages);
    void deleteHistory(int userID);
    void sendDialogFile(int userID, const QJsonObject &obj, int keyVersion);
    void dialogFileUploadStart(int userID, const QString &fileName, const QByteArray &sendFileID);
    void getFilesFromDialog(int userId, const QJsonObject &filter = QJsonObject());
    void getFilesFromChat(int chatId, const QJsonObject &filter = QJsonObject());
    void getFilesList();
    void deleteFileFromServer(int fileID);

    // Group chats
    void saveChat(int chatID, const QString &chatName, const QByteArray &chatIcon,
                  const QMap<ZDModelAbstract *, QByteArray> &userKeys);
    void sendChatMessage(int chatID, const QString &message, int keyVersion);
    void loadChatHistory(int chatID, const QString &oldestLoadedMessageID);
    void removeChatMsgById(int chatID, int messageID);
    void removeChat(int chatID);
    void clearChat(int chatID);
    void sendReadedChat(int chatId, const QList<int> &messages);
    void chatFileUploadStart(int chatID, const QString &fileName, const QByteArray &sendFileID);
    void sendChatFile(int chatID, const QJsonObject &obj, int keyVersion);

    // Calls
    void requestCall(int userID, const QString &streamerSession);
    void callAccept(const QString &inviteId, const QString &streamerSession);
    void callReject(const QString &inviteId);
    void callSdpV2(const QString &inviteId, const QString &data, const QString &type,
                   const QString &key);
    void callSdp(const QString &inviteId, const QString &data);
    void callRecall(const QString &inviteId);
    void callInitMediaStreamer(const QString &inviteId);
    void callGetInvites();
    void initChatCallInvite(int chatID);

signals:
    void connected();
    void connectionError(const QString &error);
    // A reply of the log-in did not come in time: the connection has been stopped, and its
    // connectionError follows.
    void loginTimedOut();
    void criticalError(const QString &error);
    void sgAnyDataReceived();

    // Commands handled by the connection itself. Every QJsonObject* points at the dispatcher's
    // local object: valid only while the signal is delivered, so receivers connect directly and
    // copy what they keep.
    void authError(QString error);
    void checkPasswordError();
    void auth(QString code);
    void logout(QJsonObject *json);
    void login(bool isAdmin);
    void loginSuccess();
    void setUnreadCount(int countUnreaded);
    void contactListReceived();
    void contactListRefreshed();
    void searchResult(SearchList list);
    void accountSettingsChangeResult(QJsonObject *json);
    void setIceServers(QJsonObject iceServers);
    void startUpdater();
    void registrationCodeAccepted(QString code);
    void registrationCodeRejected();
    void registrationSuccess();
    void registrationFailed(QStringList errors);
    void passwordResetRequestResult(bool result);
    void passwordResetResult(bool result);

    // Commands passed straight on, whole; a few signals serve two spellings of one command.
    void readed_msg(QJsonObject *json);
    void historyReceived(QJsonObject *json);
    void historyDeleted(QJsonObject *json);
    void messageReceived(QJsonObject *json);
    void messageSDReceived(QJsonObject *json);
    void showSDtext(QJsonObject *json);
    void messageSDStarted(QJsonObject *json);
    void removeDialogMsgById(QJsonObject *json);
    void messagesRead(QJsonObject *json);
    void call_invite_id(QJsonObject *json);
    void call_busy(QJsonObject *json);
    void call_offline(QJsonObject *json);
    void call_invite(QJsonObject *json);
    void call_accept(QJsonObject *json);
    void call_sdp(QJsonObject *json);
    void call_reject(QJsonObject *json);
    void call_recall(QJsonObject *json);
    void missing_call(QJsonObject *json);
    void dialog_file_upload_started(QJsonObject *json);
    void dialog_file_sent(QJsonObject *json);
    void representative_request(QJsonObject *json);
    void representative_accept(QJsonObject *json);
    void representative_reject(QJsonObject *json);
    void status(QJsonObject *json);
    void contact_sent(QJsonObject *json);
    void contact_delete(QJsonObject *json);
    void getContactResult(QJsonObject *json);
    void mediastreamer_ok(QJsonObject *json);
    void connection_established(QJsonObject *json);
    void create_group(QJsonObject *json);
    void update_group(QJsonObject *json);
    void delete_group(QJsonObject *json);
    void move_user_to_group(QJsonObject *json);
    void move_company_to_group(QJsonObject *json);
    void subscribe_request(QJsonObject *json);
    void subscribe_accepted(QJsonObject *json);
    void subscribe_canceled(QJsonObject *json);
    void group_key(QJsonObject *json);
    void group_key_absent(QJsonObject *json);
    void server_groups_info(QJsonObject *json);
    void server_group_names(QJsonObject *json);
    void dialog_gk_request(QJsonObject *json);
    void user_public_key(QJsonObject *json);
    void user_public_keys(QJsonObject *json);
    void gk_sent(QJsonObject *json);
    void invite_user_exists(QJsonObject *json);
    void invite_sended(QJsonObject *json);
    void chat_update(QJsonObject *json);
    void chat_message(QJsonObject *json);
    void history_chat_recv(QJsonObject *json);
    void chat_removed(QJsonObject *json);
    void chat_history_cleared(QJsonObject *json);
    void chat_file_upload_started(QJsonObject *json);
    void chat_file_sent(QJsonObject *json);
    void remove_chat_msg_by_id(QJsonObject *json);
    void chat_gk_request(QJsonObject *json);
    void chat_gk_sent(QJsonObject *json);
    void chat_call_invite(QJsonObject *json);
    void init_files_list(QJsonObject *json);
    void deleteFileResult(QJsonObject *json);
    void change_block_password(const QJsonObject &resopons);
    void onSessionList(const QJsonObject &resopons);
    void onTerminateSession(const QJsonObject &resopons);
    void onUserSearchCode(const QJsonObject &resopons);
    void onSendInvite(const QJsonObject &resopons);
    void chatCallRinging(QJsonObject *json);
    void chatCallUserAnswered(QJsonObject *json);
    void chatCallPayload(QJsonObject *json);
    void chatCallState(QJsonObject *json);
    void chatCallP2pStates(QJsonObject *json);
    void chat_call_finished(QJsonObject *json);
    void chatCallUserHangedUp(QJsonObject *json);
    void chat_files_found(QJsonObject *json);

    // Every command the client has no handler for, for the request layer.
    void response(const QJsonObject &json);

private slots:
    void onConnected();
    void onDisconnected();
    void onPingTimerTimeout();
    void onKillConnectionTimerTimeout();
    void restartKillConnectionTimer();
    void onError(QAbstractSocket::SocketError error);
    void onSslErrors(const QList<QSslError> &errors);
    // The socket's frames wait here until its own processing has returned.
    void queueFrame(const QString &message);

private:
    explicit WSClient(QObject *parent = nullptr);

    // The dispatcher: hands one frame to its handlers.
    void onTextMessageReceived(const QString &message);
    // Hands on the frames waiting, for one slice, and asks for the next turn while any wait.
    void handOnFrames();
    void postHandOn();
    void dropQueuedFrames();
    void disconnected();
    // A socket of a connection that ended is freed only while none of its signals is being
    // handled: a handler may end the connection, even in a nested loop, with the socket's own
    // code still on the stack.
    void release(QWebSocket *old);
    void freeReleased();
    struct InSocketSignal {
        explicit InSocketSignal(WSClient *client);
        ~InSocketSignal();
        WSClient *client;
    };

    // How one incoming command is handled: by the connection itself, or by passing the object on
    // through one signal.
    struct Route {
        void (WSClient::*handle)(QJsonObject &json) = nullptr;
        void (WSClient::*pass)(QJsonObject *json) = nullptr;
        void (WSClient::*passValue)(const QJsonObject &json) = nullptr;
    };
    static const QHash<QString, Route> &routes();

    void onConnectTimeout();
    void onLoginTimeout();
    void endLoginWait() { loginTimer.stop(); }
    bool decryptAndStorePrivateKey(const QByteArray &text);
    void onChangeSession(QJsonObject &json);
    void onAuthFailed(QJsonObject &json);
    void onNotAuthorized(QJsonObject &json);
    void onAuth(QJsonObject &json);
    void onLogout(QJsonObject &json);
    // The requests and waits kept for the account logged in.
    void forgetAccount();
    void onLogin(QJsonObject &json);
    void onSaveUserKeys(QJsonObject &json);
    void onContactList(QJsonObject &json);
    void onUnreaded(QJsonObject &json);
    void onUnreadUpdated(QJsonObject &json);
    void onSearch(QJsonObject &json);
    void onAccountProps(QJsonObject &json);
    void onServerInfo(QJsonObject &json);
    void onListInvites(QJsonObject &json);
    void onCheckRegistrationCode(QJsonObject &json);
    void onRegistUser(QJsonObject &json);
    void onPasswordResetRequested(QJsonObject &json);
    void onPasswordReseted(QJsonObject &json);
    void onContactUpdate(QJsonObject &json);
    // A decrypted private key is the condition of being logged in.
    void privateKeyReady(const QByteArray &text);

    QPointer<QWebSocket> socket; // replaced by every start(), released once by stop()
    QList<QWebSocket *> released;
    int socketSignals = 0; // of the socket's signals being handled, nested ones included
    // Counts connections, each start() and stop() ending one: frames queued for a connection
    // that ended are dropped.
    quint64 connection = 0;
    // Frames waiting are handed on for at most this long in one turn of the event loop, one at
    // least: a burst of thousands leaves room between its pieces for input, painting and timers.
    static constexpr int FrameSliceMs = 10;
    // Of the current connection, oldest first, and whether the next turn hands them on.
    QQueue<QString> queuedFrames;
    bool handOnPosted = false;
    // The socket ended after the frames still waiting: said once they are handed on.
    bool endAfterFrames = false;
    ZD_Crypt *crypt;
    KorvainSettings::Settings *settings;
    ServerParameters *params;
    // Users asked for by id ("getContact"): a chat may name thousands the client does not know.
    static constexpr int ContactRequestPlaces = 8;
    PacedRequests *contactRequests;

    QTimer pingTimer;
    QTimer killTimer;
    // Ends an attempt that has not reached `connected`: a server may take the TCP connection and
    // then answer neither TLS nor the upgrade, and no socket error would ever come.
    QTimer connectTimer;
    int pingInterval = 20000;
    int killInterval = 60000;
    // Room for the SYN to be resent four times (1, 3, 7 and 15 s) and for TLS and the upgrade on
    // a slow link; well short of the point where a user gives up on a pulsing page.
    int connectTimeout = 20000;
    // Each request of a log-in ("login", the key pair saved, the contact list, the unread
    // counters) waits this long for its reply; the application page comes after the last. Twice
    // the 30 s the request layer gives a reply: the contact list is the largest thing the server
    // sends, about 10 MB for 10,000 contacts, 40 s on a 2 Mbit/s link. As long as the kill
    // timer waits for a silent server: a list that took longer as one frame would leave the
    // connection silent past its end anyway. The user is back on a page of use a minute after
    // the reply that did not come, rather than on a loading page without a way out.
    QTimer loginTimer;
    int loginTimeout = 60000;
    // Larger messages or frames from the server end the connection as a protocol error. Room for
    // a 10,000-contact list or a history page many times over, far below what would exhaust
    // memory on every reconnect (Qt allows 2 GiB).
    quint64 maxIncomingMessageSize = 64 * 1024 * 1024;

    // A log-out went out and its reply is awaited: the greeting before it is the old session's.
    bool logoutPending = false;
    bool greeted = false;  // the server's "auth" of this connection has come
    bool stopping = false; // we closed it ourselves: the disconnect that follows is not an error
    bool waitingForContactList = false;
    // Lists asked for by refreshContactList and not yet here.
    int contactListRefreshes = 0;
    bool refreshing = false; // the list being asked for is a refresh's, read in place
    // The key of the private key under a new password, adopted once the server has saved it.
    QByteArray pendingPrivateKeyKey;
    QString nextSessionOtc;
    // Counts start() calls, so that one failed connection is reported once.
    quint64 attempt = 0;
    quint64 reportedAttempt = 0;

    FrameTap frameTap;
    std::optional<bool> onlineOverride;
};
