// A chat opens as its page: keys first when none are held, then history pages asked through
// the window's chat history signal as the view wants them, until an empty page; closing the
// chat or losing it takes its history away.
#include "SandboxTestMain.h"

#include "app/ServerParameters.h"
#include "chat/ChatModel.h"
#include "chat/ChatView.h"
#include "contacts/ZD_Chat.h"
#include "conversations/ChatWidget.h"
#include "conversations/Wnd_MsgHistory.h"
#include "core/crypto/ZD_Crypt.h"
#include "core/web/WSClient.h"

#include <QJsonArray>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

const int OwnId = 100;
const int ChatId = 20;

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Call records need no key to show; newest first, as the server sends them.
QJsonObject page(int chat, int newest, int count)
{
    QJsonArray records;
    for (int id = newest; id > newest - count; --id)
        records << QJsonObject{{"msg_id", id},
                               {"type", "call_invite"},
                               {"receivedtime", "2024-03-05 14:07:00"},
                               {"from", OwnId},
                               {"chat_id", chat}};
    return QJsonObject{{"chat_id", chat}, {"history", records}};
}

ZD_Chat *makeChat(int id, const char *name)
{
    return new ZD_Chat(QJsonObject{{"id", id}, {"name", name}, {"owner", OwnId},
                                   {"users", QJsonArray{OwnId}}});
}

} // namespace

class TestHistoryStandIn : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pagesUntilAnEmptyOne();
    void keysFirstWhenNoneAreHeld();
    void closingTakesTheHistoryAway();
};

void TestHistoryStandIn::initTestCase()
{
    ServerParameters::instance()->setMyUserId(OwnId);
    // The requests go to no socket; the window asks as it does with an account logged in.
    WSClient::instance()->overrideOnline(true);
}

void TestHistoryStandIn::pagesUntilAnEmptyOne()
{
    Wnd_MsgHistory window;
    std::unique_ptr<ZD_Chat> project(makeChat(ChatId, "Project"));
    project->addNewKey(1, QByteArray(32, 'k'));
    QSignalSpy asked(&window, &Wnd_MsgHistory::sgGetChatHistory);
    window.openChat(project.get(), true);
    // The first page is asked for from the event loop, once the page is made.
    QCOMPARE(asked.size(), 0);
    window.resize(700, 400);
    window.show();
    settle();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).at(0).toInt(), ChatId);
    QCOMPARE(asked.at(0).at(1).toString(), QString());

    ChatWidget *history = window.chatPage(project.get());
    QVERIFY(history);
    QJsonObject first = page(ChatId, 30, 10);
    window.chatHistoryReceived(&first);
    settle();
    QCOMPARE(history->chatView()->state(), int(ChatView::ShowContents));
    QVERIFY(history->chatModel()->rowCount() >= 1);

    history->chatView()->verticalScrollBar()->setValue(0);
    settle();
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.at(1).at(1).toString(), QStringLiteral("21"));

    // A page for another chat is not this one's.
    QJsonObject other = page(77, 10, 10);
    window.chatHistoryReceived(&other);
    QJsonObject empty{{"chat_id", ChatId}, {"history", QJsonArray()}};
    window.chatHistoryReceived(&empty);
    settle();
    QVERIFY(!history->chatModel()->canLoadMore());
    history->chatView()->verticalScrollBar()->setValue(50);
    history->chatView()->verticalScrollBar()->setValue(0);
    settle();
    QCOMPARE(asked.size(), 2);
}

void TestHistoryStandIn::keysFirstWhenNoneAreHeld()
{
    Wnd_MsgHistory window;
    std::unique_ptr<ZD_Chat> family(makeChat(23, "Family"));
    QSignalSpy asked(&window, &Wnd_MsgHistory::sgGetChatHistory);
    int actionId = 0;
    int keyOf = 0;
    connect(ZD_Crypt::instance(), &ZD_Crypt::sgGetChatKey, this, [&](int chatId, int id) {
        keyOf = chatId;
        actionId = id;
    });
    window.resize(700, 400);
    window.show();
    window.openChat(family.get(), true);
    settle();
    QCOMPARE(keyOf, 23);
    QCOMPARE(asked.size(), 0);
    ZD_Crypt::instance()->runCallback(actionId);
    settle();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).at(0).toInt(), 23);
}

void TestHistoryStandIn::closingTakesTheHistoryAway()
{
    Wnd_MsgHistory window;
    ZD_Chat *project = makeChat(ChatId, "Project");
    project->addNewKey(1, QByteArray(32, 'k'));
    std::unique_ptr<ZD_Chat> family(makeChat(23, "Family"));
    family->addNewKey(1, QByteArray(32, 'k'));
    window.resize(700, 400);
    window.show();
    window.openChat(project, true);
    window.openChat(family.get(), true);
    settle();
    QPointer<ChatWidget> projectPage = window.chatPage(project);
    QPointer<ChatWidget> familyPage = window.chatPage(family.get());
    QVERIFY(projectPage && familyPage);
    QCOMPARE(window.currentConversation(), family.get());
    window.closeModelTab(family.get());
    settle();
    QVERIFY(!familyPage);
    QCOMPARE(window.currentConversation(), nullptr);
    // An item the contact list deletes takes its history with it.
    delete project;
    settle();
    QVERIFY(!projectPage);
    window.openChat(family.get(), true);
    settle();
    QVERIFY(window.chatPage(family.get()));
    window.clearAllHistoty();
    settle();
    QVERIFY(!window.chatPage(family.get()));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestHistoryStandIn)
#include "tst_historystandin.moc"
