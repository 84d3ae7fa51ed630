// The window of open conversations with group chats: which chat page a notification reaches,
// with which read flag, and which chat's unread counter it raises; members the chat learns of;
// keys handed over by a member, with or without a page; clearing and removal.
#include "SandboxTestMain.h"

#include "ChatFixtures.h"

#include "chat/ChatView.h"
#include "contacts/ContactList.h"
#include "ui/widgets/ZDTextEdit.h"

#include <QSignalSpy>

using namespace groupchat;
using KeyTable = QHash<int, QByteArray>;

namespace {

QJsonObject groupKeyReply(int chatId, const QByteArray &key, int actionId)
{
    return QJsonObject{
        {"command", "group_key"},
        {"your_id", OwnId},
        {"from", OwnId},
        {"chat_id", chatId},
        {"group_keys",
         QJsonObject{{"1ab", QJsonObject{{"group_key", QString::fromLatin1(wrapFor(AlicePubFile, key))},
                                         {"gdate", 1718000000}}}}},
        {"action_id", actionId}};
}

} // namespace

class TestChatWindow : public QObject {
    Q_OBJECT
    Fixture fixture;

    void arrange(Front front) { fixture.arrange(front, [this] { openGroup(fixture, ProjectId); }); }

private slots:
    void init() { fixture.start(); }
    void cleanup() { fixture.stop(); }

    void chatRouting_data();
    void chatRouting();
    void aSenderBecomesMember();
    void historyClearedByTextIdOnly_data();
    void historyClearedByTextIdOnly();
    void removedChatLeaves();
    void keysFromAMember_data();
    void keysFromAMember();
    void keyReplyForAnotherChatLeavesTheFooterDisabled();
    void chatPageSignalsBecomeCommands();
    void openingTheInformationPage();
    void unreadChatsKeepTheWindowBlinking_data();
    void aClosedTabGetsNothing_data();
    void aClosedTabGetsNothing();
    void unreadChatsKeepTheWindowBlinking();
};

void TestChatWindow::chatRouting_data()
{
    QTest::addColumn<int>("front");
    QTest::addColumn<QJsonObject>("frame");
    QTest::addColumn<int>("unreadAdded");
    QTest::addColumn<QList<int>>("readAtOnce");
    QTest::addColumn<bool>("shownOnPage");

    const QJsonObject message = chatRecord(41, QStringLiteral("всем привет"), ChatKeyV2, 2);
    const QJsonObject own = chatRecord(42, QStringLiteral("моё"), ChatKeyV2, 2, OwnId);
    QJsonObject request{{"command", "chat_gk_request"}, {"msg_id", 43}, {"chat_id", ProjectId},
                        {"from", AnnaId}, {"to", OwnId}, {"receivedtime", 1718000100}};
    QJsonObject removal{{"command", "remove_chat_msg_by_id"}, {"msg_id", 41},
                        {"chat_id", ProjectId}, {"from", AnnaId}, {"receivedtime", 1718000100}};
    QJsonObject elsewhere = message;
    elsewhere.insert("chat_id", 999);
    using L = QList<int>;
    QTest::newRow("in front") << int(PageInFront) << message << 0 << L{41} << true;
    QTest::newRow("another page current") << int(OtherPageCurrent) << message << 1 << L{} << true;
    QTest::newRow("no active window") << int(NoActiveWindow) << message << 1 << L{} << true;
    QTest::newRow("no page") << int(PageClosed) << message << 1 << L{} << false;
    QTest::newRow("own message") << int(OtherPageCurrent) << own << 0 << L{} << true;
    QTest::newRow("own message in front") << int(PageInFront) << own << 0 << L{42} << true;
    QTest::newRow("key request") << int(OtherPageCurrent) << request << 1 << L{} << true;
    QTest::newRow("removal is no history item") << int(OtherPageCurrent) << removal << 0 << L{}
                                                << false;
    QTest::newRow("unknown chat") << int(OtherPageCurrent) << elsewhere << 0 << L{} << false;
}

void TestChatWindow::chatRouting()
{
    QFETCH(int, front);
    QFETCH(QJsonObject, frame);
    QFETCH(int, unreadAdded);
    QFETCH(QList<int>, readAtOnce);
    QFETCH(bool, shownOnPage);

    arrange(Front(front));
    ZD_Chat *project = chat(ProjectId);
    const int before = project->unreadCount();
    ChatWidget *page = fixture.window()->chatPage(project);
    inject(frame);

    QCOMPARE(project->unreadCount() - before, unreadAdded);
    QCOMPARE(receiptIds(fixture.take(QStringLiteral("sendReadedChat"))), readAtOnce);
    QCOMPARE(fixture.window()->blinkTimer()->isActive(), unreadAdded > 0);
    if (page) {
        bool shown = false;
        for (BaseMessage *message : messagesOf(page->chatModel()))
            shown = shown || message->id == frame.value("msg_id").toInt();
        QCOMPARE(shown, shownOnPage);
    }
    // Nothing asks for keys: every item here can be read.
    QVERIFY(fixture.take(QStringLiteral("getChatKey")).isEmpty());
}

void TestChatWindow::aSenderBecomesMember()
{
    ZD_Chat *project = chat(ProjectId);
    ZD_User *vera = fixture.user(7);
    QVERIFY(!project->members().contains(vera));
    giveKeys(project, {{2, ChatKeyV2}});
    inject(chatRecord(50, QStringLiteral("я тоже тут"), ChatKeyV2, 2, 7));
    QVERIFY(project->members().contains(vera));
    QCOMPARE(project->memberStates().value(vera), ZD_User::statusToText(vera->status()));
    // Once only.
    inject(chatRecord(51, QStringLiteral("и снова"), ChatKeyV2, 2, 7));
    QCOMPARE(project->members().count(vera), 1);
}

void TestChatWindow::historyClearedByTextIdOnly_data()
{
    QTest::addColumn<QJsonValue>("chatId");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("number") << QJsonValue(ProjectId) << false;
    QTest::newRow("text") << QJsonValue(QString::number(ProjectId)) << true;
    QTest::newRow("another chat's text") << QJsonValue(QStringLiteral("23")) << false;
}

void TestChatWindow::historyClearedByTextIdOnly()
{
    QFETCH(QJsonValue, chatId);
    QFETCH(bool, cleared);
    ChatWidget *page = openGroup(fixture, ProjectId);
    inject(chatRecord(60, QStringLiteral("первое"), ChatKeyV1, 1));
    QCOMPARE(shownTexts(page->chatModel()), QStringList{QStringLiteral("первое")});
    inject(QJsonObject{{"command", "chat_history_cleared"}, {"chat_id", chatId}});
    QCOMPARE(shownTexts(page->chatModel()).isEmpty(), cleared);
}

void TestChatWindow::removedChatLeaves()
{
    QPointer<ChatWidget> page = openGroup(fixture, ProjectId);
    QPointer<ZD_Chat> project = chat(ProjectId);
    QSignalSpy redraw(fixture.window(), &Wnd_MsgHistory::redrawContactList);
    inject(QJsonObject{{"command", "chat_removed"}, {"chat_id", QString::number(ProjectId)}});
    QCOMPARE(redraw.size(), 1);
    QVERIFY(!ContactList::instance()->findChat(ProjectId));
    QCOMPARE(fixture.window()->currentConversation(), nullptr);
    QCOMPARE(fixture.window()->tabs()->currentWidget()->objectName(), QStringLiteral("empty_page"));
    settle();
    QVERIFY(!page);
    QVERIFY(!project);
    // A chat it no longer knows changes nothing.
    inject(QJsonObject{{"command", "chat_removed"}, {"chat_id", ProjectId}});
    QCOMPARE(redraw.size(), 1);
}

void TestChatWindow::keysFromAMember_data()
{
    QTest::addColumn<int>("front");
    QTest::addColumn<QJsonObject>("keys");
    QTest::addColumn<KeyTable>("after");
    QTest::addColumn<bool>("pageRebuilt");

    const QByteArray k3("key-version-three-of-the-chat-03");
    const QString w3 = QString::fromLatin1(wrapFor(AlicePubFile, k3));
    const auto entry = [](const QString &wrapped) {
        return QJsonObject{{"date", "2024-06-01 12:00:00"}, {"key", wrapped}};
    };
    const KeyTable held{{1, ChatKeyV1}, {2, ChatKeyV2}};
    const KeyTable grown{{1, ChatKeyV1}, {2, ChatKeyV2}, {3, k3}};
    QTest::newRow("no page") << int(PageClosed) << QJsonObject{{"3", entry(w3)}} << grown << false;
    QTest::newRow("page current") << int(PageInFront) << QJsonObject{{"3", entry(w3)}} << grown
                                  << true;
    QTest::newRow("page behind") << int(OtherPageCurrent) << QJsonObject{{"3", entry(w3)}}
                                 << grown << true;
    QTest::newRow("unreadable entry keeps the held key")
        << int(PageClosed) << QJsonObject{{"2", entry("bm90IGEga2V5")}, {"3", entry(w3)}} << grown
        << false;
    QTest::newRow("empty keys change nothing") << int(PageInFront) << QJsonObject() << held
                                               << false;
}

void TestChatWindow::keysFromAMember()
{
    QFETCH(int, front);
    QFETCH(QJsonObject, keys);
    QFETCH(KeyTable, after);
    QFETCH(bool, pageRebuilt);

    ZD_Chat *project = chat(ProjectId);
    giveKeys(project, {{1, ChatKeyV1}, {2, ChatKeyV2}});
    arrange(Front(front));
    QPointer<ChatWidget> old = fixture.window()->chatPage(project);
    const bool wasCurrent = fixture.window()->currentConversation() == project;
    inject(QJsonObject{{"command", "chat_gk_sent"}, {"chat_id", ProjectId}, {"from", AnnaId},
                       {"to", OwnId}, {"msg_id", 70}, {"receivedtime", 1718000400},
                       {"keys", keys}});
    settle();
    KeyTable stored;
    const auto table = project->keys();
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        stored.insert(it.key(), it->key);
    QCOMPARE(stored, after);
    if (front == PageClosed) {
        QVERIFY(!fixture.window()->chatPage(project));
        return;
    }
    QCOMPARE(old.isNull(), pageRebuilt);
    // Only the page in front comes back at once.
    QCOMPARE(fixture.window()->chatPage(project) != nullptr, !pageRebuilt || wasCurrent);
    QCOMPARE(fixture.window()->currentConversation() == project, wasCurrent);
}

void TestChatWindow::keyReplyForAnotherChatLeavesTheFooterDisabled()
{
    ZD_Chat *project = chat(ProjectId);
    // A key entry that can't be read: the chat opens, without a key to write with.
    project->setKey(1, CLDeclarations::GKData{QDateTime(), false, QByteArray()});
    ChatWidget *page = openGroup(fixture, ProjectId, {});
    QVERIFY(page);
    QVERIFY(page->footerWaitsForKey());
    QCOMPARE(page->textField()->placeholderText(),
             QStringLiteral("Идёт запрос ключа у владельца чата"));
    const QList<QJsonObject> asked = fixture.take(QStringLiteral("requestChatGKs"));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().value("chat_id").toInt(), ProjectId);

    inject(groupKeyReply(23, ChatKeyV1, 9001));
    QVERIFY(page->footerWaitsForKey());
    inject(groupKeyReply(ProjectId, ChatKeyV2, 9002));
    QVERIFY(!page->footerWaitsForKey());
    QVERIFY(page->textField()->placeholderText().isEmpty());
}

void TestChatWindow::chatPageSignalsBecomeCommands()
{
    ChatWidget *page = openGroup(fixture, ProjectId);
    settle();
    // The first page of history was asked for once the page was made.
    const QList<QJsonObject> loads = fixture.take(QStringLiteral("historyChatLoad"));
    QCOMPARE(loads.size(), 1);
    QCOMPARE(loads.first(), (QJsonObject{{"chat_id", ProjectId}, {"count", 10}}));
    emit page->chatView()->requestDestruction(77);
    emit page->chatView()->requestGk();
    QCOMPARE(fixture.take(QStringLiteral("removeChatMsgById")).value(0),
             (QJsonObject{{"chat_id", ProjectId}, {"msg_id", 77}}));
    QCOMPARE(fixture.take(QStringLiteral("requestChatGKs")).value(0),
             (QJsonObject{{"chat_id", ProjectId}}));
    QSignalSpy edits(fixture.window(), &Wnd_MsgHistory::sgEditChatRequest);
    emit page->sgEditChatRequest(page->chat());
    QCOMPARE(edits.size(), 1);
}

void TestChatWindow::openingTheInformationPage()
{
    ZD_Chat *project = chat(ProjectId);
    giveKeys(project, {{1, ChatKeyV1}});
    fixture.parent->resize(800, 600);
    fixture.window()->setParent(fixture.parent.get());
    fixture.parent->show();
    QApplication::setActiveWindow(fixture.parent.get());
    fixture.window()->openChatInfo(project);
    settle();
    ChatWidget *page = fixture.window()->chatPage(project);
    QVERIFY(page);
    QCOMPARE(fixture.window()->currentConversation(), project);
    QVERIFY(page->informationPage()->isVisible());
    QVERIFY(!page->messagesPage()->isVisible());
    // Opening the chat again shows its messages.
    fixture.window()->openChat(project, false);
    QVERIFY(!page->informationPage()->isVisible());
    QVERIFY(page->messagesPage()->isVisible());
}

void TestChatWindow::unreadChatsKeepTheWindowBlinking_data()
{
    QTest::addColumn<int>("front");
    QTest::addColumn<bool>("phaseTurns");
    QTest::newRow("page behind another") << int(OtherPageCurrent) << true;
    QTest::newRow("no page") << int(PageClosed) << false;
}

void TestChatWindow::unreadChatsKeepTheWindowBlinking()
{
    QFETCH(int, front);
    QFETCH(bool, phaseTurns);
    arrange(Front(front));
    for (ZD_User *user : ContactList::instance()->users())
        user->setUnreadCount(0);
    ZD_Chat *project = chat(ProjectId);
    inject(chatRecord(60, QStringLiteral("не прочитано"), ChatKeyV2, 2));
    QCOMPARE(project->unreadCount(), 1);
    Wnd_MsgHistory *window = fixture.window();
    QVERIFY(window->blinkTimer()->isActive());

    // Ticks driven by hand: an unread chat keeps the timer, and its open page turns the phase.
    const bool phase = window->blinkPhase();
    window->blinkTimerSlot();
    QVERIFY(window->blinkTimer()->isActive());
    QCOMPARE(window->blinkPhase(), phaseTurns ? !phase : phase);
    window->blinkTimerSlot();
    QCOMPARE(window->blinkPhase(), phase);

    project->setUnreadCount(0);
    window->blinkTimerSlot();
    QVERIFY(!window->blinkTimer()->isActive());
}

void TestChatWindow::aClosedTabGetsNothing_data()
{
    QTest::addColumn<bool>("chatPage");
    QTest::newRow("dialog") << false;
    QTest::newRow("chat") << true;
}

void TestChatWindow::aClosedTabGetsNothing()
{
    QFETCH(bool, chatPage);
    arrange(OtherPageCurrent);
    Wnd_MsgHistory *window = fixture.window();
    ZD_User *anna = fixture.user(AnnaId);
    fixture.openDialog(AnnaId);
    window->openChat(fixture.user(7), false);
    settle();
    QPointer<QWidget> page = chatPage ? static_cast<QWidget *>(window->chatPage(chat(ProjectId)))
                                      : window->userPage(anna);
    QVERIFY(page);
    window->closeUserTab(window->tabs()->indexOf(page));
    // Its tab is gone, the page itself only at the next turn of the event loop.
    QVERIFY(page);
    if (chatPage)
        QCOMPARE(window->chatPage(chat(ProjectId)), nullptr);
    else
        QCOMPARE(window->userPage(anna), nullptr);

    const int before = chatPage ? chat(ProjectId)->unreadCount() : anna->unreadCount();
    if (chatPage)
        inject(chatRecord(70, QStringLiteral("после закрытия"), ChatKeyV2, 2));
    else
        inject(textRecord(70, QStringLiteral("после закрытия"), KeyV3, 3));
    QCOMPARE(chatPage ? chat(ProjectId)->unreadCount() : anna->unreadCount(), before + 1);
    auto *model = page->findChild<ChatModel *>();
    QVERIFY(model);
    QVERIFY(!shownTexts(model).contains(QStringLiteral("после закрытия")));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestChatWindow)
#include "tst_chatwindow.moc"
