#pragma once

#include "TestServerState.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QVector>
#include <QWebSocketProtocol>

#include <functional>

class QSslSocket;
class QWebSocket;
class QWebSocketServer;
class TlsListener;

// Stands in for the Korvain server in every test that crosses the wire: a TLS WebSocket server on
// 127.0.0.1 with a certificate from the development CA. It records every handshake exactly as it
// arrived and every frame, answers commands with scripted replies, and can close, drop or ignore
// a connection, or send anything at all.
class KorvainTestServer : public QObject {
    Q_OBJECT
public:
    struct Header {
        QByteArray name; // as spelt on the wire
        QByteArray value;
    };
    struct Handshake {
        int connection = -1;
        QByteArray requestLine;
        QVector<Header> headers;                        // in the order they arrived
        bool has(const QByteArray &name) const;         // exact spelling
        QByteArray value(const QByteArray &name) const; // exact spelling, first one
        QList<QByteArray> names() const;
    };
    struct Frame {
        int connection = -1;
        QString text;       // the whole message
        QString command;    // before the first "="
        QString json;       // after it
        QJsonObject object; // the JSON text as an object, empty when it is none
    };
    using Handler = std::function<void(const Frame &frame)>;

    explicit KorvainTestServer(QObject *parent = nullptr);
    ~KorvainTestServer() override;

    // The development CA and the certificate for localhost/127.0.0.1 it signed.
    static QString developmentCaPath();
    static QSslCertificate developmentCertificate();
    static QSslKey developmentKey();
    static QString fixturePath(const QString &name);
    // A conversation key wrapped for an account, opened as its client would, but by the openssl
    // command line with the fixture's private key; empty when it does not open.
    static QByteArray unwrapForAccount(const QString &login, const QString &wrapped);
    // The account a session is logged in to, 0 for none: what the file service checks.
    int sessionAccount(const QByteArray &session) const { return sessionAccounts.value(session); }

    // Before listen(): present another certificate, e.g. one of an untrusted CA.
    void setCertificate(const QList<QSslCertificate> &chain, const QSslKey &key);
    bool listen(quint16 port = 0);
    quint16 port() const;
    // What a user types as the server address: "127.0.0.1:<port>".
    QString address() const;

    TestServerState &state() { return serverState; }
    // Keeps the state in `folder`, as a real server keeps its database across a restart: what an
    // earlier run left there replaces state() (with the sessions that may resume and the chat
    // keys clients handed over), else state() is written there at once; from then on every
    // change a frame or a lifetime's end makes is written. False with `error` set when the folder
    // cannot be written or what it holds does not read.
    bool keepStateIn(const QString &folder, QString *error = nullptr);
    static bool hasSavedState(const QString &folder);
    // Writes the state now, after a change made through state() (nothing without a folder).
    void saveState();

    // Records.
    QVector<Handshake> handshakes() const { return handshakeList; }
    QVector<Frame> frames(const QString &command = QString()) const;
    void clearRecords();
    // Off for long floods (benchmarks); replies and signals go on.
    void setRecordFrames(bool record) { recordFrames = record; }

    // Replies: a handler runs for every frame of its command; a canned reply is sent back as it
    // is. A handler wins over a canned reply; an empty handler removes the command's one.
    void setHandler(const QString &command, Handler handler);
    void setReply(const QString &command, const QJsonObject &reply);
    // Answers named `command` ("group_key") are made as usual, from the state as it is, but kept
    // back, as from a server whose answer is still on its way while later frames overtake it.
    void holdReplies(const QString &command, bool hold = true);
    // What was kept back, in order, taken out: the test sends it, changed or not, or never.
    QVector<QJsonObject> takeHeldReplies(const QString &command);
    // Runs once a connection has been upgraded to a WebSocket.
    void setConnectedHandler(std::function<void(int connection)> handler);
    // Records the handshake, then drops the TCP connection without answering it.
    void setRejectHandshakes(bool reject) { rejectHandshakes = reject; }
    // Where new connections stall, as on a server that hangs: the TCP connection is taken (by
    // the system, on the listening socket's backlog) and TLS is never answered; or TLS completes,
    // the handshake is recorded and never answered. The connection stays open either way.
    enum class Silence { None, BeforeTls, BeforeUpgrade };
    void setSilence(Silence silence);
    // Greets every connection with "auth" and answers the log-in road, registration and
    // password reset from state(), as the real server does; so too the directory search and the
    // contact, group, dialog and chat commands of the contact panel, which change state() and
    // notify every connection of the accounts concerned, and presence ("status" to the contacts
    // of an account that comes online or goes offline), the settings pages' commands (profile,
    // passwords, search codes, invitations, the session list), the key requests and the file
    // list. Handlers and canned replies still win.
    // Off by default, so that tests of the bare connection see only their own frames.
    void setSpeaksProtocol(bool speaks) { speaksProtocol = speaks; }
    // The code of the "auth" greeting: "ok", the server waits for credentials, or "locked", a
    // session logged in before waits for its password again.
    void setGreeting(const QString &code) { greetingCode = code; }
    // The account a connection has logged in to, 0 for none.
    int loggedInAccount(int connection = -1) const;
    // Accounts logged in on an open connection; their contacts see them online.
    QSet<int> onlineAccounts() const;
    bool isOnline(const QString &login) const;
    // Sends a notification to every open connection logged in to the account, as the server
    // does for its own ones; returns how many connections it reached.
    int pushTo(const QString &login, const QJsonObject &json);
    // A new key of the chat under its next version, pushed to its members in a "chat_update"
    // with the key wrapped for each of them; returns the version.
    int addChatKey(int chatId, const QByteArray &key);
    // Stores a chat record from a member, as that member's client sent it, and pushes it to
    // the members as "chat_msg"; returns the stored record.
    QJsonObject postChatRecord(int chatId, int from, QJsonObject record);

    // Connection control; -1 means the latest connection.
    int latestConnection() const { return connections.size() - 1; }
    bool isConnected(int connection = -1) const;
    void sendText(const QString &text, int connection = -1);
    // The same text as one message cut into frames of at most `frameSize` bytes.
    void sendTextInFrames(const QString &text, quint64 frameSize, int connection = -1);
    void sendJson(const QJsonObject &object, int connection = -1);
    // An orderly close with a close frame.
    void closeConnection(int connection = -1,
                         QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal);
    // The TCP connection ends at once, without a close frame.
    void dropConnection(int connection = -1);
    // Stops reading the connection: no frame, ping or close is answered any more, while the TCP
    // connection stays open, as with a server that hangs or a network that swallows packets.
    void goSilent(int connection = -1);

signals:
    void handshakeReceived(int connection);
    void clientConnected(int connection);
    void frameReceived(const KorvainTestServer::Frame &frame);
    void clientDisconnected(int connection);
    // A password reset code was sent "by mail".
    void resetCodeIssued(const QString &login, const QString &code);
    // A team invitation was sent "by mail": the registration code it carries.
    void invitationIssued(const QString &email, const QString &code);

private:
    struct Connection {
        QPointer<QSslSocket> tcp;
        QPointer<QWebSocket> webSocket;
        QMetaObject::Connection handshakeReader;
        QByteArray session; // the handshake's "session" header
        int account = 0;    // logged in to
        bool open = false;  // upgraded and not yet closed
    };

    void onEncrypted(QSslSocket *socket);
    void readHandshake(int connection);
    void onUpgraded();
    void onMessage(int connection, const QString &text);
    int resolve(int connection) const;
    void greet(int connection);
    void answer(const Frame &frame);
    void logIn(int connection, int account);
    void reply(int connection, const QString &command, QJsonObject json);
    // The contact panel's commands and the notifications they cause.
    bool answerContacts(const Frame &frame, int own);
    bool answerChats(const Frame &frame, int own);
    // The settings pages' commands: profile, passwords, search codes and invitations; then the
    // session list, the key requests and the file storage's list.
    bool answerAccount(const Frame &frame, TestServerState::Account &own);
    bool answerSessions(const Frame &frame, TestServerState::Account *own);
    bool answerKeys(const Frame &frame, TestServerState::Account &own);
    bool answerFiles(const Frame &frame, TestServerState::Account &own);
    // A conversation's files found by a filter; files announced in a dialog or a chat.
    bool answerFileLists(const Frame &frame, TestServerState::Account &own);
    // History pages and messages: kept as the clients encrypted them, pushed to the recipients.
    bool answerHistory(const Frame &frame, TestServerState::Account &own);
    // The organisation's "admin." commands and the invitations into its units; refused to
    // anyone but an administrator.
    bool answerOrganisation(const Frame &frame, TestServerState::Account &own);
    // An account registered with a unit's invitation code becomes a user of that unit.
    void joinInvitedUnit(const QString &code, int account);
    bool answerNotes(const Frame &frame, TestServerState::Account &own);
    bool answerNoteNodes(const Frame &frame, TestServerState::Account &own);
    // Self-destructing messages, removals, key requests and hand-overs of dialogs.
    bool answerDialog(const Frame &frame, TestServerState::Account &own);
    // Chats made or changed by their owner, removals, key requests and hand-overs in chats.
    bool answerChatTraffic(const Frame &frame, TestServerState::Account &own);
    // One-to-one calls relayed between the two accounts; "call_busy" for a party of another call.
    bool answerCall(const Frame &frame, TestServerState::Account &own);
    // Ends the one-to-one calls of the accounts online in `before` and gone now.
    void endCallsOfLeavers(const QSet<int> &before);
    // A call event kept in the dialog's history; returns its notice, which names the event in
    // "command" alone.
    QJsonObject keepCallEvent(int from, int to, const QString &type);
    // A call the callee never answered: kept as missed, unread for the callee, told to both.
    void tellMissedCall(int caller, int callee);
    // Group calls in chats, for their members only; the "chatCall." commands.
    bool answerChatCall(const Frame &frame, TestServerState::Account &own);
    // Lists the connection's session with its account, as the security page shows it.
    void recordSession(int connection, int account);
    // Logs out every connection of the account on one of these sessions; they cannot resume.
    void endSessions(int account, const QStringList &sessionIds);
    int push(int account, const QString &command, QJsonObject json);
    // A shown self-destructing message leaves the history and both pages at `end`.
    void expireSelfDestructing(int sender, int reader, int messageId, qint64 end);
    void pushContact(int account, int contact);
    // Tells the contacts of every account that came online or went offline since `before`.
    void announcePresence(const QSet<int> &before);

    TlsListener *listener;
    QWebSocketServer *upgrader;
    QList<QSslCertificate> certificateChain;
    QSslKey privateKey;
    TestServerState serverState;

    QVector<Connection> connections;
    QVector<Handshake> handshakeList;
    QVector<Frame> frameList;
    QHash<QString, Handler> handlers;
    QSet<QString> heldCommands;
    QHash<QString, QVector<QJsonObject>> heldReplies;
    QHash<QString, QJsonObject> replies;
    std::function<void(int)> connectedHandler;
    bool rejectHandshakes = false;
    Silence silence = Silence::None;
    bool recordFrames = true;
    bool speaksProtocol = false;
    QString greetingCode = QStringLiteral("ok");
    // Sessions stay logged in across connections, as the real server resumes them.
    QHash<QByteArray, int> sessionAccounts;
    // Chat keys as clients wrapped them: chat → member → "group_keys" entries for "getChatKey".
    QHash<int, QHash<int, QJsonObject>> wrappedChatKeys;
    // One-to-one calls by invite id.
    struct OneToOneCall {
        int caller = 0;
        int callee = 0;
        bool accepted = false;
    };
    QHash<QString, OneToOneCall> oneToOneCalls;
    // Group calls by chat id: who rang, who is in, the last report of each pair (lower id first).
    struct ChatCall {
        int initiator = 0;
        QVector<int> participants;
        QHash<QPair<int, int>, QString> pairStates;
    };
    QHash<int, ChatCall> chatCalls;
    int lastCallId = 0;
    // Where the state is kept, empty when nowhere; what was written there last.
    QString stateFolder;
    QByteArray savedBytes;
};

Q_DECLARE_METATYPE(KorvainTestServer::Frame)
