// The test server's directory, contact and conversation commands, driven by plain WebSocket
// clients logged in to the demo accounts: the reply or notifications each command causes on every
// account's connection, the state it leaves, presence, keys and history, and the push helpers.
#include "KorvainTestServer.h"
#include "SandboxTestMain.h"
#include "ServerPeer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QProcess>
#include <QSslConfiguration>
#include <QWebSocket>

#include <memory>

using Texts = QMap<QString, QString>;
using FrameLists = QMap<QString, QStringList>;
// Registering the alias lets Qt Test carry the map in a QVariant, which addColumn() and QFETCH
// rely on. The alias also hides the comma between the template arguments, which the macro would
// otherwise read as two arguments.
Q_DECLARE_METATYPE(Texts)
Q_DECLARE_METATYPE(FrameLists)

namespace {

// The fixture's ids follow this order: alice is 1001, bob 1002, carol 1003 and dave 1004. Tests
// that loop over the list log everybody in, so an account that should hear nothing is checked as
// well.
const QStringList Logins{"alice", "bob", "carol", "dave"};
// sessions() expects the device shown as "Desktop (peer-host)" with version "3.8.7", taken from
// appType, deviceName and appVersion here. Change both places together.
const QByteArray DeviceVersion = "appType:Desktop;appVersion:3.8.7;deviceName:peer-host;"
                                 "systemVersion:6.1";

// Gives JSON one fixed spelling for string comparison. QJsonObject keeps its keys sorted, so
// expected texts must be written with keys in alphabetical order and without blanks, while arrays
// keep their order. A value that is neither array nor object comes out as "{}".
QString compact(const QJsonValue &value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

// The first id of a history item made by a test; the fixture's history holds those below.
int firstNewId = 1;

// Keys and times differ from run to run: a PEM key becomes "<pem>", a time close to now "<now>".
// Ids of new history items count from 1 as if the history had been empty.
QJsonValue normalised(const QJsonValue &value)
{
    // A list is rebuilt item by item. The replacements below look at object members, so a bare
    // string or number in a list, such as the ids in "msg_ids", passes through unchanged.
    if (value.isArray()) {
        QJsonArray list;
        for (const QJsonValue &item : value.toArray())
            list << normalised(item);
        return list;
    }
    // Plain values end the recursion and are returned as they are.
    if (!value.isObject())
        return value;
    // Keys whose value is a time in seconds since the epoch. A new time field in a reply must be
    // added here, or the exact comparison would fail from one run to the next.
    static const QStringList times{"receivedtime", "currtime", "gdate", "last_change",
                                   "expired_at"};
    QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A PEM text is known by its first characters under whatever key it stands. For ids, with
        // firstNewId at 350 a new message 351 becomes 2, while an id of 12 from the fixture stays
        // 12, so expected texts can name new records without knowing the fixture's size.
        if (it.value().toString().startsWith(QLatin1String("-----BEGIN"))) {
            *it = QStringLiteral("<pem>");
        } else if (it.key() == QLatin1String("msg_id") && it.value().isDouble() &&
                   it.value().toInt() >= firstNewId) {
            *it = it.value().toInt() - firstNewId + 1;
        } else if (times.contains(it.key())) {
            // Five minutes either way count as now, which leaves room for a slow run. A time from
            // last week, or a value that is no number, becomes "<not now>", so a wrong time still
            // shows up in the comparison.
            const bool now =
                it.value().isDouble() &&
                qAbs(qint64(it.value().toDouble()) - QDateTime::currentSecsSinceEpoch()) < 300;
            *it = now ? QStringLiteral("<now>") : QStringLiteral("<not now>");
        } else {
            *it = normalised(it.value());
        }
    }
    return object;
}

// One connection of a plain WebSocket client that trusts the development CA.
class Peer {
public:
    // Everything is set up before open() is called: the handshake needs the CA list, and a frame
    // that arrived before the signal was connected would be lost.
    Peer()
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // This replaces the default CA list instead of adding to it, so the handshake succeeds
        // just for a certificate that the development CA vouches for.
        tls.setCaCertificates(QSslCertificate::fromPath(KorvainTestServer::developmentCaPath()));
        socket.setSslConfiguration(tls);
        // The lambda holds this object's address, so a Peer must stay where it was created; the
        // test class therefore keeps each one behind a unique_ptr. With the socket as context, the
        // connection ends when the socket does.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString &text) { received << text; });
    }

    // With a session id, the handshake names the device as the client does.
    bool open(quint16 port, const QByteArray &session = QByteArray())
    {
        QNetworkRequest request(QUrl(QStringLiteral("wss://127.0.0.1:%1").arg(port)));
        // Without a session id neither header is sent, and the server sees a connection that names
        // no device and asks to resume nothing.
        if (!session.isEmpty()) {
            request.setRawHeader("session", session);
            request.setRawHeader("Version", DeviceVersion);
        }
        socket.open(request);
        // Opening is asynchronous, so success is judged by the server's greeting and not by the
        // call above. The "auth" frame is taken out of the record here. On a timeout take() gives
        // an empty object, whose missing code is not "ok", so the result is false.
        return take(QStringLiteral("auth")).value(QStringLiteral("code")) == QStringLiteral("ok");
    }

    // Logs in over the open connection and waits for the answer. The "login" frame is removed, but
    // other frames the login causes stay in the record until a test clears them.
    bool logIn(const QString &login)
    {
        // The demo password is the login followed by "-demo-1", sent in the form that credential()
        // makes of it and not as plain text.
        send(QStringLiteral("login"),
             QJsonObject{{"login", login},
                         {"pass", TestServerState::credential(login + QStringLiteral("-demo-1"))}});
        return take(QStringLiteral("login")).value(QStringLiteral("status")) ==
               QStringLiteral("ok");
    }

    // Requests travel as the command's name, an equals sign and the JSON, for example
    // search={"text":"Demo"}. Frames from the server are plain JSON with the name under "command".
    // The call returns at once; use take() or sync() to wait for the effect.
    void send(const QString &command, const QJsonObject &json)
    {
        socket.sendTextMessage(command + QLatin1Char('=') + compact(json));
    }

    // Waits for the first frame of the command and takes it out; empty when none came.
    QJsonObject take(const QString &command, int timeout = 10000)
    {
        // The index is shared with the predicate below, which leaves the position of the match in
        // it.
        int at = -1;
        const bool arrived = ServerTest::waitForFrames(
            socket,
            [&] {
                // The scan starts afresh each time, so a frame that arrived before take() was
                // called is found too. Frames of other commands are passed over and keep their
                // place and order for frames().
                for (at = 0; at < received.size(); ++at) {
                    if (object(at).value(QStringLiteral("command")).toString() == command)
                        return true;
                }
                // After a search without success the index equals the size of the list. Setting it
                // back to -1 keeps it from being used as a position.
                at = -1;
                return false;
            },
            timeout);
        if (!arrived || at < 0)
            return QJsonObject();
        // The frame is parsed before it is removed, as the index would name another frame
        // afterwards. The result is raw: keys, times and ids are not normalised.
        const QJsonObject found = object(at);
        received.removeAt(at);
        return found;
    }

    // Everything the server sent before this round trip has arrived.
    bool sync()
    {
        // Frames on one WebSocket arrive in order, so once the answer to this request is here,
        // what was sent before it is here too. The answer is taken out and does not disturb what
        // frames() reports. The server answers this before a login as well, so greeted strangers
        // can use it.
        send(QStringLiteral("getServerInfo"), QJsonObject());
        return !take(QStringLiteral("server_info")).isEmpty();
    }

    // Shows the frames not yet taken, in order of arrival and ready to compare with expected
    // texts. Nothing is removed, so a test that compares twice must clear the record between the
    // steps.
    QStringList frames() const
    {
        QStringList list;
        for (int i = 0; i < received.size(); ++i)
            list << compact(normalised(object(i)));
        return list;
    }

    // The position must lie within the record. A text that is not a JSON object gives an empty
    // object, which then matches no command in take().
    QJsonObject object(int at) const
    {
        return QJsonDocument::fromJson(received.at(at).toUtf8()).object();
    }

    // Tests reach for the socket directly to close or abort a connection and to see whether it is
    // still open.
    QWebSocket socket;
    // Raw texts in order of arrival, without those that take() removed.
    QStringList received;
};

// The demo fixture's conversation keys in hex: "dialog 1001-1002" or "chat 5001" → version → key.
QMap<QString, QMap<QString, QString>> fixtureKeys()
{
    QFile file(KorvainTestServer::fixturePath(QStringLiteral("demo.json")));
    file.open(QIODevice::ReadOnly);
    QMap<QString, QMap<QString, QString>> keys;
    // Each entry of the fixture belongs either to a pair of users or to a chat. The names built
    // from it are the same texts that the data rows use, so a row's "conversation" column can be
    // looked up here directly.
    for (const QJsonValue &value :
         QJsonDocument::fromJson(file.readAll()).object().value("conversation_keys").toArray()) {
        const QJsonObject entry = value.toObject();
        const QJsonArray users = entry.value("users").toArray();
        // An entry with no users is a chat. For a dialog the two ids are written in the fixture's
        // order, so the pair 1001 and 1002 is found as "dialog 1001-1002" and not the other way
        // round; notes to oneself are "dialog 1001-1001".
        const QString name =
            users.isEmpty()
                ? QStringLiteral("chat %1").arg(entry.value("chat").toInt())
                : QStringLiteral("dialog %1-%2").arg(users.at(0).toInt()).arg(users.at(1).toInt());
        const QJsonObject versions = entry.value("keys").toObject();
        // Versions are kept as text, as they are JSON keys in the fixture, and the keys as hex.
        // conversationKeys() and demoHistory() compare in that form.
        for (auto it = versions.constBegin(); it != versions.constEnd(); ++it)
            keys[name].insert(it.key(), it.value().toString());
    }
    return keys;
}

} // namespace

// Qt Test runs the private slots as tests, except init(), cleanup() and those ending in "_data",
// which supply rows. Each row gets its own server and fixture, so a command that changes contacts
// or unread counts cannot affect the next row.
class TestServerDirectory : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void search_data();
    void search();
    void commands_data();
    void commands();
    void commandsBeforeLogInAreIgnored();
    void subscriptionAccepted();
    void subscriptionDeclined();
    void presence();
    void contactListShowsPresence();
    void pushTo();
    void requests_data();
    void requests();
    void conversationKeys_data();
    void conversationKeys();
    void newChatKeyPushed();
    void historyPagedToTheEnd_data();
    void historyPagedToTheEnd();
    void demoHistory();
    void messagesKeptAsSentAndPushed();
    void notificationRowsKeptInHistory();
    void dialogKeysForBothSides();
    void sessions();
    void sessionsBeforeLogIn();

private:
    // Gives null when the greeting or the login fails, so callers check the pointer before use.
    // The peer belongs to the list below and lives until cleanup(). Without a login the connection
    // is greeted and stays anonymous.
    Peer *openPeer(const QString &login = QString(), const QByteArray &session = QByteArray());
    // Every peer has received all the server sent so far; then the records start afresh.
    bool syncAll(bool clear = false);

    // Created in init() and deleted in cleanup() for each run of a test. Tests also look into its
    // state directly, since it runs in the same process.
    KorvainTestServer *server = nullptr;
    // Owns every connection of the running test in order of opening. The peers sit on the heap, so
    // pointers handed out by openPeer() stay valid when the vector grows.
    std::vector<std::unique_ptr<Peer>> peers;
    // The first connection of each account. It owns nothing; a second connection of the same
    // account is reached through the pointer openPeer() returned.
    QMap<QString, Peer *> byLogin;
};

// The fixture is loaded before the server listens, so the first client already meets the demo
// accounts and their history.
void TestServerDirectory::init()
{
    server = new KorvainTestServer(this);
    QVERIFY(server->state().load(KorvainTestServer::fixturePath(QStringLiteral("demo.json"))));
    QVERIFY(server->listen());
    server->setSpeaksProtocol(true);
    // Read after loading and before a test sends anything. From here on a record made by the test
    // has this id or a higher one, which is what normalised() counts from.
    firstNewId = server->state().nextHistoryId();
}

void TestServerDirectory::cleanup()
{
    // The map goes first because it points into the list of peers, and the peers go before the
    // server they are connected to. Clearing the pointer as well keeps a later step from finding a
    // deleted server.
    byLogin.clear();
    peers.clear();
    delete server;
    server = nullptr;
}

Peer *TestServerDirectory::openPeer(const QString &login, const QByteArray &session)
{
    // The peer is stored before it is opened, so a failed one is still owned and destroyed in
    // cleanup().
    peers.push_back(std::make_unique<Peer>());
    Peer *peer = peers.back().get();
    // The login is tried just when the connection was greeted and a login was named; a failure of
    // either step gives null.
    if (!peer->open(server->port(), session) || (!login.isEmpty() && !peer->logIn(login)))
        return nullptr;
    // A later connection of the same account does not replace the first one, so byLogin keeps
    // pointing at the same peer throughout a test.
    if (!login.isEmpty() && !byLogin.contains(login))
        byLogin.insert(login, peer);
    return peer;
}

bool TestServerDirectory::syncAll(bool clear)
{
    // One round trip per peer, in order of opening. After it, an empty record means the server
    // really sent nothing and not that a frame is still under way.
    for (const auto &peer : peers) {
        // A connection that a test closed on purpose would never answer and would hold the test up
        // until the timeout, so it is left out.
        if (peer->socket.state() != QAbstractSocket::ConnectedState)
            continue;
        if (!peer->sync())
            return false;
        // Used after setting up, to drop greetings, presence news and the like, so that a test
        // compares just what its own command caused.
        if (clear)
            peer->received.clear();
    }
    return true;
}

// Each row gives the searching account, the text and the expected list as JSON. The rows together
// show the rules: login or name, any case, any position, at least three characters after trimming,
// and never the searcher.
void TestServerDirectory::search_data()
{
    QTest::addColumn<QString>("searcher");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("results");

    // The "auth" value is the searcher's view of the account: alice has bob and carol as
    // authorised contacts, while dave is in no list of hers and shows as "undefined".
    const QString bob = R"({"auth":"authed","id":1002,"login":"bob","name":"Bob Demo"})";
    const QString carol = R"({"auth":"authed","id":1003,"login":"carol","name":"Carol Demo"})";
    const QString dave = R"({"auth":"undefined","id":1004,"login":"dave","name":"Dave Demo"})";
    // "Demo" is part of all four names, so the answer would hold alice too if the searcher were
    // not left out.
    QTest::newRow("by name, the searcher left out")
        << "alice"
        << "Demo" << QString("[%1,%2,%3]").arg(bob, carol, dave);
    QTest::newRow("by login, any case") << "alice"
                                        << "BOB" << QString("[%1]").arg(bob);
    // The text spans the blank between the two names of "Dave Demo", so matching is by substring
    // of the whole name and not word by word.
    QTest::newRow("inside the name") << "alice"
                                     << "ave d" << QString("[%1]").arg(dave);
    QTest::newRow("a non-contact finds a contact of others")
        << "dave"
        << "alice"
        << R"([{"auth":"undefined","id":1001,"login":"alice","name":"Alice Demo"}])";
    // Alice is the one match and is left out, which still gives an answer with an empty list.
    QTest::newRow("only oneself") << "alice"
                                  << "alice"
                                  << "[]";
    QTest::newRow("nothing") << "alice"
                             << "zorro"
                             << "[]";
    // "da" is part of dave's login, so the empty result comes from the length and not from a lack
    // of matches. "BOB" above shows that three characters are enough.
    QTest::newRow("shorter than the search length") << "alice"
                                                    << "da"
                                                    << "[]";
    // With its blanks the text has six characters, without them two. The length must therefore be
    // measured after trimming.
    QTest::newRow("blanks around a short text") << "alice"
                                                << "  bo  "
                                                << "[]";
    QTest::newRow("empty") << "alice"
                           << ""
                           << "[]";
}

void TestServerDirectory::search()
{
    QFETCH(QString, searcher);
    QFETCH(QString, text);
    QFETCH(QString, results);
    // Two connections of the same account are opened, so the test can tell an answer to the asking
    // connection from a push to the account.
    Peer *peer = openPeer(searcher);
    QVERIFY(peer);
    Peer *other = openPeer(searcher);
    QVERIFY(other);
    QVERIFY(syncAll(true));

    peer->send(QStringLiteral("search"), QJsonObject{{"text", text}});
    QVERIFY(syncAll());
    // The whole record is compared, so a second frame or a missing answer fails too.
    QCOMPARE(peer->frames(),
             QStringList{R"({"command":"search","search_results":)" + results + "}"});
    // An answer, not news: the account's other connection gets nothing.
    QCOMPARE(other->frames(), QStringList());
}

// Each row names who sends what, the frames each account must receive and the state afterwards. An
// account that is not named in the frames must receive nothing, and a row that leaves out a state
// key does not check it.
void TestServerDirectory::commands_data()
{
    QTest::addColumn<QString>("actor");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("json");
    QTest::addColumn<FrameLists>("frames");
    QTest::addColumn<Texts>("state"); // "<login>.<contacts|groups|chats|unread>" → JSON

    // The fixture's state, expected again by rows whose command is refused or changes no contact
    // or group. A contact without "group_id" is in no group.
    const Texts untouched{
        {"alice.contacts",
         R"([{"auth":"authed","group_id":1,"id":1002},{"auth":"authed","id":1003}])"},
        {"alice.groups", R"([{"id":1,"name":"Друзья"}])"},
        {"bob.contacts", R"([{"auth":"authed","id":1001}])"}};
    const QString aliceChats =
        R"([{"id":5001,"name":"Demo chat","owner":1001,"users":[1001,1002,1003]},)"
        R"({"id":5002,"name":" ","owner":1002,"users":[1001,1002]}])";

    // Adding tells alice alone. The contact starts as "temporary", and dave neither hears of it
    // nor gets a contact in return; that takes a subscription request.
    QTest::newRow("add a non-contact")
        << "alice"
        << "contactAdd"
        << R"({"contact_id":1004,"open_after":true,"type":"user"})"
        << FrameLists{{"alice",
                       {R"({"command":"contact_update","contact":{"auth":"temporary","id":1004,)"
                        R"("login":"dave","name":"Dave Demo","pub_key":"<pem>","status":"online"}})"}}}
        << Texts{{"alice.contacts",
                  R"([{"auth":"authed","group_id":1,"id":1002},)"
                  R"({"auth":"authed","id":1003},{"auth":"temporary","id":1004}])"},
                 {"dave.contacts", "[]"}};
    // The answer shows the contact as it stands. Bob must stay "authed" and in group 1, where a
    // plain insert would have reset him to a temporary contact without a group.
    QTest::newRow("add a contact again")
        << "alice"
        << "contactAdd"
        << R"({"contact_id":1002,"open_after":false,"type":"user"})"
        << FrameLists{{"alice",
                       {R"({"command":"contact_update","contact":{"auth":"authed","group_id":1,)"
                        R"("id":1002,"login":"bob","name":"Bob Demo","pub_key":"<pem>","status":"online"}})"}}}
        << untouched;
    // A refused command is met with silence, not with an error frame, so the row expects no frames
    // at all.
    QTest::newRow("add oneself") << "alice"
                                 << "contactAdd"
                                 << R"({"contact_id":1001,"open_after":true,"type":"user"})"
                                 << FrameLists() << untouched;
    QTest::newRow("add an unknown account")
        << "alice"
        << "contactAdd"
        << R"({"contact_id":999,"open_after":true,"type":"user"})" << FrameLists() << untouched;

    // The deletion is also a history record, hence the message id and time. Both sides get the
    // very same frame, with the one who deleted in "from".
    const QString removed =
        R"({"command":"contact_delete","from":1001,"msg":"user","msg_id":1,"receivedtime":"<now>","to":1002})";
    // Alice loses the entry and with it the group it was in. Bob keeps his, but it falls from
    // "authed" to "temporary".
    QTest::newRow("delete a contact: both sides are told, the other keeps a temporary one")
        << "alice"
        << "contactDelete"
        << R"({"contact_id":1002})" << FrameLists{{"alice", {removed}}, {"bob", {removed}}}
        << Texts{{"alice.contacts", R"([{"auth":"authed","id":1003}])"},
                 {"bob.contacts", R"([{"auth":"temporary","id":1001}])"}};
    QTest::newRow("delete a non-contact") << "alice"
                                          << "contactDelete"
                                          << R"({"contact_id":1004})" << FrameLists() << untouched;

    // Carol gains group 1 beside bob. The order of the contacts does not change with the group.
    QTest::newRow("move into a group")
        << "alice"
        << "moveUserToGroup"
        << R"({"groupId":1,"userId":1003})"
        << FrameLists{{"alice",
                       {R"({"command":"move_user_to_group","group_id":1,"user_id":1003})"}}}
        << Texts{
               {"alice.contacts",
                R"([{"auth":"authed","group_id":1,"id":1002},{"auth":"authed","group_id":1,"id":1003}])"}};
    // Group 0 stands for no group. The frame carries the 0, while the stored contact loses its
    // "group_id" altogether.
    QTest::newRow("move out of every group")
        << "alice"
        << "moveUserToGroup"
        << R"({"groupId":0,"userId":1002})"
        << FrameLists{{"alice",
                       {R"({"command":"move_user_to_group","group_id":0,"user_id":1002})"}}}
        << Texts{
               {"alice.contacts", R"([{"auth":"authed","id":1002},{"auth":"authed","id":1003}])"}};
    QTest::newRow("move into an unknown group")
        << "alice"
        << "moveUserToGroup"
        << R"({"groupId":9,"userId":1003})" << FrameLists() << untouched;
    QTest::newRow("move a non-contact")
        << "alice"
        << "moveUserToGroup"
        << R"({"groupId":1,"userId":1004})" << FrameLists() << untouched;

    // The name is trimmed before it is stored and sent, and the new group gets the id after the
    // existing 1.
    QTest::newRow("create a group")
        << "alice"
        << "createGroup"
        << R"({"name":" Работа "})"
        << FrameLists{{"alice", {R"({"command":"create_group","id":2,"name":"Работа"})"}}}
        << Texts{{"alice.groups", R"([{"id":1,"name":"Друзья"},{"id":2,"name":"Работа"}])"}};
    // Blanks alone trim to an empty name, which creates nothing.
    QTest::newRow("create a group without a name")
        << "alice"
        << "createGroup"
        << R"({"name":"  "})" << FrameLists() << untouched;
    QTest::newRow("rename a group")
        << "alice"
        << "updateGroup"
        << R"({"groupId":1,"name":"Семья"})"
        << FrameLists{{"alice", {R"({"command":"update_group","id":1,"name":"Семья"})"}}}
        << Texts{{"alice.groups", R"([{"id":1,"name":"Семья"}])"}};
    QTest::newRow("rename an unknown group")
        << "alice"
        << "updateGroup"
        << R"({"groupId":7,"name":"Семья"})" << FrameLists() << untouched;
    // Group ids belong to an account: group 1 is alice's, so bob's command finds no such group and
    // hers keeps its name.
    QTest::newRow("rename a group of another account")
        << "bob"
        << "updateGroup"
        << R"({"groupId":1,"name":"Семья"})" << FrameLists() << untouched;
    // Bob was in the group and stays a contact without one. Alice gets a single frame, with no
    // separate move for each member.
    QTest::newRow("delete a group: its members are in no group")
        << "alice"
        << "deleteGroup"
        << R"({"groupId":1})" << FrameLists{{"alice", {R"({"command":"delete_group","id":1})"}}}
        << Texts{
               {"alice.groups", "[]"},
               {"alice.contacts", R"([{"auth":"authed","id":1002},{"auth":"authed","id":1003}])"}};
    // Id 0 means no group in the contacts' entries, so there is nothing to delete under it.
    QTest::newRow("delete an unknown group") << "alice"
                                             << "deleteGroup"
                                             << R"({"groupId":0})" << FrameLists() << untouched;

    // Two frames in this order: the deletion, then the count that falls to 0 because the unread
    // messages are gone. Bob is told nothing.
    QTest::newRow("delete a dialog's history")
        << "alice"
        << "deleteHistory"
        << R"({"user_id":1002})"
        << FrameLists{{"alice",
                       {R"({"command":"history_deleted","from":1001,"user_id":1002})",
                        R"({"command":"unread_updated","count":0,"id":1002,"type":"user"})"}}}
        << Texts{{"alice.unread", R"({"chat":{"5001":4},"user":{"1003":1}})"}};
    // Alice starts with two unread messages from bob, and 2 - 2 = 0. An entry that reaches 0
    // leaves the stored counts. Bob's frame names the reader, 1001, while alice's names the
    // dialog, 1002.
    QTest::newRow("read a dialog")
        << "alice"
        << "sendReaded"
        << R"({"msg_ids":[7,8],"user_id":1002})"
        << FrameLists{{"alice",
                       {R"({"command":"unread_updated","count":0,"id":1002,"type":"user"})"}},
                      {"bob",
                       {R"({"command":"chat.messages.wasRead","payload":{"msg_ids":[7,8],"user_id":1001}})"}}}
        << Texts{{"alice.unread", R"({"chat":{"5001":4},"user":{"1003":1}})"}};
    // The same id twice counts once: 2 - 1 = 1 stays unread. Bob's frame still repeats the list as
    // alice sent it.
    QTest::newRow("read part of a dialog")
        << "alice"
        << "sendReaded"
        << R"({"msg_ids":[7,7],"user_id":1002})"
        << FrameLists{{"alice",
                       {R"({"command":"unread_updated","count":1,"id":1002,"type":"user"})"}},
                      {"bob",
                       {R"({"command":"chat.messages.wasRead","payload":{"msg_ids":[7,7],"user_id":1001}})"}}}
        << Texts{{"alice.unread", R"({"chat":{"5001":4},"user":{"1002":1,"1003":1}})"}};
    // Bob has no count for carol, so he gets no update about it, yet carol is still told that her
    // message was read.
    QTest::newRow("read a dialog with nothing unread")
        << "bob"
        << "sendReaded"
        << R"({"msg_ids":[3],"user_id":1003})"
        << FrameLists{{"carol",
                       {R"({"command":"chat.messages.wasRead","payload":{"msg_ids":[3],"user_id":1002}})"}}}
        << Texts{{"bob.unread", R"({"chat":{},"user":{"1001":1}})"}};
    // An empty list means the whole dialog: the count goes to 0, but with no ids to name there is
    // no frame for bob.
    QTest::newRow("mark a whole dialog read: no message named, none told read")
        << "alice"
        << "sendReaded"
        << R"({"msg_ids":[],"user_id":1002})"
        << FrameLists{{"alice",
                       {R"({"command":"unread_updated","count":0,"id":1002,"type":"user"})"}}}
        << Texts{{"alice.unread", R"({"chat":{"5001":4},"user":{"1003":1}})"}};
    // Id 0 names no message. The list is not empty, so it must not be taken for the whole dialog
    // either: both counts stay and no frame is sent.
    QTest::newRow("read no message")
        << "alice"
        << "sendReaded"
        << R"({"msg_ids":[0],"user_id":1002})" << FrameLists()
        << Texts{{"alice.unread", R"({"chat":{"5001":4},"user":{"1002":2,"1003":1}})"}};
    // Three of the four unread messages are named, and 4 - 3 = 1 remains. Unlike in a dialog, the
    // other members are not told who read what.
    QTest::newRow("read a chat")
        << "alice"
        << "sendReadedChat"
        << R"({"chat_id":5001,"msg_ids":[1,2,3]})"
        << FrameLists{{"alice",
                       {R"({"command":"unread_updated","count":1,"id":5001,"type":"chat"})"}}}
        << Texts{{"alice.unread", R"({"chat":{"5001":1},"user":{"1002":2,"1003":1}})"}};
    // As with dialogs, an empty list covers the whole chat, and the entry disappears once its
    // count is 0.
    QTest::newRow("mark a whole chat read")
        << "alice"
        << "sendReadedChat"
        << R"({"chat_id":5001,"msg_ids":[]})"
        << FrameLists{{"alice",
                       {R"({"command":"unread_updated","count":0,"id":5001,"type":"chat"})"}}}
        << Texts{{"alice.unread", R"({"chat":{},"user":{"1002":2,"1003":1}})"}};
    QTest::newRow("read a chat one is not in")
        << "carol"
        << "sendReadedChat"
        << R"({"chat_id":5001,"msg_ids":[1]})" << FrameLists()
        << Texts{{"alice.unread", R"({"chat":{"5001":4},"user":{"1002":2,"1003":1}})"}};
    // The first frame carries the chat id as a string and the second as a number, and the
    // comparison keeps that difference. Clearing empties alice's view and her count; she stays a
    // member and the others hear nothing.
    QTest::newRow("clear a chat: its id as text")
        << "alice"
        << "clearChatHistory"
        << R"({"chat_id":5001})"
        << FrameLists{{"alice",
                       {R"({"chat_id":"5001","command":"chat_history_cleared"})",
                        R"({"command":"unread_updated","count":0,"id":5001,"type":"chat"})"}}}
        << Texts{{"alice.unread", R"({"chat":{},"user":{"1002":2,"1003":1}})"},
                 {"alice.chats", aliceChats}};

    const QString chatRemoved = R"({"chat_id":5001,"command":"chat_removed"})";
    // Alice owns chat 5001, so it is removed for bob and carol as well, each with the same frame.
    // Her unread count for it goes too, while chat 5002 stays in her list.
    QTest::newRow("the owner removes a chat: gone for every member")
        << "alice"
        << "removeChatById"
        << R"({"chat_id":5001})"
        << FrameLists{{"alice", {chatRemoved}}, {"bob", {chatRemoved}}, {"carol", {chatRemoved}}}
        << Texts{{"alice.chats", R"([{"id":5002,"name":" ","owner":1002,"users":[1001,1002]}])"},
                 {"bob.chats", "[]"},
                 {"carol.chats", "[]"},
                 {"alice.unread", R"({"chat":{},"user":{"1002":2,"1003":1}})"}};
    // Bob is a member and not the owner, so the chat lives on without him: its users go from 1001,
    // 1002, 1003 to 1001, 1003. He gets the removal, the remaining two the updated chat.
    QTest::newRow("a member removes a chat: leaves it, the others see it without")
        << "bob"
        << "removeChatById"
        << R"({"chat_id":5001})"
        << FrameLists{{"bob", {chatRemoved}},
                      {"alice",
                       {R"({"chat":{"id":5001,"name":"Demo chat","owner":1001,"users":[1001,1003]},)"
                        R"("command":"chat_update"})"}},
                      {"carol",
                       {R"({"chat":{"id":5001,"name":"Demo chat","owner":1001,"users":[1001,1003]},)"
                        R"("command":"chat_update"})"}}}
        << Texts{{"bob.chats", "[]"},
                 {"carol.chats", R"([{"id":5001,"name":"Demo chat","owner":1001,"users":[1001,1003]}])"},
                 {"alice.chats",
                  R"([{"id":5001,"name":"Demo chat","owner":1001,"users":[1001,1003]},)"
                  R"({"id":5002,"name":" ","owner":1002,"users":[1001,1002]}])"}};
    QTest::newRow("remove an unknown chat")
        << "alice"
        << "removeChatById"
        << R"({"chat_id":777})" << FrameLists() << Texts{{"alice.chats", aliceChats}};

    // Both sides receive this same frame. Its id is 1 because the request is the first history
    // record that the test makes.
    const QString request =
        R"({"command":"subscribe_request","from":1004,"msg_id":1,"receivedtime":"<now>","to":1001})";
    // The asker waits for the answer; the asked one has a contact not yet authorised, and the
    // request's row to answer.
    QTest::newRow("ask for a subscription: each side learns of the other")
        << "dave"
        << "subscribeRequest"
        << R"({"to":1001})"
        << FrameLists{{"dave",
                       {R"({"command":"contact_update","contact":{"auth":"requested","id":1001,)"
                        R"("login":"alice","name":"Alice Demo","pub_key":"<pem>","status":"online"}})",
                        request}},
                      {"alice",
                       {R"({"command":"contact_update","contact":{"auth":"temporary","id":1004,)"
                        R"("login":"dave","name":"Dave Demo","pub_key":"<pem>","status":"online"}})",
                        request}}}
        << Texts{{"dave.contacts", R"([{"auth":"requested","id":1001}])"},
                 {"alice.contacts",
                  R"([{"auth":"authed","group_id":1,"id":1002},)"
                  R"({"auth":"authed","id":1003},{"auth":"temporary","id":1004}])"},
                 // The request is a history record: unread for alice until she reads it.
                 {"alice.unread", R"({"chat":{"5001":4},"user":{"1002":2,"1003":1,"1004":1}})"}};
    // Both already have each other as "authed", so the "contact_update" frames of the row above
    // are missing. The request itself is still recorded and sent to both.
    QTest::newRow("ask an authorised contact: no contact changes")
        << "bob"
        << "subscribeRequest"
        << R"({"to":1001})"
        << FrameLists{{"alice",
                       {R"({"command":"subscribe_request","from":1002,"msg_id":1,"receivedtime":"<now>","to":1001})"}},
                      {"bob",
                       {R"({"command":"subscribe_request","from":1002,"msg_id":1,"receivedtime":"<now>","to":1001})"}}}
        << untouched;
    QTest::newRow("ask oneself") << "alice"
                                 << "subscribeRequest"
                                 << R"({"to":1001})" << FrameLists() << untouched;
}

void TestServerDirectory::commands()
{
    QFETCH(QString, actor);
    QFETCH(QString, command);
    QFETCH(QString, json);
    QFETCH(FrameLists, frames);
    QFETCH(Texts, state);
    // All four accounts log in, whoever acts. Contacts in the expected frames therefore show as
    // "online", and frames sent to an account that is not concerned are noticed.
    for (const QString &login : Logins)
        QVERIFY(openPeer(login));
    QVERIFY(syncAll(true));

    byLogin.value(actor)->send(command, QJsonDocument::fromJson(json.toUtf8()).object());
    QVERIFY(syncAll());
    // An account missing from the row's frames yields an empty list here, so silence is checked
    // for it as strictly as frames are for the others.
    for (const QString &login : Logins)
        QCOMPARE(byLogin.value(login)->frames(), frames.value(login));

    TestServerState &data = server->state();
    // A key such as "alice.contacts" is split at the dot into the account and the part of its
    // state to read.
    for (auto it = state.constBegin(); it != state.constEnd(); ++it) {
        const QString login = it.key().section(QLatin1Char('.'), 0, 0);
        const QString kind = it.key().section(QLatin1Char('.'), 1);
        QJsonValue value;
        // A kind other than the three named here is read as the unread counts, so a misspelt key
        // is compared with those.
        if (kind == QLatin1String("contacts"))
            value = data.contacts(login);
        else if (kind == QLatin1String("groups"))
            value = data.groups(login);
        else if (kind == QLatin1String("chats"))
            value = data.chats(login);
        else
            value = data.findAccount(login)->unread;
        // The state is compared without normalising, so a part that holds times or new ids cannot
        // be checked this way.
        QCOMPARE(compact(value), it.value());
    }
}

void TestServerDirectory::commandsBeforeLogInAreIgnored()
{
    QVERIFY(openPeer(QStringLiteral("bob")));
    Peer *stranger = openPeer();
    QVERIFY(stranger);
    QVERIFY(syncAll(true));
    // One command that reads, one that changes contacts and one that creates something: none may
    // have an effect or get an answer before the login.
    stranger->send(QStringLiteral("search"), QJsonObject{{"text", "Demo"}});
    stranger->send(QStringLiteral("contactDelete"), QJsonObject{{"contact_id", 1002}});
    stranger->send(QStringLiteral("createGroup"), QJsonObject{{"name", "X"}});
    QVERIFY(syncAll());
    // Covers bob as well as the stranger, so neither an answer nor a push to a logged-in account
    // goes unnoticed.
    for (const auto &peer : peers)
        QCOMPARE(peer->frames(), QStringList());
    // Bob's one contact, alice, is still there although the stranger asked for a deletion.
    QCOMPARE(server->state().contacts(QStringLiteral("bob")).size(), 1);
}

// Request, then acceptance: both sides authorised, as a fresh contact list shows them.
void TestServerDirectory::subscriptionAccepted()
{
    Peer *alice = openPeer(QStringLiteral("alice"));
    Peer *dave = openPeer(QStringLiteral("dave"));
    QVERIFY(alice && dave);
    // Dave adds alice first, which makes her a temporary contact. The request then has to turn
    // that existing entry into "requested", which is checked below.
    dave->send(QStringLiteral("contactAdd"),
               QJsonObject{{"contact_id", 1001}, {"type", "user"}, {"open_after", true}});
    dave->send(QStringLiteral("subscribeRequest"), QJsonObject{{"to", 1001}});
    QVERIFY(syncAll(true));
    QCOMPARE(compact(server->state().contactEntry(1004, 1001)),
             QStringLiteral(R"({"auth":"requested","id":1001})"));

    // Only the asked side can accept.
    dave->send(QStringLiteral("subscribeAccept"), QJsonObject{{"to", 1001}});
    // Dave accepted his own request. Neither side may get a frame from that, and the request must
    // stay open for alice's answer.
    QVERIFY(syncAll());
    QCOMPARE(alice->frames(), QStringList());
    QCOMPARE(dave->frames(), QStringList());

    alice->send(QStringLiteral("subscribeAccept"), QJsonObject{{"to", 1004}});
    QVERIFY(syncAll());
    // The id is 2: the request took 1, and dave's ignored acceptance made no record.
    const QString accepted =
        R"({"command":"subscribe_accepted","from":1001,"msg_id":2,"receivedtime":"<now>","to":1004})";
    // On each side the contact's new state comes before the acceptance. Each sees the other one in
    // the contact, but the acceptance itself is the same frame for both.
    QCOMPARE(
        alice->frames(),
        (QStringList{R"({"command":"contact_update","contact":{"auth":"authed","id":1004,)"
                     R"("login":"dave","name":"Dave Demo","pub_key":"<pem>","status":"online"}})",
                     accepted}));
    QCOMPARE(
        dave->frames(),
        (QStringList{R"({"command":"contact_update","contact":{"auth":"authed","id":1001,)"
                     R"("login":"alice","name":"Alice Demo","pub_key":"<pem>","status":"online"}})",
                     accepted}));
    QCOMPARE(compact(server->state().contactEntry(1001, 1004)),
             QStringLiteral(R"({"auth":"authed","id":1004})"));
    QCOMPARE(compact(server->state().contactEntry(1004, 1001)),
             QStringLiteral(R"({"auth":"authed","id":1001})"));
    // The answer uses the request up. That is why the second acceptance below has nothing to work
    // on.
    QVERIFY(server->state().subscriptionRequests.isEmpty());

    // Answered once: a second acceptance changes nothing.
    dave->received.clear();
    alice->received.clear();
    alice->send(QStringLiteral("subscribeAccept"), QJsonObject{{"to", 1004}});
    QVERIFY(syncAll());
    QCOMPARE(alice->frames(), QStringList());
}

void TestServerDirectory::subscriptionDeclined()
{
    Peer *alice = openPeer(QStringLiteral("alice"));
    Peer *dave = openPeer(QStringLiteral("dave"));
    QVERIFY(alice && dave);
    dave->send(QStringLiteral("subscribeRequest"), QJsonObject{{"to", 1001}});
    // This drops the frames of the request, so the comparisons below show the refusal alone. The
    // request has taken record id 1 by now.
    QVERIFY(syncAll(true));

    alice->send(QStringLiteral("subscribeCancel"), QJsonObject{{"to", 1004}});
    QVERIFY(syncAll());
    const QString canceled =
        R"({"command":"subscribe_canceled","from":1001,"msg_id":2,"receivedtime":"<now>","to":1004})";
    // Alice never had dave authorised: her contact stays as it was.
    QCOMPARE(alice->frames(), QStringList{canceled});
    QCOMPARE(compact(server->state().contactEntry(1001, 1004)),
             QStringLiteral(R"({"auth":"temporary","id":1004})"));
    // Dave's entry falls back from "requested" to "temporary", so he gets a contact update before
    // the refusal, where alice gets just the refusal.
    QCOMPARE(
        dave->frames(),
        (QStringList{R"({"command":"contact_update","contact":{"auth":"temporary","id":1001,)"
                     R"("login":"alice","name":"Alice Demo","pub_key":"<pem>","status":"online"}})",
                     canceled}));
    QVERIFY(server->state().subscriptionRequests.isEmpty());
}

void TestServerDirectory::presence()
{
    // Bob and dave watch from the two sides of the rule: bob is a contact of alice, dave is not.
    Peer *bob = openPeer(QStringLiteral("bob"));
    Peer *dave = openPeer(QStringLiteral("dave"));
    QVERIFY(bob && dave);
    QVERIFY(syncAll(true));
    const QString online = R"({"command":"status","id":1001,"status":"online"})";
    const QString offline = R"({"command":"status","id":1001,"status":"offline"})";

    // Greeted, not yet logged in: nobody is told.
    Peer *alice = openPeer();
    QVERIFY(alice);
    QVERIFY(syncAll());
    QCOMPARE(bob->frames(), QStringList());
    // A connection alone does not make an account online; it takes the login that follows.
    QVERIFY(!server->isOnline(QStringLiteral("alice")));

    QVERIFY(alice->logIn(QStringLiteral("alice")));
    QVERIFY(syncAll());
    QVERIFY(server->isOnline(QStringLiteral("alice")));
    // The one frame proves that the earlier greeting caused none, as the record was not cleared in
    // between.
    QCOMPARE(bob->frames(), QStringList{online});
    QCOMPARE(dave->frames(), QStringList()); // not a contact of alice
    bob->received.clear();

    // A second session changes nothing; only the last one going offline does.
    Peer *second = openPeer(QStringLiteral("alice"));
    // Alice now has two logged-in connections. What bob hears of the second login is checked
    // together with the closing of the first one below.
    QVERIFY(second);
    // The spy is set up before the close, as a signal that came earlier would be missed and the
    // wait below would run into its timeout.
    QSignalSpy closed(server, &KorvainTestServer::clientDisconnected);
    alice->socket.close();
    QVERIFY(closed.wait(10000));
    // The closed connection is skipped by syncAll(), so this waits for bob, dave and the second
    // session.
    QVERIFY(syncAll());
    QCOMPARE(bob->frames(), QStringList());
    QVERIFY(server->isOnline(QStringLiteral("alice")));

    // Logging out leaves the socket open, so the same connection can log in again further down.
    // Waiting for the answer makes sure that the server has handled it.
    second->send(QStringLiteral("logout"), QJsonObject());
    QVERIFY(!second->take(QStringLiteral("logout")).isEmpty());
    QVERIFY(syncAll());
    QCOMPARE(bob->frames(), QStringList{offline});
    QVERIFY(!server->isOnline(QStringLiteral("alice")));
    bob->received.clear();

    // A dropped connection goes offline too.
    QVERIFY(second->logIn(QStringLiteral("alice")));
    QVERIFY(syncAll());
    QCOMPARE(bob->frames(), QStringList{online});
    bob->received.clear();
    // Aborting drops the connection without the WebSocket closing handshake, as a lost network
    // would. No answer can be awaited on it, so the test polls the server's own view.
    second->socket.abort();
    QVERIFY(QTest::qWaitFor([&] { return !server->isOnline(QStringLiteral("alice")); }, 10000));
    QVERIFY(syncAll());
    QCOMPARE(bob->frames(), QStringList{offline});
}

// Bob is connected and carol is not, so the list must hold both values. Alice's own account is the
// first entry and counts as online too.
void TestServerDirectory::contactListShowsPresence()
{
    QVERIFY(openPeer(QStringLiteral("bob")));
    Peer *alice = openPeer(QStringLiteral("alice"));
    QVERIFY(alice);
    alice->send(QStringLiteral("getContactList"), QJsonObject{{"id", 1001}});
    // The answer's command name, "contact_list", differs from that of the request.
    const QJsonObject list = alice->take(QStringLiteral("contact_list"));
    QStringList statuses;
    for (const QJsonValue &user : list.value(QStringLiteral("users")).toArray())
        statuses << QStringLiteral("%1 %2")
                        .arg(user.toObject().value("id").toInt())
                        .arg(user.toObject().value("status").toString());
    QCOMPARE(statuses, (QStringList{"1001 online", "1002 online", "1003 offline"}));
}

void TestServerDirectory::pushTo()
{
    Peer *first = openPeer(QStringLiteral("bob"));
    Peer *second = openPeer(QStringLiteral("bob"));
    Peer *alice = openPeer(QStringLiteral("alice"));
    Peer *stranger = openPeer();
    QVERIFY(first && second && alice && stranger);
    QVERIFY(syncAll(true));

    const QJsonObject note{{"command", "chat_update"}, {"chat", QJsonObject{{"id", 5001}}}};
    // The result is the number of connections reached, two for bob, and not the number of
    // accounts.
    QCOMPARE(server->pushTo(QStringLiteral("bob"), note), 2);
    QCOMPARE(server->pushTo(QStringLiteral("carol"), note), 0); // not connected
    // An unknown login gives 0, the same as a known account that is not connected.
    QCOMPARE(server->pushTo(QStringLiteral("nobody"), note), 0);
    QVERIFY(syncAll());
    // The frame goes out with the content it was given; the keys appear in the other order because
    // QJsonObject sorts them.
    const QStringList expected{R"({"chat":{"id":5001},"command":"chat_update"})"};
    QCOMPARE(first->frames(), expected);
    QCOMPARE(second->frames(), expected);
    QCOMPARE(alice->frames(), QStringList());
    // A connection that has not logged in belongs to no account and is never a target.
    QCOMPARE(stranger->frames(), QStringList());
}

void TestServerDirectory::requests_data()
{
    // Each row expects exactly one answer. The "keyless" column names an account to strip of its
    // key pair before anybody logs in, which shows how answers look when a key is not known.
    QTest::addColumn<QString>("actor");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("keyless"); // an account whose key pair is taken away first

    // Without a key pair the "pub_key" member is left out, not sent empty. There is no "auth"
    // either, because carol is not in bob's contacts.
    QTest::newRow("a chat member who is no contact")
        << "bob"
        << "getContact"
        << R"({"contact_id":1003})"
        << R"({"command":"contact_update","contact":{"id":1003,"login":"carol","name":"Carol Demo",)"
           R"("status":"online"}})"
        << "carol";
    QTest::newRow("a chat member with a key pair")
        << "bob"
        << "getContact"
        << R"({"contact_id":1003})"
        << R"({"command":"contact_update","contact":{"id":1003,"login":"carol","name":"Carol Demo",)"
           R"("pub_key":"<pem>","status":"online"}})"
        << "";
    // An unknown id is answered with a null contact, so the asker is not left waiting.
    QTest::newRow("an unknown account") << "bob"
                                        << "getContact"
                                        << R"({"contact_id":999})"
                                        << R"({"command":"contact_update","contact":null})"
                                        << "";
    // The "action_id" of the request comes back in the answer, so a client can match the two.
    QTest::newRow("a public key")
        << "alice"
        << "getPublicKey"
        << R"({"action_id":3,"user_id":1002})"
        << R"({"action_id":3,"command":"public_key","public_key":"<pem>","user_id":1002})"
        << "";
    // Of the three ids just bob's has a key: carol's pair was taken away and 999 does not exist.
    // Both are left out of the payload without an error.
    QTest::newRow("public keys: those known")
        << "alice"
        << "keys.public_key.fetch"
        << R"({"action_id":4,"user_ids":[1002,1003,999]})"
        << R"({"action_id":4,"command":"keys.public_key.fetch","payload":{"1002":"<pem>"}})"
        << "carol";
    QTest::newRow("public keys: all known")
        << "alice"
        << "keys.public_key.fetch"
        << R"({"action_id":4,"user_ids":[1002,1003]})"
        << R"({"action_id":4,"command":"keys.public_key.fetch","payload":{"1002":"<pem>","1003":"<pem>"}})"
        << "";
    // A dialog without a key still gets a full answer: "group_keys" is empty, "chat_id" is 0, and
    // the public keys of both sides are there.
    QTest::newRow("a dialog key not made yet")
        << "alice"
        << "getGroupKey"
        << R"({"action_id":5,"user_id":1004})"
        << R"({"action_id":5,"chat_id":0,"command":"group_key","currtime":"<now>","from":1001,)"
           R"("group_keys":{},"my_pub_key":"<pem>","user_id":1004,"user_pub_key":"<pem>","your_id":1001})"
        << "";
    // For a chat "user_id" is 0, and the other side's public key and the current time are missing.
    // Both differ from the answer for a dialog above.
    QTest::newRow("a chat without keys")
        << "alice"
        << "getChatKey"
        << R"({"action_id":6,"chat_id":5002})"
        << R"({"action_id":6,"chat_id":5002,"command":"group_key","from":1001,"group_keys":{},)"
           R"("my_pub_key":"<pem>","user_id":0,"your_id":1001})"
        << "";
    // Chat 5001 does have keys, but dave is not a member. He gets the same shape of answer as for
    // a chat without any, so nothing tells him that there are some.
    QTest::newRow("a chat of others")
        << "dave"
        << "getChatKey"
        << R"({"action_id":7,"chat_id":5001})"
        << R"({"action_id":7,"chat_id":5001,"command":"group_key","from":1004,"group_keys":{},)"
           R"("my_pub_key":"<pem>","user_id":0,"your_id":1004})"
        << "";
    QTest::newRow("the file storage") << "dave"
                                      << "listFiles"
                                      << "{}"
                                      << R"({"command":"listFiles","files":[]})"
                                      << "";
    // A failure of this request is answered with a status and code, and names the file asked for.
    QTest::newRow("delete an unknown file")
        << "alice"
        << "deleteFile"
        << R"({"file_id":9})"
        << R"({"command":"deleteFile","error_code":120003,"file_id":9,"status":"error"})"
        << "";
}

// Requests answered to the asking connection only.
void TestServerDirectory::requests()
{
    QFETCH(QString, actor);
    QFETCH(QString, command);
    QFETCH(QString, json);
    QFETCH(QString, answer);
    QFETCH(QString, keyless);
    // The keys are removed in the server's state directly, before the logins, so the answers below
    // are made from the account as changed.
    if (!keyless.isEmpty()) {
        TestServerState::Account *account = server->state().findAccount(keyless);
        account->privateKey.clear();
        account->publicKey.clear();
    }
    for (const QString &login : Logins)
        QVERIFY(openPeer(login));
    QVERIFY(syncAll(true));

    byLogin.value(actor)->send(command, QJsonDocument::fromJson(json.toUtf8()).object());
    QVERIFY(syncAll());
    // The actor's connection must hold the answer and nothing else, and the three others must hold
    // nothing.
    for (const QString &login : Logins)
        QCOMPARE(byLogin.value(login)->frames(),
                 login == actor ? QStringList{answer} : QStringList());
}

// A new dialog key is kept for each side under one version; the next one gets the next version.
void TestServerDirectory::dialogKeysForBothSides()
{
    Peer *alice = openPeer(QStringLiteral("alice"));
    Peer *dave = openPeer(QStringLiteral("dave"));
    QVERIFY(alice && dave);
    // The part before the bar is alice's copy of the key and the part after it dave's. Plain marks
    // do, since the server keeps what it is given and never opens it.
    for (const char *keys : {"A0|B0", "A1|B1"}) {
        const QStringList pair = QString::fromLatin1(keys).split('|');
        alice->send(QStringLiteral("saveGroupKey"), QJsonObject{{"user_id", 1004},
                                                                {"my_group_key", pair.at(0)},
                                                                {"user_group_key", pair.at(1)}});
    }
    // Both keys must be stored before dave asks, because his request comes over another connection
    // and could otherwise be handled first.
    QVERIFY(syncAll(true));

    alice->send(QStringLiteral("getGroupKey"), QJsonObject{{"user_id", 1004}, {"action_id", 1}});
    dave->send(QStringLiteral("getGroupKey"), QJsonObject{{"user_id", 1001}, {"action_id", 2}});
    const QJsonObject mine = alice->take(QStringLiteral("group_key"));
    const QJsonObject theirs = dave->take(QStringLiteral("group_key"));
    // Versions count from 0 and are named "0_v" and "1_v". Alice finds her own copies A0 and A1,
    // dave below B0 and B1 under the same versions, so both sides agree on which key a version
    // means.
    QCOMPARE(compact(normalised(mine.value("group_keys"))),
             QStringLiteral(R"({"0_v":{"gdate":"<now>","group_key":"A0"},)"
                            R"("1_v":{"gdate":"<now>","group_key":"A1"}})"));
    QCOMPARE(compact(normalised(theirs.value("group_keys"))),
             QStringLiteral(R"({"0_v":{"gdate":"<now>","group_key":"B0"},)"
                            R"("1_v":{"gdate":"<now>","group_key":"B1"}})"));
    // This is the id of whoever asks, here dave, so one stored dialog is answered from each side's
    // point of view.
    QCOMPARE(theirs.value("your_id").toInt(), 1004);
}

// The security page's session list: own sessions with the device from the handshake and the
// ids cut short; ending one logs its connection out for good; an empty list ends all others.
void TestServerDirectory::sessions()
{
    // The server shows the first 16 characters of such an id, here "a1b2c3d4e5f6a7b8", and the
    // same short form is used to end a session.
    const QByteArray laptopSession = "a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6-laptop";
    const QByteArray phoneSession = "f0e1d2c3b4a5968778695a4b3c2d1e0f-phone";
    Peer *laptop = openPeer(QStringLiteral("alice"), laptopSession);
    Peer *phone = openPeer(QStringLiteral("alice"), phoneSession);
    Peer *bob = openPeer(QStringLiteral("bob"));
    QVERIFY(laptop && phone && bob);
    QVERIFY(syncAll(true));
    // The laptop always asks, so the list can be read again after each step, including those that
    // end the phone's session.
    auto listed = [laptop] {
        laptop->send(QStringLiteral("get_session_list"), QJsonObject());
        return compact(normalised(laptop->take(QStringLiteral("get_session_list"))));
    };
    // A session that comes with the fixture, so its last change lies in the past. The raw string
    // needs the delimiter "j" because the text itself contains a closing bracket followed by a
    // quote, which would end a plain one.
    const QString android =
        R"j({"device_os":"Android 14 (Pixel 7)","device_version":"3.8.5","ip":"198.51.100.23",)j"
        R"j("last_change":"<not now>","session_id":"7c2e91d4b05a4f3e"})j";
    const QString windows =
        R"j({"device_os":"Desktop (alice-laptop)","device_version":"3.8.7","ip":"203.0.113.75",)j"
        R"j("last_change":"<not now>","session_id":"e4a0f6b3918d42c7"})j";
    // The row of a session made by this test. Its device comes from the handshake's version
    // header, its address is the local one and its time is now.
    auto live = [](const char *id) {
        return QStringLiteral(R"j({"device_os":"Desktop (peer-host)","device_version":"3.8.7",)j"
                              R"j("ip":"127.0.0.1","last_change":"<now>","session_id":"%1"})j")
            .arg(QLatin1String(id));
    };
    const QString laptopRow = live("a1b2c3d4e5f6a7b8");
    const QString phoneRow = live("f0e1d2c3b4a59687");
    auto list = [](const QStringList &rows) {
        return QStringLiteral(R"({"command":"get_session_list","payload":[%1],"status":"ok"})")
            .arg(rows.join(','));
    };
    // The fixture's two sessions come first, then the live ones in the order they logged in.
    QCOMPARE(listed(), list({android, windows, laptopRow, phoneRow}));

    const QString ended = R"({"command":"terminate_session","status":"ok"})";
    // The phone's session is named by its short id and ended from the laptop. The laptop gets the
    // result, and the phone gets a "logout" it did not ask for.
    laptop->send(QStringLiteral("terminate_session"),
                 QJsonObject{{"session_list", QJsonArray{"f0e1d2c3b4a59687"}}});
    QCOMPARE(compact(laptop->take(QStringLiteral("terminate_session"))), ended);
    QCOMPARE(compact(phone->take(QStringLiteral("logout"))),
             QStringLiteral(R"({"command":"logout"})"));
    QCOMPARE(listed(), list({android, windows, laptopRow}));
    // The ended session is not resumed.
    Peer *again = openPeer(QString(), phoneSession);
    // The handshake with the ended session's id is still greeted, but it must not bring a login
    // with it.
    QVERIFY(again);
    QCOMPARE(server->loggedInAccount(), 0);

    // The session is already gone, so naming it a second time is an error and not a silent
    // success.
    laptop->send(QStringLiteral("terminate_session"),
                 QJsonObject{{"session_list", QJsonArray{"f0e1d2c3b4a59687"}}});
    QCOMPARE(
        compact(laptop->take(QStringLiteral("terminate_session"))),
        QStringLiteral(R"({"command":"terminate_session","error_code":11003,"status":"error"})"));

    // With an empty list every session but the asking one ends, including the two from the fixture
    // that have no connection here.
    laptop->send(QStringLiteral("terminate_session"), QJsonObject{{"session_list", QJsonArray()}});
    QCOMPARE(compact(laptop->take(QStringLiteral("terminate_session"))), ended);
    QCOMPARE(listed(), list({laptopRow}));
    QVERIFY(syncAll());
    // The laptop's own record holds nothing left over, so it was not logged out along with the
    // others.
    QCOMPARE(laptop->frames(), QStringList());
    // Another account's sessions are its own.
    QCOMPARE(server->state().findAccount(QStringLiteral("bob"))->sessions.size(), 1);

    // Logging out ends the session too.
    laptop->send(QStringLiteral("logout"), QJsonObject());
    QVERIFY(!laptop->take(QStringLiteral("logout")).isEmpty());
    // Alice's stored list is empty now, so the logout removes the session itself and not just the
    // login of this connection.
    QVERIFY(server->state().findAccount(QStringLiteral("alice"))->sessions.isEmpty());
}

void TestServerDirectory::sessionsBeforeLogIn()
{
    Peer *stranger = openPeer();
    QVERIFY(stranger);
    // These two answer a stranger with an error, where the commands in
    // commandsBeforeLogInAreIgnored() get no answer at all.
    for (const QString command : {"get_session_list", "terminate_session"}) {
        stranger->send(command, QJsonObject());
        QCOMPARE(
            compact(stranger->take(command)),
            QStringLiteral(R"({"command":"%1","error_code":3,"status":"error"})").arg(command));
    }
}

// The test class is declared in a source file, so its moc output has to be included here. The
// functions defined below it belong to slots already declared in the class, so their place in the
// file does not matter.
KORVAIN_SANDBOXED_TEST_MAIN(TestServerDirectory)
#include "tst_serverdirectory.moc"

void TestServerDirectory::conversationKeys_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonObject>("json");
    // A name as built by fixtureKeys(), under which the expected keys are looked up.
    QTest::addColumn<QString>("conversation");
    QTest::newRow("a dialog") << "alice"
                              << "getGroupKey" << QJsonObject{{"user_id", 1002}, {"action_id", 1}}
                              << "dialog 1001-1002";
    QTest::newRow("the same dialog from the other side")
        << "bob"
        << "getGroupKey" << QJsonObject{{"user_id", 1001}, {"action_id", 2}} << "dialog 1001-1002";
    // Alice's dialog with herself: her own id is given as the other user, and its keys are kept
    // under the pair 1001-1001.
    QTest::newRow("favourites") << "alice"
                                << "getGroupKey" << QJsonObject{{"user_id", 1001}, {"action_id", 3}}
                                << "dialog 1001-1001";
    QTest::newRow("a chat") << "bob"
                            << "getChatKey" << QJsonObject{{"chat_id", 5001}, {"action_id", 4}}
                            << "chat 5001";
}

// Every version of the conversation's key, each wrapped for the asking account alone.
void TestServerDirectory::conversationKeys()
{
    QFETCH(QString, login);
    QFETCH(QString, command);
    QFETCH(QJsonObject, json);
    QFETCH(QString, conversation);
    Peer *peer = openPeer(login);
    QVERIFY(peer);
    peer->send(command, json);
    const QJsonObject answer = peer->take(QStringLiteral("group_key"));
    QCOMPARE(answer.value("action_id"), json.value("action_id"));

    const QMap<QString, QString> expected = fixtureKeys().value(conversation);
    // A name that is missing in the fixture would give an empty map, and an empty answer would
    // then pass the final comparison.
    QVERIFY(!expected.isEmpty());
    QMap<QString, QString> keys;
    const QJsonObject groupKeys = answer.value("group_keys").toObject();
    for (auto it = groupKeys.constBegin(); it != groupKeys.constEnd(); ++it) {
        const QString wrapped = it.value().toObject().value("group_key").toString();
        // The last two characters of the version's name are cut off, so "1_v" becomes "1" as in
        // the fixture. The unwrapped key is turned into hex for the same reason.
        keys.insert(
            it.key().chopped(2),
            QString::fromLatin1(KorvainTestServer::unwrapForAccount(login, wrapped).toHex()));
        const QString other = login == QLatin1String("alice") ? "bob" : "alice";
        // The same wrapped text must not open with another account's key; unwrapping then gives an
        // empty result. Without this check, a server that wrapped for everybody alike would pass.
        QVERIFY2(KorvainTestServer::unwrapForAccount(other, wrapped).isEmpty(),
                 "opens for another account");
    }
    // Comparing whole maps catches a missing or extra version as well as a wrong key.
    QCOMPARE(keys, expected);
}

// A new chat key reaches every member in a "chat_update", wrapped for that member.
void TestServerDirectory::newChatKeyPushed()
{
    for (const QString &login : Logins)
        QVERIFY(openPeer(login));
    QVERIFY(syncAll(true));
    // 32 bytes, the 16-byte pattern written twice, so the test can recognise the key after
    // unwrapping.
    const QByteArray key =
        QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    // The result is the version given to the new key. The pushes below must name the same version.
    QCOMPARE(server->addChatKey(5001, key), 2);
    QVERIFY(syncAll());
    for (const QString &login : {"alice", "bob", "carol"}) {
        // Taking the frame out lets the last loop check that nothing else was sent.
        const QJsonObject update = byLogin.value(login)->take(QStringLiteral("chat_update"));
        QCOMPARE(update.value("key_version").toInt(), 2);
        QCOMPARE(update.value("chat").toObject().value("id").toInt(), 5001);
        // Each member opens the copy it received with its own key, and all of them must arrive at
        // the same bytes.
        QCOMPARE(KorvainTestServer::unwrapForAccount(login, update.value("group_key").toString()),
                 key);
    }
    // The three members' updates are gone from the records by now, so this shows that each got
    // exactly one and that dave, who is no member, got none.
    for (const QString &login : Logins)
        QCOMPARE(byLogin.value(login)->frames(), QStringList());
}

void TestServerDirectory::historyPagedToTheEnd_data()
{
    // The "json" column is the first page's request. Later pages add the oldest id seen so far.
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("conversation"); // whose records come back; none when empty
    QTest::newRow("a dialog") << "bob"
                              << "historyLoad" << QJsonObject{{"user_id", 1001}, {"count", 10}}
                              << "history_recv"
                              << "dialog 1001-1002";
    QTest::newRow("favourites") << "alice"
                                << "historyLoad" << QJsonObject{{"user_id", 1001}, {"count", 10}}
                                << "history_recv"
                                << "dialog 1001-1001";
    QTest::newRow("a chat") << "carol"
                            << "historyChatLoad" << QJsonObject{{"chat_id", 5001}, {"count", 10}}
                            << "history_chat_recv"
                            << "chat 5001";
    QTest::newRow("a dialog without history")
        << "dave"
        << "historyLoad" << QJsonObject{{"user_id", 1001}, {"count", 10}} << "history_recv"
        << "";
    // A stranger to the chat gets an empty page under the usual command and no error, the same as
    // for a conversation without history.
    QTest::newRow("a chat of others")
        << "dave"
        << "historyChatLoad" << QJsonObject{{"chat_id", 5001}, {"count", 10}} << "history_chat_recv"
        << "";
}

// Pages of ten below the oldest id named, newest first, then an empty page: each record once.
void TestServerDirectory::historyPagedToTheEnd()
{
    QFETCH(QString, login);
    QFETCH(QString, command);
    QFETCH(QJsonObject, json);
    QFETCH(QString, answer);
    QFETCH(QString, conversation);
    Peer *peer = openPeer(login);
    QVERIFY(peer);

    const TestServerState &state = server->state();
    // The expected records are copied from the server's state, so adjusting them for the asker
    // does not change what the server sends.
    QVector<QJsonObject> expected =
        conversation == QLatin1String("dialog 1001-1002") ? state.dialogHistory.value({1001, 1002})
        : conversation == QLatin1String("dialog 1001-1001")
            ? state.dialogHistory.value({1001, 1001})
        : conversation == QLatin1String("chat 5001") ? state.chatHistory.value(5001)
                                                     : QVector<QJsonObject>();
    // As the asker may see them: a closed message's text only for its sender.
    for (QJsonObject &record : expected)
        record = TestServerState::dialogRecordFor(state.findAccount(login)->id, record);
    // Collects the pages in the order of the stored history, oldest first.
    QVector<QJsonObject> seen;
    QString oldest;
    // The bound ends the loop should an empty page never come. It allows for 1000 records, and a
    // longer history would fail the comparison at the end.
    for (int page = 0; page < 100; ++page) {
        // Each page starts from the row's request again, so it carries a single "msg_id". The
        // first page has none and starts at the newest record.
        QJsonObject request = json;
        if (!oldest.isEmpty())
            request.insert(QStringLiteral("msg_id"), oldest);
        peer->send(command, request);
        const QJsonObject reply = peer->take(answer);
        // The answer repeats which conversation it belongs to, under "user_id" for dialogs and
        // "chat_id" for chats.
        QCOMPARE(reply.value(answer == QLatin1String("history_recv") ? "user_id" : "chat_id"),
                 json.value(json.contains("user_id") ? "user_id" : "chat_id"));
        const QJsonArray history = reply.value("history").toArray();
        if (history.isEmpty())
            break;
        QVERIFY(history.size() <= 10);
        for (const QJsonValue &record : history) {
            const int id = record.toObject().value("msg_id").toInt();
            // The oldest id is carried over from page to page, so ids must fall strictly within a
            // page and across its edge. A record repeated at the start of the next page fails
            // here.
            QVERIFY(oldest.isEmpty() || id < oldest.toInt());
            oldest = QString::number(id);
            // Records come newest first, so putting each one in front restores the stored order.
            seen.prepend(record.toObject());
        }
        // With 23 records the pages hold 10, 10 and 3. A page of fewer than ten is accepted just
        // when it completes the history, as a client may take it for the end.
        QVERIFY2(history.size() == 10 || seen.size() == expected.size(), "a short page mid-way");
    }
    QCOMPARE(seen, expected);
    // A row that names a conversation must have found records in it. Otherwise an empty history on
    // both sides would pass unnoticed.
    QCOMPARE(expected.isEmpty(), conversation.isEmpty());
}

// The demo conversation covers what the client's adapters must cope with.
void TestServerDirectory::demoHistory()
{
    const QVector<QJsonObject> dialog =
        server->state().dialogHistory.value(TestServerState::dialog(1001, 1002));
    // At ten records a page this makes for more than thirty pages. The size is printed when the
    // check fails.
    QVERIFY2(dialog.size() > 300, qPrintable(QString::number(dialog.size())));
    QSet<QString> types;
    QSet<int> versions;
    QSet<QDate> days;
    for (const QJsonObject &record : dialog) {
        types << record.value("type").toString();
        // Records without a text have no key version to speak of; reading it from them would add a
        // 0 to the set.
        if (record.contains("msg"))
            versions << record.value("key_version").toInt();
        days << QDateTime::fromSecsSinceEpoch(qint64(record.value("receivedtime").toDouble()))
                    .date();
    }
    // The kinds of record that must appear at least once. Removing one from the fixture fails with
    // its name as the message.
    for (const char *type :
         {"msg", "subscribe_request", "subscribe_accepted", "gk_request", "gk_sent", "missing_call",
          "call_invite", "contact_update", "poll_created"})
        QVERIFY2(types.contains(QLatin1String(type)), type);
    QVERIFY(days.size() >= 7);
    // One record under a version nobody holds.
    QVERIFY(versions.contains(7));
    // The dialog's texts use version 7, but the fixture has no key for it, so there is a message
    // that cannot be opened.
    QVERIFY(!fixtureKeys().value("dialog 1001-1002").contains("7"));
    QVERIFY(server->state().dialogHistory.value(TestServerState::dialog(1001, 1001)).size() >= 3);
    QVERIFY(types.contains(QStringLiteral("msg_sd")));
    // Carol's key request waits for alice.
    const QVector<QJsonObject> carol =
        server->state().dialogHistory.value(TestServerState::dialog(1001, 1003));
    QCOMPARE(carol.size(), 1);
    QCOMPARE(carol.first().value("type").toString(), QStringLiteral("gk_request"));
    QCOMPARE(carol.first().value("from").toInt(), 1003);
    QCOMPARE(carol.first().value("to").toInt(), 1001);
    QVERIFY(server->state().chatHistory.value(5001).size() >= 5);

    // A text as a client writes it: 00 00, then AES-256-ECB over CRC-32 LE and the text; opened
    // here with the openssl command line and the fixture's key.
    QJsonObject first;
    // The first text under version 1 is used, because the expected words at the end belong to it.
    // If there were none, the decoded buffer would be empty and the check of its first two bytes
    // would fail.
    for (const QJsonObject &record : dialog) {
        if (record.value("type") == "msg" && record.value("key_version").toInt() == 1) {
            first = record;
            break;
        }
    }
    const QByteArray buffer = QByteArray::fromBase64(first.value("msg").toString().toLatin1());
    QCOMPARE(buffer.left(2), QByteArray(2, '\0'));
    QProcess openssl;
    // The tool takes the key as hex, the form fixtureKeys() returns, and ECB needs no initial
    // vector. It must be installed where the test runs.
    openssl.start(QStringLiteral("openssl"), {"enc", "-d", "-aes-256-ecb", "-K",
                                              fixtureKeys().value("dialog 1001-1002").value("1")});
    // The two leading zero bytes are not part of the encrypted data. With them the blocks would be
    // shifted and decryption would fail.
    openssl.write(buffer.mid(2));
    // Closing the input marks its end. Until then the tool waits for more data and never finishes.
    openssl.closeWriteChannel();
    QVERIFY(openssl.waitForFinished(30000));
    // The first four bytes are the checksum, which is skipped here and not verified. The rest is
    // the text in UTF-8.
    QCOMPARE(QString::fromUtf8(openssl.readAllStandardOutput().mid(4)),
             QStringLiteral("Привет, Боб! Теперь мы можем переписываться."));
}

// The server keeps messages exactly as the clients encrypted them and pushes them to the
// accounts of the conversation, the sender's other connections included.
void TestServerDirectory::messagesKeptAsSentAndPushed()
{
    for (const QString &login : Logins)
        QVERIFY(openPeer(login));
    QVERIFY(syncAll(true));
    const QString cipher = QStringLiteral("AAAxMjM0NTY3ODkwYWJjZGVm");

    // The last two members and "crypted" are sent along as a client would, and must show up
    // neither in the pushed frame nor in the stored record.
    byLogin.value("alice")->send(QStringLiteral("sendMsg"), QJsonObject{{"to", 1002},
                                                                        {"msg", cipher},
                                                                        {"crypted", 1},
                                                                        {"key_version", 2},
                                                                        {"type", "test"},
                                                                        {"test", "test"}});
    QVERIFY(syncAll());
    // The sender receives the same frame as the other side, which tells her the message's id and
    // time.
    const QString pushed =
        QStringLiteral(
            R"({"command":"newmsg","from":1001,"key_version":2,"msg":"%1","msg_id":1,"readed":0,)"
            R"("receivedtime":"<now>","to":1002})")
            .arg(cipher);
    const FrameLists dialog{{"alice", {pushed}}, {"bob", {pushed}}};
    for (const QString &login : Logins)
        QCOMPARE(byLogin.value(login)->frames(), dialog.value(login));
    // The stored record equals the frame but for one member: "command":"newmsg" on the wire is
    // "type":"msg" in the history. The text is the one sent, unchanged.
    QCOMPARE(compact(normalised(
                 server->state().dialogHistory.value(TestServerState::dialog(1001, 1002)).last())),
             QStringLiteral(R"({"from":1001,"key_version":2,"msg":"%1","msg_id":1,"readed":0,)"
                            R"("receivedtime":"<now>","to":1002,"type":"msg"})")
                 .arg(cipher));
    // Bob starts with one unread message from alice, so the new one makes two.
    QCOMPARE(server->state().unreadCount(1002, "user", 1001), 2);
    // Clears the dialog's frames, so the comparison below sees the chat message alone.
    QVERIFY(syncAll(true));

    byLogin.value("bob")->send(
        QStringLiteral("chatSendMsg"),
        QJsonObject{{"chat_id", 5001}, {"msg", cipher}, {"crypted", 1}, {"key_version", 1}});
    // Not a member: nothing is kept or pushed.
    byLogin.value("dave")->send(
        QStringLiteral("chatSendMsg"),
        QJsonObject{{"chat_id", 5001}, {"msg", cipher}, {"crypted", 1}, {"key_version", 1}});
    QVERIFY(syncAll());
    // Dialogs and chats share one count of ids: the dialog's message took 1 and this one has 2.
    const QString chat =
        QStringLiteral(
            R"({"chat_id":5001,"command":"chat_msg","from":1002,"key_version":1,"msg":"%1",)"
            R"("msg_id":2,"readed":0,"receivedtime":"<now>"})")
            .arg(cipher);
    // All three members get the frame, bob as the sender included. Dave is missing here and must
    // have received nothing, not even an error.
    const FrameLists members{{"alice", {chat}}, {"bob", {chat}}, {"carol", {chat}}};
    for (const QString &login : Logins)
        QCOMPARE(byLogin.value(login)->frames(), members.value(login));
    // The last record of the chat is bob's. The id is read raw here, so the second new one is
    // firstNewId + 1, and dave's attempt after it left no record.
    QCOMPARE(server->state().chatHistory.value(5001).last().value("msg_id").toInt(),
             firstNewId + 1);
}

// The rows that contact notifications show stay in the dialog's history.
void TestServerDirectory::notificationRowsKeptInHistory()
{
    Peer *alice = openPeer(QStringLiteral("alice"));
    Peer *dave = openPeer(QStringLiteral("dave"));
    QVERIFY(alice && dave);
    dave->send(QStringLiteral("subscribeRequest"), QJsonObject{{"to", 1001}});
    // Alice must have received the request before she accepts. The two come over different
    // connections, and an acceptance handled first would find nothing to accept.
    QVERIFY(!alice->take(QStringLiteral("subscribe_request")).isEmpty());
    alice->send(QStringLiteral("subscribeAccept"), QJsonObject{{"to", 1004}});
    QVERIFY(!dave->take(QStringLiteral("subscribe_accepted")).isEmpty());

    dave->send(QStringLiteral("historyLoad"), QJsonObject{{"user_id", 1001}, {"count", 10}});
    const QString history = compact(normalised(dave->take(QStringLiteral("history_recv"))));
    // Newest first, so the acceptance with id 2 stands before the request with id 1. The contact
    // updates sent along with them are not in the history, and the rows carry "type" where the
    // pushed frames had "command".
    QCOMPARE(history, QStringLiteral(R"({"command":"history_recv","history":[)"
                                     R"({"from":1001,"msg_id":2,"receivedtime":"<now>",)"
                                     R"("to":1004,"type":"subscribe_accepted"},)"
                                     R"({"from":1004,"msg_id":1,"receivedtime":"<now>",)"
                                     R"("to":1001,"type":"subscribe_request"}],"user_id":1001})"));
}
