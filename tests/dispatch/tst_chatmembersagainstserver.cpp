// Chat members through the test server: alice's client runs here with the contact flow and its
// conversation window, bob is a plain connection. A notification from a sender alice's record of
// the demo chat lacks waits for the server's record, which alone says whether it is shown. Alice,
// the owner, takes bob out of the chat: her next message goes out under a key new to the chat,
// and bob is given none of it.
#include "DispatchTestMain.h"

#include "LogCapture.h"
#include "ServerFixture.h"
#include "ServerPeer.h"
#include "ShownTexts.h"
#include "chat/ChatModel.h"
#include "chat/ContactChatFlow.h"
#include "chat/UserSimpleMessage.h"
#include "contacts/AbstractContactListItemView.h"
#include "contacts/ContactSelectionWidget.h"
#include "contacts/ContactSelectionWidgetItem.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "conversations/ChatEditWidget.h"
#include "conversations/ChatWidget.h"
#include "conversations/Wnd_MsgHistory.h"
#include "core/crypto/ZD_Crypt.h"
#include "core/web/PacedRequests.h"
#include "ui/widgets/ZDTextEdit.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>
#include <memory>

namespace {

const int Alice = 1001;
const int Bob = 1002;
const int Carol = 1003;
const int Dave = 1004;
const int DemoChat = 5001;
// The demo chat's key, in the demo fixture.
const QByteArray KeyV1 =
    QByteArray::fromHex("c8872b2e13f0486b5083ae1e92db7050453071ceb8bff5e72935b3c1a63d14a4");

// The member joins the chat in the server's records, and nobody is told.
void joinQuietly(TestServerState &state, int chatId, int member)
{
    QJsonObject record;
    for (const int id : state.chatMembers(chatId)) {
        TestServerState::Account *account = state.account(id);
        const int at = TestServerState::indexOfId(account->chats, chatId);
        record = account->chats.at(at).toObject();
        QJsonArray users = record.value("users").toArray();
        users.append(member);
        record.insert("users", users);
        account->chats.replace(at, record);
    }
    state.account(member)->chats.append(record);
}

// The server's answer to a "getContact" the test held back, as the server gives it to alice.
void answerAsked(KorvainTestServer *server, const KorvainTestServer::Frame &frame)
{
    const int id = frame.object.value("contact_id").toInt();
    server->sendJson(QJsonObject{{"command", "contact_update"},
                                 {"contact", server->state().contactRecord(Alice, id, {})}},
                     frame.connection);
}

// The server tells alice that the demo chat's members are now `users`.
int pushMembers(KorvainTestServer *server, const ZD_Chat *chat, const QJsonArray &users)
{
    return server->pushTo(QStringLiteral("alice"),
                          QJsonObject{{"command", "chat_update"},
                                      {"chat", QJsonObject{{"id", DemoChat},
                                                           {"name", chat->name()},
                                                           {"owner", chat->ownerId()},
                                                           {"users", users}}}});
}

// New accounts `Name 0`, `Name 1`... that alice's client has never heard of, added to `users`.
QList<int> addStrangers(TestServerState &state, const QString &name, int count, QJsonArray *users)
{
    QList<int> ids;
    for (int i = 0; i < count; ++i) {
        ids << state.addAccount(name.toLower() + QString::number(i),
                                name + QLatin1Char(' ') + QString::number(i), QString());
        users->append(ids.last());
    }
    return ids;
}

QJsonArray memberIds(const ZD_Chat *chat)
{
    QJsonArray users;
    for (const ZDModelAbstract *member : chat->members())
        users.append(member->id());
    return users;
}

} // namespace

class TestChatMembersAgainstServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aSenderTheRecordLacksIsJudgedByTheServersRecord_data();
    void aSenderTheRecordLacksIsJudgedByTheServersRecord();
    void aNewMembersMessageOutlastsAFlood();
    void aSaveThatTakesAMemberOutMakesANewKey();
    void manyUnknownMembersAreAskedForAFewAtATime();
    void usersAskedForWhileTheListIsAwaitedAreAskedAgain();
    void membersAskedForBeforeALostListAreAskedAgainAtTheNextLogIn();
    void strangersAreAskedForAfterARefresh_data();
    void strangersAreAskedForAfterARefresh();
    void aLogOutByTheServerForgetsWhatWasAskedForTheAccount();

private:
    bool logInAlice();
    // Whatever the client sent before a later frame has reached the server by the time it has.
    bool sentHasArrived();
    ChatWidget *openDemoChat();

    WSClient *client = nullptr;
    KorvainTestServer *server = nullptr;
    std::unique_ptr<QWidget> parent;
    ContactChatFlow *flow = nullptr;
    QMetaObject::Connection memberFetch;
};

void TestChatMembersAgainstServer::initTestCase()
{
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
    client = WSClient::instance();
}

void TestChatMembersAgainstServer::init()
{
    server = ServerFixture::startServer(this);
    QVERIFY(server);
    parent = std::make_unique<QWidget>();
    flow = new ContactChatFlow(parent.get());
    memberFetch = connect(ContactList::instance(), &ContactList::requestContactForChat, client,
                          &WSClient::getContactFromServer);
}

void TestChatMembersAgainstServer::cleanup()
{
    disconnect(memberFetch);
    delete flow;
    flow = nullptr;
    parent.reset();
    ServerFixture::reset(client);
    delete server;
    server = nullptr;
}

bool TestChatMembersAgainstServer::logInAlice()
{
    if (!ServerFixture::connectAndGreet(client, server))
        return false;
    QSignalSpy listed(client, &WSClient::contactListReceived);
    client->sendLogin(QStringLiteral("alice"), QStringLiteral("alice-demo-1"));
    return listed.wait(20000);
}

bool TestChatMembersAgainstServer::sentHasArrived()
{
    const int unread = server->frames(QStringLiteral("getUnread")).size();
    client->getUnreaded();
    return QTest::qWaitFor(
        [&] { return server->frames(QStringLiteral("getUnread")).size() == unread + 1; }, 20000);
}

ChatWidget *TestChatMembersAgainstServer::openDemoChat()
{
    ZD_Chat *chat = ContactList::instance()->findChat(DemoChat);
    if (!chat)
        return nullptr;
    parent->resize(800, 600);
    Wnd_MsgHistory *window = flow->historyWindow;
    window->setParent(parent.get());
    window->resize(800, 600);
    parent->show();
    QApplication::setActiveWindow(parent.get());
    window->openChat(chat, true);
    ChatWidget *page = nullptr;
    if (!QTest::qWaitFor([&] { return (page = window->chatPage(chat)) != nullptr; }, 20000))
        return nullptr;
    // Its history is in.
    return QTest::qWaitFor([&] { return !shownTexts(page->chatModel()).isEmpty(); }, 20000)
               ? page
               : nullptr;
}

void TestChatMembersAgainstServer::aSenderTheRecordLacksIsJudgedByTheServersRecord_data()
{
    QTest::addColumn<bool>("listed");
    QTest::newRow("the server's record lists the sender") << true;
    QTest::newRow("the server's record does not") << false;
}

// Dave writes in the demo chat while alice's record of it lacks him: her client asks the server
// for its records, and shows the message only when the server's record of the chat lists him.
void TestChatMembersAgainstServer::aSenderTheRecordLacksIsJudgedByTheServersRecord()
{
    QFETCH(bool, listed);
    QVERIFY(logInAlice());
    ChatWidget *page = openDemoChat();
    QVERIFY(page);
    ZD_Chat *chat = ContactList::instance()->findChat(DemoChat);
    QVERIFY(!chat->hasMember(Dave));
    const QStringList before = shownTexts(page->chatModel());
    const int asked = server->frames(QStringLiteral("getContactList")).size();
    LogCapture log;

    const QString text = QStringLiteral("dave is here now 5c1e");
    QJsonObject record{{"type", "msg"},
                       {"key_version", 1},
                       {"msg", TestServerState::encryptedText(text, KeyV1)},
                       {"readed", 0}};
    if (listed) {
        joinQuietly(server->state(), DemoChat, Dave);
        server->postChatRecord(DemoChat, Dave, record);
    } else {
        // What a server would never send, for a sender it does not hold in the chat.
        record.insert("command", "chat_msg");
        record.insert("from", Dave);
        record.insert("chat_id", DemoChat);
        record.insert("msg_id", server->state().takeMessageId());
        record.insert("receivedtime", QDateTime::currentSecsSinceEpoch());
        QCOMPARE(server->pushTo(QStringLiteral("alice"), record), 1);
    }

    QTRY_COMPARE_WITH_TIMEOUT(server->frames(QStringLiteral("getContactList")).size(), asked + 1,
                              20000);
    if (listed) {
        QTRY_VERIFY_WITH_TIMEOUT(shownTexts(page->chatModel()).contains(text), 20000);
        QVERIFY(chat->hasMember(Dave));
        QCOMPARE(shownTexts(page->chatModel()), QStringList(before) << text);
        QVERIFY(log.lines().filter(QStringLiteral("non-member")).isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(log.lines().filter(QStringLiteral("non-member")).size(), 1,
                                  20000);
        QVERIFY(!chat->hasMember(Dave));
        QCOMPARE(shownTexts(page->chatModel()), before);
    }
    // The session went on: nothing of the log-in was repeated.
    QCOMPARE(server->frames(QStringLiteral("getUnread")).size(), 1);
}

// Somebody the chat never had floods alice with messages in it, and dave, who joined it a moment
// ago, writes in the middle of the flood: one list is asked for, and his message is shown.
void TestChatMembersAgainstServer::aNewMembersMessageOutlastsAFlood()
{
    QVERIFY(logInAlice());
    ChatWidget *page = openDemoChat();
    QVERIFY(page);
    const int asked = server->frames(QStringLiteral("getContactList")).size();
    const auto flood = [this] {
        for (int i = 0; i < 250; ++i) {
            // What a server would never send, for a sender it does not hold in the chat.
            QCOMPARE(
                server->pushTo(QStringLiteral("alice"),
                               QJsonObject{{"command", "chat_msg"},
                                           {"type", "msg"},
                                           {"from", 4242},
                                           {"chat_id", DemoChat},
                                           {"msg_id", server->state().takeMessageId()},
                                           {"receivedtime", QDateTime::currentSecsSinceEpoch()},
                                           {"key_version", 1},
                                           {"msg", TestServerState::encryptedText(
                                                       QStringLiteral("спам"), KeyV1)}}),
                1);
        }
    };
    flood();
    const QString text = QStringLiteral("dave made it through");
    joinQuietly(server->state(), DemoChat, Dave);
    server->postChatRecord(DemoChat, Dave,
                           {{"type", "msg"},
                            {"key_version", 1},
                            {"msg", TestServerState::encryptedText(text, KeyV1)},
                            {"readed", 0}});
    flood();

    QTRY_VERIFY_WITH_TIMEOUT(shownTexts(page->chatModel()).contains(text), 20000);
    QVERIFY(!shownTexts(page->chatModel()).contains(QStringLiteral("спам")));
    QCOMPARE(server->frames(QStringLiteral("getContactList")).size(), asked + 1);
    QCOMPARE(flow->historyWindow->heldCount(), 0);
}

// Alice takes bob out of the demo chat (dave joined it, so three stay). The next message goes out
// under a version after every earlier one, its key is none of the chat's earlier keys, and bob was
// given nothing of it: no wrapped copy in the save, no change of the chat on his connection.
void TestChatMembersAgainstServer::aSaveThatTakesAMemberOutMakesANewKey()
{
    TestServerState &state = server->state();
    joinQuietly(state, DemoChat, Dave);
    state.setContactEntry(Alice, {{"id", Dave}, {"auth", "authed"}});
    QList<QByteArray> earlierKeys = state.chatKeyTable.value(DemoChat).values();
    int newestVersion = state.chatKeyTable.value(DemoChat).lastKey();
    std::unique_ptr<ServerTest::Peer> bob = std::make_unique<ServerTest::Peer>();
    QVERIFY(bob->start(server->port(), QStringLiteral("bob")));
    bob->settle();
    QVERIFY(logInAlice());
    ChatWidget *page = openDemoChat();
    QVERIFY(page);
    ZD_Chat *chat = ContactList::instance()->findChat(DemoChat);
    for (const CLDeclarations::GKData &held : chat->keys())
        earlierKeys << held.key;
    newestVersion = qMax(newestVersion, chat->lastKeyVersion());
    bob->received.clear();

    ChatEditWidget editor;
    connect(&editor, &ChatEditWidget::saveChat, client, &WSClient::saveChat);
    editor.setChat(chat);
    editor.resetForm();
    ContactList *list = ContactList::instance();
    QCOMPARE(editor.picker()->selectedIds().size(), 3);
    // Bob's row unticked, as a click does it.
    auto *rows = editor.picker()->findChild<QListWidget *>();
    QVERIFY(rows);
    for (int i = 0; i < rows->count(); ++i) {
        auto *row = qobject_cast<ContactSelectionWidgetItem *>(rows->itemWidget(rows->item(i)));
        if (row && row->view() && row->view()->model() == list->findUser(Bob))
            emit rows->itemClicked(rows->item(i));
    }
    QCOMPARE(editor.picker()->selectedIds(),
             (QVector<ZDModelAbstract *>{list->findUser(Carol), list->findUser(Dave)}));
    editor.createChat();
    QTRY_COMPARE_WITH_TIMEOUT(server->frames(QStringLiteral("chatSave")).size(), 1, 20000);
    const QJsonObject users =
        server->frames(QStringLiteral("chatSave")).constFirst().object.value("users").toObject();
    QCOMPARE(users.keys(), (QStringList{"1001", "1003", "1004"}));
    const QByteArray newKey = KorvainTestServer::unwrapForAccount(
        QStringLiteral("alice"), users.value("1001").toObject().value("key").toString());
    QCOMPARE(newKey.size(), 32);
    for (const QByteArray &earlier : qAsConst(earlierKeys))
        QVERIFY(newKey != earlier);
    QCOMPARE(KorvainTestServer::unwrapForAccount(
                 QStringLiteral("carol"), users.value("1003").toObject().value("key").toString()),
             newKey);
    QCOMPARE(KorvainTestServer::unwrapForAccount(
                 QStringLiteral("dave"), users.value("1004").toObject().value("key").toString()),
             newKey);

    // The server hands alice the new version; her next message goes out under it.
    QTRY_VERIFY_WITH_TIMEOUT(chat->lastKeyVersion() > newestVersion, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(page = flow->historyWindow->chatPage(chat), 20000);
    const QString text = QStringLiteral("bob is out of it");
    page->textField()->setPlainText(text);
    emit page->textField()->sgReturnPressed();
    QTRY_COMPARE_WITH_TIMEOUT(server->frames(QStringLiteral("chatSendMsg")).size(), 1, 20000);
    const QJsonObject sent = server->frames(QStringLiteral("chatSendMsg")).constFirst().object;
    QVERIFY(sent.value("key_version").toInt() > newestVersion);
    QCOMPARE(sent.value("key_version").toInt(), chat->lastKeyVersion());
    QCOMPARE(
        ZD_Crypt::decrypt(QByteArray::fromBase64(sent.value("msg").toString().toLatin1()), newKey),
        text.toUtf8());

    // Bob heard that he left the chat, and nothing else of it.
    QCOMPARE(bob->take(QStringLiteral("chat_removed")).value("chat_id").toInt(), DemoChat);
    bob->send(QStringLiteral("getServerInfo"), QJsonObject());
    QVERIFY(!bob->take(QStringLiteral("server_info")).isEmpty());
    for (const QJsonObject &frame : qAsConst(bob->received)) {
        QVERIFY2(!frame.contains("group_key") && !frame.contains("keys"),
                 qPrintable(ServerTest::compact(frame)));
        QVERIFY(frame.value("command").toString() != QLatin1String("chat_update"));
    }
    // Asked for the chat's keys now, the server hands carol, still in, the new key among her
    // others, and bob, taken out, none of it; each question is answered.
    const auto askedKeys = [&](ServerTest::Peer &peer, const QString &login) {
        peer.send(QStringLiteral("getChatKey"), {{"chat_id", DemoChat}, {"action_id", 1}});
        const QJsonObject reply = peer.take(QStringLiteral("group_key"));
        QList<QByteArray> keys;
        if (reply.value("chat_id").toInt() != DemoChat || !reply.value("group_keys").isObject())
            return std::make_pair(false, keys);
        for (const QJsonValue &entry : reply.value("group_keys").toObject())
            keys << KorvainTestServer::unwrapForAccount(
                login, entry.toObject().value("group_key").toString());
        return std::make_pair(true, keys);
    };
    ServerTest::Peer carol;
    QVERIFY(carol.start(server->port(), QStringLiteral("carol")));
    const auto carolKeys = askedKeys(carol, QStringLiteral("carol"));
    QVERIFY(carolKeys.first);
    QVERIFY(carolKeys.second.contains(newKey));
    const auto bobKeys = askedKeys(*bob, QStringLiteral("bob"));
    QVERIFY(bobKeys.first);
    QVERIFY(!bobKeys.second.contains(newKey));
}

// A chat update names 200 members alice's client does not know. The server answers "getContact"
// only when the test lets it: no more than eight requests are ever out at once, each member is
// asked for once (also when the conversation window asks for the waiting ones again meanwhile),
// and every one of them is a member once the answers are in.
void TestChatMembersAgainstServer::manyUnknownMembersAreAskedForAFewAtATime()
{
    QVERIFY(logInAlice());
    TestServerState &state = server->state();
    ZD_Chat *chat = ContactList::instance()->findChat(DemoChat);
    QVERIFY(chat);
    QJsonArray users = memberIds(chat);
    const int known = users.size();
    const QList<int> strangers = addStrangers(state, QStringLiteral("Member"), 200, &users);
    QList<KorvainTestServer::Frame> held;
    QList<int> asked;
    int most = 0;
    server->setHandler(QStringLiteral("getContact"), [&](const KorvainTestServer::Frame &frame) {
        held << frame;
        asked << frame.object.value("contact_id").toInt();
        most = qMax(most, held.size());
    });
    QCOMPARE(pushMembers(server, chat, users), 1);
    QTRY_COMPARE_WITH_TIMEOUT(held.size(), 8, 20000);
    ContactList::instance()->askForWaitingMembers();

    const auto resolved = [&] { return chat->members().size() == known + 200; };
    while (!resolved()) {
        QVERIFY2(QTest::qWaitFor([&] { return !held.isEmpty() || resolved(); }, 20000),
                 qPrintable(QStringLiteral("%1 asked").arg(asked.size())));
        const QList<KorvainTestServer::Frame> answering = std::exchange(held, {});
        for (const KorvainTestServer::Frame &frame : answering)
            answerAsked(server, frame);
    }
    QVERIFY(sentHasArrived());
    QCOMPARE(most, 8);
    std::sort(asked.begin(), asked.end());
    QCOMPARE(asked, strangers);
    for (int id : qAsConst(strangers))
        QVERIFY(chat->hasMember(id) && ContactList::instance()->findChatOnlyUser(id));
}

// While the client waits for its contact list it reads nothing else: answers to the users it
// asked for just before are lost, so it asks for them again once the list is in.
void TestChatMembersAgainstServer::usersAskedForWhileTheListIsAwaitedAreAskedAgain()
{
    QVERIFY(logInAlice());
    TestServerState &state = server->state();
    QJsonArray notInAChat;
    const QList<int> strangers = addStrangers(state, QStringLiteral("Asked"), 3, &notInAChat);
    QList<KorvainTestServer::Frame> held;
    server->setHandler(QStringLiteral("getContact"),
                       [&held](const KorvainTestServer::Frame &frame) { held << frame; });
    QList<KorvainTestServer::Frame> lists;
    server->setHandler(QStringLiteral("getContactList"),
                       [&lists](const KorvainTestServer::Frame &frame) { lists << frame; });
    for (int id : qAsConst(strangers))
        client->getContactFromServer(id);
    QTRY_COMPARE_WITH_TIMEOUT(held.size(), 3, 20000);
    client->getContactList();
    QTRY_COMPARE_WITH_TIMEOUT(lists.size(), 1, 20000);

    const QList<KorvainTestServer::Frame> lost = std::exchange(held, {});
    for (const KorvainTestServer::Frame &frame : lost)
        answerAsked(server, frame);
    QSignalSpy listed(client, &WSClient::contactListReceived);
    server->sendJson(state.contactList(Alice), lists.first().connection);
    QVERIFY(listed.wait(20000));
    QTRY_COMPARE_WITH_TIMEOUT(held.size(), 3, 20000);
    QList<int> askedAgain;
    for (const KorvainTestServer::Frame &frame : qAsConst(held))
        askedAgain << frame.object.value("contact_id").toInt();
    QCOMPARE(askedAgain, strangers);
}

// Members alice's client asked for are asked again after the list it then waited for never came
// and the connection dropped: the next log-in's list names them, and they are asked for once more.
void TestChatMembersAgainstServer::membersAskedForBeforeALostListAreAskedAgainAtTheNextLogIn()
{
    QVERIFY(logInAlice());
    TestServerState &state = server->state();
    ZD_Chat *chat = ContactList::instance()->findChat(DemoChat);
    QVERIFY(chat);
    QList<int> strangers;
    for (int i = 0; i < 3; ++i) {
        strangers << state.addAccount(QStringLiteral("joined%1").arg(i),
                                      QStringLiteral("Joined %1").arg(i), QString());
        joinQuietly(state, DemoChat, strangers.last());
    }
    QJsonArray users;
    for (int id : state.chatMembers(DemoChat))
        users.append(id);
    int held = 0;
    server->setHandler(QStringLiteral("getContact"),
                       [&held](const KorvainTestServer::Frame &) { ++held; });
    server->setHandler(QStringLiteral("getContactList"), [](const KorvainTestServer::Frame &) {});
    QCOMPARE(pushMembers(server, chat, users), 1);
    QTRY_COMPARE_WITH_TIMEOUT(held, 3, 20000);
    const int lists = server->frames(QStringLiteral("getContactList")).size();
    client->getContactList();
    QTRY_COMPARE_WITH_TIMEOUT(server->frames(QStringLiteral("getContactList")).size(), lists + 1,
                              20000);
    QSignalSpy errors(client, &WSClient::connectionError);
    server->dropConnection();
    QVERIFY(errors.wait(20000));

    server->setHandler(QStringLiteral("getContact"), {});
    server->setHandler(QStringLiteral("getContactList"), {});
    server->clearRecords();
    QVERIFY(logInAlice());
    QVERIFY(chat = ContactList::instance()->findChat(DemoChat));
    QTRY_COMPARE_WITH_TIMEOUT(chat->members().size(), users.size(), 20000);
    QList<int> askedFor;
    for (const KorvainTestServer::Frame &frame : server->frames(QStringLiteral("getContact")))
        askedFor << frame.object.value("contact_id").toInt();
    std::sort(askedFor.begin(), askedFor.end());
    QCOMPARE(askedFor, strangers);
}

void TestChatMembersAgainstServer::strangersAreAskedForAfterARefresh_data()
{
    QTest::addColumn<QString>("list");
    QTest::newRow("the list comes") << QStringLiteral("comes");
    QTest::newRow("no list comes") << QStringLiteral("never");
    QTest::newRow("no list comes, the connection drops, alice logs in again")
        << QStringLiteral("drop");
}

// Dave writes in the demo chat while alice's record of it lacks him, so her client asks for its
// records again; then a chat update names him and three more users her client does not know.
// Each of them is asked for once and becomes a member, whether the records came, never came, or
// the connection dropped before they did and alice logged in again.
void TestChatMembersAgainstServer::strangersAreAskedForAfterARefresh()
{
    QFETCH(QString, list);
    QVERIFY(logInAlice());
    TestServerState &state = server->state();
    ZD_Chat *chat = ContactList::instance()->findChat(DemoChat);
    QVERIFY(chat && !chat->hasMember(Dave));
    if (list != QLatin1String("comes"))
        server->setHandler(QStringLiteral("getContactList"),
                           [](const KorvainTestServer::Frame &) {});
    QSignalSpy refreshed(client, &WSClient::contactListRefreshed);
    const int asked = server->frames(QStringLiteral("getContactList")).size();
    joinQuietly(state, DemoChat, Dave);
    server->postChatRecord(DemoChat, Dave,
                           {{"type", "msg"},
                            {"key_version", 1},
                            {"msg", TestServerState::encryptedText(QStringLiteral("hi"), KeyV1)},
                            {"readed", 0}});
    QTRY_COMPARE_WITH_TIMEOUT(server->frames(QStringLiteral("getContactList")).size(), asked + 1,
                              20000);
    if (list == QLatin1String("comes")) {
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.size(), 1, 20000);
        QVERIFY(chat->hasMember(Dave));
    } else if (list == QLatin1String("drop")) {
        QSignalSpy errors(client, &WSClient::connectionError);
        server->dropConnection();
        QVERIFY(errors.wait(20000));
        server->setHandler(QStringLiteral("getContactList"), {});
        QVERIFY(logInAlice());
        QVERIFY(chat = ContactList::instance()->findChat(DemoChat));
    }

    // The chat as the server holds it, and three more.
    QJsonArray users;
    for (int id : state.chatMembers(DemoChat))
        users.append(id);
    const QList<int> strangers = addStrangers(state, QStringLiteral("Stranger"), 3, &users);
    QCOMPARE(pushMembers(server, chat, users), 1);
    const auto isMember = [chat](int id) {
        ZD_User *user = ContactList::instance()->findChatOnlyUser(id);
        return user && chat->members().contains(user);
    };
    // Dave, a member now, is no contact of alice's either.
    const QList<int> unknown = QList<int>(strangers) << Dave;
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(unknown.cbegin(), unknown.cend(), isMember), 20000);
    QList<int> askedFor;
    for (const KorvainTestServer::Frame &frame : server->frames(QStringLiteral("getContact")))
        askedFor << frame.object.value("contact_id").toInt();
    for (int id : unknown)
        QCOMPARE(askedFor.count(id), 1);
}

// A chat update names members alice's client does not know; eight are asked for, the rest wait,
// and the server answers none. The server logs her out, and bob logs in on the same connection:
// nothing more is asked for alice's chat as bob.
void TestChatMembersAgainstServer::aLogOutByTheServerForgetsWhatWasAskedForTheAccount()
{
    QVERIFY(logInAlice());
    TestServerState &state = server->state();
    ZD_Chat *chat = ContactList::instance()->findChat(DemoChat);
    QVERIFY(chat);
    QJsonArray users = memberIds(chat);
    const QList<int> left = addStrangers(state, QStringLiteral("Left"), 20, &users);
    QList<int> asked;
    server->setHandler(QStringLiteral("getContact"), [&asked](const KorvainTestServer::Frame &frame) {
        asked << frame.object.value("contact_id").toInt();
    });
    QCOMPARE(pushMembers(server, chat, users), 1);
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 8, 20000);
    bool loggedOut = false;
    const QMetaObject::Connection logout = connect(
        client, &WSClient::logout, this, [&loggedOut](QJsonObject *) { loggedOut = true; },
        Qt::DirectConnection);
    server->sendJson(QJsonObject{{"command", "logout"}});
    const bool out = QTest::qWaitFor([&loggedOut] { return loggedOut; }, 20000);
    disconnect(logout);
    QVERIFY(out);
    QCOMPARE(client->pacedContactRequests()->inFlight(), 0);
    QCOMPARE(client->pacedContactRequests()->queued(), 0);
    const int askedForAlice = asked.size();

    QSignalSpy listed(client, &WSClient::contactListReceived);
    client->sendLogin(QStringLiteral("bob"), QStringLiteral("bob-demo-1"));
    QVERIFY(listed.wait(20000));
    QCOMPARE(ServerParameters::instance()->myUserId(), Bob);
    QVERIFY(sentHasArrived());
    // Bob's own list may name users his client asks for; none of alice's is among them.
    for (int id : asked.mid(askedForAlice))
        QVERIFY2(!left.contains(id), qPrintable(QStringLiteral("%1 asked for as bob").arg(id)));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestChatMembersAgainstServer)
#include "tst_chatmembersagainstserver.moc"
