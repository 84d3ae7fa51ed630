// The contacts and the chats section: the shared panel and conversation window move into the
// current section's columns, requests of the panel reach only the current section, the chats
// entry's unread badge, the chat editor, and the reset at log-out.
#include "admin/MassMailingWidget.h"
#include "MainWindowTestMain.h"

#include "chat/ContactChatFlow.h"
#include "contacts/ContactList.h"
#include "contacts/ContactListWidgetV2.h"
#include "contacts/ZD_Chat.h"
#include "conversations/ChatEditWidget.h"
#include "conversations/Wnd_MsgHistory.h"
#include "core/web/WSClient.h"
#include "ui/main/AppSectionController.h"
#include "ui/main/ChatSection.h"
#include "ui/main/DoubleWidget.h"

#include <QJsonObject>
#include <QStackedWidget>

namespace {

// A chat of the store, removed (and deleted) with the fixture.
class StoredChat {
public:
    explicit StoredChat(int id, int owner = 1001)
        : chat(new ZD_Chat(QJsonObject{{"id", id}, {"name", "Chat"}, {"owner", owner}}))
    {
        // A chat without keys opens only once they are fetched.
        chat->addNewKey(1, QByteArray(32, 'k'));
        ContactList::instance()->addChat(chat);
    }
    ~StoredChat()
    {
        ContactList::instance()->removeChat(chat);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ZD_Chat *const chat;
};

// Every frame the client would send while it lives.
class SentFrames {
public:
    SentFrames()
    {
        WSClient::instance()->setFrameTap([this](const QString &frame) { frames << frame; });
    }
    ~SentFrames() { WSClient::instance()->setFrameTap(nullptr); }
    QStringList frames;
};

} // namespace

class TestChatSections : public QObject {
    Q_OBJECT
private slots:
    void theCurrentSectionTakesTheSharedWidgets();
    void anOpenedConversationFollowsToTheOtherSection();
    void panelRequestsReachOnlyTheCurrentSection_data();
    void panelRequestsReachOnlyTheCurrentSection();
    void chatRequestsByIdForUnknownChats();
    void unreadBadge_data();
    void unreadBadge();
    void badgeEmptiedAtLogOut();
    void ownChatChangedActsOnlyFromTheEditor();
    void editorBackShowsTheWindowEvenWithoutConversation();
    void editorSavesThroughTheConnection();
    void resetClosesConversationsAndResetsEditors();
    void escapeAndActivationReachTheWindowOnlyInConversationSections();
    void notificationClickOpensTheChat();
    void aDestroyedSectionHearsNothing();
};

void TestChatSections::theCurrentSectionTakesTheSharedWidgets()
{
    DoubleWidget area;
    ContactChatFlow *flow = area.chatFlow();
    QCOMPARE(area.chats()->leftColumn()->currentWidget(), flow->listWidget);
    QVERIFY(area.chats()->rightColumn()->indexOf(flow->historyWindow) >= 0);
    // Nothing was shown yet: the placeholder stays in front.
    QCOMPARE(area.chats()->rightColumn()->currentWidget(), area.chats()->placeholderPage());
    QCOMPARE(flow->activeSection, static_cast<IContactChatCallback *>(area.chats()));

    area.sectionController()->setCurrent(area.contactsId());
    QCOMPARE(area.contacts()->leftColumn()->currentWidget(), flow->listWidget);
    QCOMPARE(area.chats()->leftColumn()->count(), 0);
    QCOMPARE(area.chats()->rightColumn()->indexOf(flow->historyWindow), -1);
    QCOMPARE(flow->listWidget->viewMode(), 0);
    QCOMPARE(flow->activeSection, static_cast<IContactChatCallback *>(area.contacts()));

    area.sectionController()->setCurrent(area.settingsId());
    // The last conversation section stays the flow's target.
    QCOMPARE(flow->activeSection, static_cast<IContactChatCallback *>(area.contacts()));
    area.sectionController()->setCurrent(area.chatsId());
    QCOMPARE(flow->listWidget->viewMode(), 2);
}

void TestChatSections::anOpenedConversationFollowsToTheOtherSection()
{
    StoredChat stored(7001);
    DoubleWidget area;
    ContactChatFlow *flow = area.chatFlow();
    emit flow->listWidget->sgOpenChat(stored.chat);
    QVERIFY(flow->conversationShown);
    QCOMPARE(flow->historyWindow->currentConversation(), stored.chat);
    QCOMPARE(area.chats()->rightColumn()->currentWidget(), flow->historyWindow);

    area.sectionController()->setCurrent(area.contactsId());
    QCOMPARE(area.contacts()->rightColumn()->currentWidget(), flow->historyWindow);
    // Back in the chats section the window is in front again, not the placeholder.
    area.sectionController()->setCurrent(area.chatsId());
    QCOMPARE(area.chats()->rightColumn()->currentWidget(), flow->historyWindow);
}

void TestChatSections::panelRequestsReachOnlyTheCurrentSection_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("chatsAct");
    QTest::addColumn<bool>("contactsAct");
    QTest::newRow("chats") << "chats" << true << false;
    QTest::newRow("contacts") << "contacts" << false << true;
    QTest::newRow("settings") << "settings" << false << false;
}

void TestChatSections::panelRequestsReachOnlyTheCurrentSection()
{
    QFETCH(QString, current);
    QFETCH(bool, chatsAct);
    QFETCH(bool, contactsAct);
    StoredChat stored(7002);
    DoubleWidget area;
    const QVariant id = current == "chats"      ? area.chatsId()
                        : current == "contacts" ? area.contactsId()
                                                : area.settingsId();
    area.sectionController()->setCurrent(id);
    ContactListWidgetV2 *list = area.chatFlow()->listWidget;

    emit list->sgEditChatRequest(stored.chat->id());
    QCOMPARE(area.chats()->editor()->chat() == stored.chat, chatsAct);
    QCOMPARE(area.contacts()->editor()->chat() == stored.chat, contactsAct);
    QCOMPARE(area.chats()->rightColumn()->currentWidget() == area.chats()->editor(), chatsAct);
    QCOMPARE(area.contacts()->rightColumn()->currentWidget() == area.contacts()->editor(),
             contactsAct);

    const int chatsResets = area.chats()->editor()->resets();
    const int contactsResets = area.contacts()->editor()->resets();
    emit list->sgAddChat();
    QCOMPARE(area.chats()->editor()->resets() - chatsResets, chatsAct ? 1 : 0);
    QCOMPARE(area.contacts()->editor()->resets() - contactsResets, contactsAct ? 1 : 0);

    emit list->sgOpenChatInfo(stored.chat->id());
    QCOMPARE(area.chatFlow()->historyWindow->currentConversation() == stored.chat,
             chatsAct || contactsAct);
    QCOMPARE(area.chatFlow()->conversationShown, chatsAct || contactsAct);
}

void TestChatSections::chatRequestsByIdForUnknownChats()
{
    StoredChat stored(7003);
    DoubleWidget area;
    ContactListWidgetV2 *list = area.chatFlow()->listWidget;
    area.chats()->editor()->setChat(stored.chat);
    // No such chat: the editor for a new chat.
    emit list->sgEditChatRequest(99999);
    QCOMPARE(area.chats()->editor()->chat(), nullptr);
    QCOMPARE(area.chats()->rightColumn()->currentWidget(), area.chats()->editor());
    // No such chat: nothing.
    emit list->sgOpenChatInfo(99999);
    QCOMPARE(area.chats()->rightColumn()->currentWidget(), area.chats()->editor());
    QVERIFY(!area.chatFlow()->conversationShown);
    // The mass-mailing page is made with the section and comes on request.
    emit list->sgMassMailing();
    QVERIFY(qobject_cast<Administration::MassMailingWidget *>(
        area.chats()->rightColumn()->currentWidget()));
}

void TestChatSections::unreadBadge_data()
{
    QTest::addColumn<bool>("fromStore");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("badge");
    for (bool fromStore : {false, true}) {
        const char *source = fromStore ? "store" : "server";
        QTest::addRow("%s 12", source) << fromStore << 12 << "12";
        QTest::addRow("%s 1", source) << fromStore << 1 << "1";
        QTest::addRow("%s 0", source) << fromStore << 0 << "";
        QTest::addRow("%s negative", source) << fromStore << -3 << "";
    }
}

void TestChatSections::unreadBadge()
{
    QFETCH(bool, fromStore);
    QFETCH(int, count);
    QFETCH(QString, badge);
    DoubleWidget area;
    area.chats()->info.setIndicatorText(QStringLiteral("5"));
    QSignalSpy changed(&area.chats()->info, &AppSectionInfo::indicatorTextChanged);
    if (fromStore)
        emit ContactList::instance()->sgUpdateUnread(count);
    else
        emit WSClient::instance()->setUnreadCount(count);
    QCOMPARE(area.chats()->info.indicatorText(), badge);
    QCOMPARE(area.contacts()->info.indicatorText(), QString());
    // The bar hears only real changes.
    if (fromStore)
        emit ContactList::instance()->sgUpdateUnread(count);
    else
        emit WSClient::instance()->setUnreadCount(count);
    QCOMPARE(changed.count(), 1);
}

void TestChatSections::badgeEmptiedAtLogOut()
{
    DoubleWidget area;
    emit WSClient::instance()->setUnreadCount(4);
    QJsonObject json;
    emit WSClient::instance()->logout(&json);
    QCOMPARE(area.chats()->info.indicatorText(), QString());
}

void TestChatSections::ownChatChangedActsOnlyFromTheEditor()
{
    StoredChat stored(7004);
    DoubleWidget area;
    ContactChatFlow *flow = area.chatFlow();
    // The placeholder is in front: nothing.
    area.chats()->ownChatChanged(stored.chat);
    QVERIFY(!flow->conversationShown);

    // Just saved in the editor: selected and opened.
    emit flow->listWidget->sgAddChat();
    area.chats()->ownChatChanged(stored.chat);
    QCOMPARE(flow->historyWindow->currentConversation(), stored.chat);
    QCOMPARE(area.chats()->rightColumn()->currentWidget(), flow->historyWindow);

    // The window in front: nothing.
    flow->historyWindow->showEmptyPage();
    area.chats()->ownChatChanged(stored.chat);
    QCOMPARE(flow->historyWindow->currentConversation(), nullptr);

    // An inactive section's editor in front: selected there, not opened.
    area.contacts()->showChatEditor(nullptr);
    area.contacts()->ownChatChanged(stored.chat);
    QCOMPARE(flow->historyWindow->currentConversation(), nullptr);
}

void TestChatSections::editorBackShowsTheWindowEvenWithoutConversation()
{
    DoubleWidget area;
    ContactChatFlow *flow = area.chatFlow();
    emit flow->listWidget->sgAddChat();
    QCOMPARE(area.chats()->rightColumn()->currentWidget(), area.chats()->editor());
    emit area.chats()->editor()->back();
    QCOMPARE(area.chats()->rightColumn()->currentWidget(), flow->historyWindow);
    QVERIFY(flow->conversationShown);
}

void TestChatSections::editorSavesThroughTheConnection()
{
    DoubleWidget area;
    SentFrames sent;
    emit area.contacts()->editor()->saveChat(7005, QStringLiteral("Team"), QByteArray(),
                                             QMap<ZDModelAbstract *, QByteArray>());
    QCOMPARE(sent.frames.size(), 1);
    QCOMPARE(sent.frames.first(),
             QStringLiteral(R"(chatSave={"chat_id":7005,"chat_name":"Team","users":{}})"));
}

void TestChatSections::resetClosesConversationsAndResetsEditors()
{
    StoredChat stored(7006);
    DoubleWidget area;
    ContactChatFlow *flow = area.chatFlow();
    emit flow->listWidget->sgOpenChat(stored.chat);
    const int chatsResets = area.chats()->editor()->resets();
    const int contactsResets = area.contacts()->editor()->resets();
    // The server ends the session.
    QJsonObject json;
    emit WSClient::instance()->logout(&json);
    QVERIFY(flow->historyWindow->openConversations().isEmpty());
    QCOMPARE(flow->historyWindow->currentConversation(), nullptr);
    QCOMPARE(area.chats()->editor()->resets(), chatsResets + 1);
    QCOMPARE(area.contacts()->editor()->resets(), contactsResets + 1);
}

void TestChatSections::escapeAndActivationReachTheWindowOnlyInConversationSections()
{
    StoredChat stored(7007);
    DoubleWidget area;
    ContactChatFlow *flow = area.chatFlow();
    emit flow->listWidget->sgOpenChat(stored.chat);

    area.sectionController()->setCurrent(area.settingsId());
    area.onWindowActivated();
    QCOMPARE(flow->historyWindow->readMarks(), 0);
    area.onPressEscape();
    QCOMPARE(flow->historyWindow->currentConversation(), stored.chat);

    area.sectionController()->setCurrent(area.contactsId());
    area.onWindowActivated();
    QCOMPARE(flow->historyWindow->readMarks(), 1);
    area.onPressEscape();
    QCOMPARE(flow->historyWindow->currentConversation(), nullptr);
}

void TestChatSections::notificationClickOpensTheChat()
{
    StoredChat stored(7008);
    DoubleWidget area;
    area.sectionController()->setCurrent(area.settingsId());
    area.onNotificationMessageClicked(stored.chat);
    QCOMPARE(area.sectionController()->current(), area.chatsId());
    QCOMPARE(area.chatFlow()->historyWindow->currentConversation(), stored.chat);
    QCOMPARE(area.chats()->rightColumn()->currentWidget(), area.chatFlow()->historyWindow);
}

void TestChatSections::aDestroyedSectionHearsNothing()
{
    StoredChat stored(7009);
    auto *flowParent = new QWidget;
    {
        ContactChatFlow flow(flowParent);
        {
            ChatSection section(&flow, 2);
            section.setActive(true);
            QCOMPARE(flow.activeSection, static_cast<IContactChatCallback *>(&section));
        }
        flow.activeSection = nullptr;
        // Under the sanitizers a handler left behind would touch the freed section.
        emit WSClient::instance()->setUnreadCount(3);
        emit ContactList::instance()->sgUpdateUnread(3);
        emit flow.listWidget->sgOpenChat(stored.chat);
        emit flow.listWidget->sgAddChat();
        emit flow.historyWindow->sgEditChatRequest(stored.chat);
    }
    delete flowParent;
}

KORVAIN_MAINWINDOW_TEST_MAIN(TestChatSections)
#include "tst_chatsections.moc"
