// Chat members through the test server: alice's client runs here with the contact flow and its
// conversation window. A notification from a sender alice's record of the demo chat lacks waits
// for the server's record, which alone says whether it is shown.
#include "DispatchTestMain.h"

#include "LogCapture.h"
#include "ServerFixture.h"
#include "chat/ChatModel.h"
#include "chat/ContactChatFlow.h"
#include "chat/UserSimpleMessage.h"
#include "contacts/ZD_Chat.h"
#include "conversations/ChatWidget.h"
#include "conversations/Wnd_MsgHistory.h"

#include <QJsonArray>

#include <memory>

namespace {

const int Dave = 1004;
const int DemoChat = 5001;
// The demo chat's key, in the demo fixture.
const QByteArray KeyV1 =
    QByteArray::fromHex("c8872b2e13f0486b5083ae1e92db7050453071ceb8bff5e72935b3c1a63d14a4");

QStringList shownTexts(const ChatModel *model)
{
    QStringList shown;
    for (int row = 0; row < model->rowCount(); ++row) {
        for (BaseMessage *message : model->index(row).data().value<QVector<BaseMessage *>>()) {
            if (auto *text = dynamic_cast<UserSimpleMessage *>(message))
                shown << text->text();
        }
    }
    return shown;
}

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

} // namespace

class TestChatMembersAgainstServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aSenderTheRecordLacksIsJudgedByTheServersRecord_data();
    void aSenderTheRecordLacksIsJudgedByTheServersRecord();

private:
    bool logInAlice();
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

KORVAIN_SANDBOXED_TEST_MAIN(TestChatMembersAgainstServer)
#include "tst_chatmembersagainstserver.moc"
