// The contact panel of a logged-in client against the test server: the directory search, context
// menu entries reaching the server and coming back as notifications, presence pushed live, a
// new contact list after a reconnect that leaves no view holding a deleted item, and the unread
// counters after a reconnect.
#include "MainWindowTestMain.h"

#include "PanelFixtures.h"
#include "ServerSession.h"
#include "app/Settings.h"
#include "chat/ContactChatFlow.h"
#include "contacts/ContactList.h"
#include "contacts/ContactListWidgetV2.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_Group.h"
#include "contacts/ZD_User.h"
#include "conversations/Wnd_MsgHistory.h"
#include "ui/main/AlertsWidget.h"
#include "ui/main/AppSectionInfo.h"
#include "ui/main/ChatSection.h"
#include "ui/main/DoubleWidget.h"
#include "ui/main/MainWindow.h"
#include "ui/main/Wnd_Auth.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTextEdit>

namespace {

constexpr int UserKind = 0;
constexpr int GroupKind = 1;
constexpr int ChatKind = 2;
constexpr int FoundUserKind = 4;
constexpr int GroupsPage = 1;
constexpr int ChatsPage = 2;
constexpr int SearchPage = 3;

QModelIndex shownRow(ContactListWidgetV2 &panel, int kind, int id)
{
    QListView *view = panel::viewOf(panel);
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(view->model());
    if (!proxy)
        return {};
    return proxy->mapFromSource(panel::rowOf(proxy->sourceModel(), kind, id));
}

void rightClick(ContactListWidgetV2 &panel, const QModelIndex &index)
{
    QListView *view = panel::viewOf(panel);
    view->setCurrentIndex(index);
    QContextMenuEvent event(QContextMenuEvent::Mouse, view->visualRect(index).center(),
                            QPoint(300, 200));
    QApplication::sendEvent(view->viewport(), &event);
}

void search(ContactListWidgetV2 &panel, const QString &text)
{
    panel.findChild<QLineEdit *>(QStringLiteral("search_line_edit"))->setText(text);
}

} // namespace

class TestContactsAgainstServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void searchShowsContactsAndTheDirectory();
    void addingAFoundUserMakesItARequestedContact();
    void deletingAGroupAfterConfirmation_data();
    void deletingAGroupAfterConfirmation();
    void deletingAContactReachesBothSides();
    void presenceChangesLive();
    void aRowPressedWhileAGroupMessageArrivesOpensAndTakesTheLine();
    void anItemWithoutATimeKeepsTheChatsRow_data();
    void anItemWithoutATimeKeepsTheChatsRow();
    void aNewListAfterReconnectLeavesNoDeletedItemInView();
    void unreadCountsAfterAReconnectAreTheServers();

private:
    bool logIn(MainWindow &window, const QString &login, const QString &password);
    ContactListWidgetV2 *panelOf(MainWindow &window)
    {
        return window.applicationPage()->contactPanel();
    }

    // Drops the connection, lets `whileAway` change the server, and reconnects through the
    // alert's button until the new contact list and its counters are in.
    bool reconnect(MainWindow &window, const std::function<void()> &whileAway);

    KorvainTestServer *server = nullptr;
};

void TestContactsAgainstServer::initTestCase()
{
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
}

void TestContactsAgainstServer::init()
{
    server = ServerSession::start(this);
    QVERIFY(server);
}

void TestContactsAgainstServer::cleanup()
{
    ServerSession::finish(server);
}

bool TestContactsAgainstServer::logIn(MainWindow &window, const QString &login,
                                      const QString &password)
{
    // The contact list has arrived too.
    return ServerSession::logIn(window, login, password) &&
           QTest::qWaitFor([] { return ContactList::instance()->findUser(1002); }, 20000);
}

void TestContactsAgainstServer::searchShowsContactsAndTheDirectory()
{
    MainWindow window;
    QVERIFY(logIn(window, QStringLiteral("alice"), QStringLiteral("alice-demo-1")));
    ContactListWidgetV2 &panel = *panelOf(window);

    // Under the server's minimum length only the local search runs.
    search(panel, QStringLiteral("da"));
    QCOMPARE(panel.viewMode(), SearchPage);
    QTest::qWait(200);
    QCOMPARE(server->frames(QStringLiteral("search")).size(), 0);

    search(panel, QStringLiteral("dav"));
    QTRY_VERIFY(shownRow(panel, FoundUserKind, 1004).isValid());
    QCOMPARE(server->frames(QStringLiteral("search")).last().json,
             QStringLiteral(R"({"text":"dav"})"));

    // A contact found by the server is shown once, as the contact.
    search(panel, QStringLiteral("bob"));
    QTRY_COMPARE(server->frames(QStringLiteral("search")).last().json,
                 QStringLiteral(R"({"text":"bob"})"));
    QTRY_VERIFY(shownRow(panel, UserKind, 1002).isValid());
    QTest::qWait(200);
    QVERIFY(!shownRow(panel, FoundUserKind, 1004).isValid());
    QVERIFY(!shownRow(panel, FoundUserKind, 1002).isValid());
}

void TestContactsAgainstServer::addingAFoundUserMakesItARequestedContact()
{
    MainWindow window;
    QVERIFY(logIn(window, QStringLiteral("alice"), QStringLiteral("alice-demo-1")));
    ContactListWidgetV2 &panel = *panelOf(window);
    search(panel, QStringLiteral("dave"));
    QTRY_VERIFY(shownRow(panel, FoundUserKind, 1004).isValid());

    // Picking a found user asks whether to add it.
    panel::BoxAnswers boxes(QMessageBox::Yes);
    panel::MenuRecorder menu(QStringLiteral("Add to contacts"));
    rightClick(panel, shownRow(panel, FoundUserKind, 1004));
    // The server adds the contact, the client asks for authorisation once it arrives.
    QTRY_VERIFY(ContactList::instance()->findUser(1004));
    QTRY_COMPARE(server->frames(QStringLiteral("subscribeRequest")).size(), 1);
    QCOMPARE(server->frames(QStringLiteral("contactAdd")).size(), 1);
    QTRY_COMPARE(ContactList::instance()->findUser(1004)->authType(), CLDeclarations::Requested);
    QVERIFY(window.applicationPage()->chatFlow()->pendingContacts().isEmpty());
}

void TestContactsAgainstServer::deletingAGroupAfterConfirmation_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("no") << int(QMessageBox::No) << false;
}

void TestContactsAgainstServer::deletingAGroupAfterConfirmation()
{
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    MainWindow window;
    QVERIFY(logIn(window, QStringLiteral("alice"), QStringLiteral("alice-demo-1")));
    ContactListWidgetV2 &panel = *panelOf(window);
    panel.setViewMode(GroupsPage);
    QTRY_VERIFY(shownRow(panel, GroupKind, 1).isValid());

    panel::BoxAnswers boxes{QMessageBox::StandardButton(answer)};
    panel::MenuRecorder menu(QStringLiteral("Delete"));
    rightClick(panel, shownRow(panel, GroupKind, 1));
    QCOMPARE(boxes.asked, QStringList{"Delete group|Are you sure you want to delete this group?"});
    if (deleted) {
        QTRY_VERIFY(!ContactList::instance()->findGroup(1));
        QTRY_VERIFY(!shownRow(panel, GroupKind, 1).isValid());
        QVERIFY(server->state().groups(QStringLiteral("alice")).isEmpty());
        // Its member now belongs to no group.
        QCOMPARE(ContactList::instance()->findUser(1002)->groupId(), 0);
    } else {
        QTest::qWait(200);
        QCOMPARE(server->frames(QStringLiteral("deleteGroup")).size(), 0);
        QVERIFY(ContactList::instance()->findGroup(1));
    }
}

void TestContactsAgainstServer::deletingAContactReachesBothSides()
{
    MainWindow window;
    QVERIFY(logIn(window, QStringLiteral("alice"), QStringLiteral("alice-demo-1")));
    ContactListWidgetV2 &panel = *panelOf(window);
    panel.setViewMode(0);
    QTRY_VERIFY(shownRow(panel, UserKind, 1003).isValid());

    panel::BoxAnswers boxes(QMessageBox::Yes);
    panel::MenuRecorder menu(QStringLiteral("Delete"));
    rightClick(panel, shownRow(panel, UserKind, 1003));
    QCOMPARE(boxes.asked,
             QStringList{"Delete contact|Are you sure you want to delete this contact?"});
    QTRY_COMPARE(ContactList::instance()->findUser(1003)->authType(), CLDeclarations::Deleted);
    QVERIFY(server->state().contactEntry(1001, 1003).isEmpty());
}

void TestContactsAgainstServer::presenceChangesLive()
{
    MainWindow window;
    QVERIFY(logIn(window, QStringLiteral("alice"), QStringLiteral("alice-demo-1")));
    ZD_User *bob = ContactList::instance()->findUser(1002);
    QCOMPARE(bob->status(), CLDeclarations::Offline);
    QCOMPARE(server->pushTo(QStringLiteral("alice"),
                            QJsonObject{{"command", "status"}, {"id", 1002}, {"status", "online"}}),
             1);
    QTRY_COMPARE(bob->status(), CLDeclarations::Online);
    server->pushTo(QStringLiteral("alice"),
                   QJsonObject{{"command", "status"}, {"id", 1002}, {"status", "away"}});
    QTRY_COMPARE(bob->status(), CLDeclarations::Offline);
}

// The group chat's message puts it above the contact pressed; the release still opens the
// contact, and the line typed next goes to the contact, not to the conversation open before.
void TestContactsAgainstServer::aRowPressedWhileAGroupMessageArrivesOpensAndTakesTheLine()
{
    MainWindow window;
    QVERIFY(logIn(window, QStringLiteral("alice"), QStringLiteral("alice-demo-1")));
    ContactListWidgetV2 &panel = *panelOf(window);
    Wnd_MsgHistory *conversations = window.applicationPage()->chatFlow()->historyWindow;
    ContactList *list = ContactList::instance();
    panel.setViewMode(ChatsPage);
    QListView *view = panel::viewOf(panel);
    const auto click = [view](const QModelIndex &index) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    };
    // The own dialog is in front.
    QTRY_VERIFY(shownRow(panel, UserKind, 1001).isValid());
    click(shownRow(panel, UserKind, 1001));
    QTRY_COMPARE(conversations->currentConversation(), list->findUser(1001));
    const QModelIndex bob = shownRow(panel, UserKind, 1002);
    QVERIFY(bob.isValid());
    QVERIFY(shownRow(panel, ChatKind, 5001).row() > bob.row());

    const QPoint at = view->visualRect(bob).center();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
    ZD_Chat *demoChat = list->findChat(5001);
    const int unread = demoChat->unreadCount();
    server->pushTo(QStringLiteral("alice"),
                   QJsonObject{{"command", "chat_msg"},
                               {"chat_id", 5001},
                               {"from", 1002},
                               {"to", 1001},
                               {"msg_id", 9001},
                               {"msg", "AAAA"},
                               {"crypted", 1},
                               {"key_version", 1},
                               {"receivedtime", QDateTime::currentSecsSinceEpoch()}});
    QTRY_COMPARE(demoChat->unreadCount(), unread + 1);
    QCOMPARE(view->indexAt(at).data(CLWv2Role::Id).toInt(), 1002);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);

    QTRY_COMPARE(conversations->currentConversation(), list->findUser(1002));
    // The chat is above the contact now.
    QVERIFY(shownRow(panel, ChatKind, 5001).row() < shownRow(panel, UserKind, 1002).row());
    auto *field = conversations->tabs()->currentWidget()->findChild<QTextEdit *>("text_field");
    QVERIFY(field);
    field->setPlainText(QStringLiteral("Строка"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(server->frames(QStringLiteral("sendMsg")).size(), 1);
    QCOMPARE(server->frames(QStringLiteral("sendMsg")).first().object.value("to").toInt(), 1002);
    QCOMPARE(server->frames(QStringLiteral("chatSendMsg")).size(), 0);
}

void TestContactsAgainstServer::anItemWithoutATimeKeepsTheChatsRow_data()
{
    QTest::addColumn<QJsonObject>("item");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("id");
    const QJsonObject message{{"command", "newmsg"}, {"from", 1002},     {"to", 1001},
                              {"msg_id", 9101},      {"msg", "AAAA"},    {"crypted", 1},
                              {"key_version", 1},    {"type", "newmsg"}, {"receivedtime", 0}};
    QJsonObject untimed = message;
    untimed.remove("receivedtime");
    untimed.insert("msg_id", 9102);
    QTest::newRow("message at time 0") << message << UserKind << 1002;
    QTest::newRow("message without a time") << untimed << UserKind << 1002;
    QTest::newRow("request accepted elsewhere, without a time")
        << QJsonObject{{"command", "subscribe_accepted"},
                       {"from", 1002},
                       {"to", 1001},
                       {"msg_id", 9103},
                       {"type", "subscribe_accepted"}}
        << UserKind << 1002;
    // A member's message in the demo chat.
    const QJsonObject chatMessage{{"command", "chat_msg"}, {"chat_id", 5001},  {"from", 1002},
                                  {"msg_id", 9104},        {"msg", "AAAA"},    {"crypted", 1},
                                  {"key_version", 1},      {"receivedtime", 0}};
    QJsonObject untimedChatMessage = chatMessage;
    untimedChatMessage.remove("receivedtime");
    untimedChatMessage.insert("msg_id", 9105);
    QTest::newRow("chat message at time 0") << chatMessage << ChatKind << 5001;
    QTest::newRow("chat message without a time") << untimedChatMessage << ChatKind << 5001;
}

// A conversation's item that carries no time of its own leaves its row on the Chats list and
// the row's time as it was, also once the list is drawn again: a dialog's as a chat's.
void TestContactsAgainstServer::anItemWithoutATimeKeepsTheChatsRow()
{
    QFETCH(QJsonObject, item);
    QFETCH(int, kind);
    QFETCH(int, id);
    MainWindow window;
    QVERIFY(logIn(window, QStringLiteral("alice"), QStringLiteral("alice-demo-1")));
    ContactListWidgetV2 &panel = *panelOf(window);
    panel.setViewMode(ChatsPage);
    QTRY_VERIFY(shownRow(panel, kind, id).isValid());
    ContactList *list = ContactList::instance();
    ZDBaseChat *conversation =
        kind == ChatKind ? static_cast<ZDBaseChat *>(list->findChat(id)) : list->findUser(id);
    QVERIFY(conversation);
    const QDateTime time = conversation->lastMessageTime();
    const QVariant rowTime = shownRow(panel, kind, id).data(CLWv2Role::LastMessageTime);
    const int unread = conversation->unreadCount();

    QCOMPARE(server->pushTo(QStringLiteral("alice"), item), 1);
    // Counted: it went through the conversation window.
    QTRY_COMPARE(conversation->unreadCount(), unread + 1);
    QCOMPARE(conversation->lastMessageTime(), time);
    QVERIFY(shownRow(panel, kind, id).isValid());
    QCOMPARE(shownRow(panel, kind, id).data(CLWv2Role::LastMessageTime), rowTime);
    // Drawn again from the contact list, as after the next list.
    panel.setData(list);
    panel.setViewMode(ChatsPage);
    QTRY_VERIFY(shownRow(panel, kind, id).isValid());
    QCOMPARE(shownRow(panel, kind, id).data(CLWv2Role::LastMessageTime), rowTime);
}

void TestContactsAgainstServer::aNewListAfterReconnectLeavesNoDeletedItemInView()
{
    MainWindow window;
    QVERIFY(logIn(window, QStringLiteral("alice"), QStringLiteral("alice-demo-1")));
    ContactListWidgetV2 &panel = *panelOf(window);
    // Views and the search page hold rows of the group, a contact and a chat about to go.
    panel.setViewMode(GroupsPage);
    search(panel, QStringLiteral("Demo"));
    QTRY_VERIFY(shownRow(panel, UserKind, 1003).isValid());

    // While the client is away the server forgets a group, a contact and a chat.
    QSignalSpy errors(WSClient::instance(), &WSClient::connectionError);
    server->dropConnection();
    QVERIFY(errors.wait(10000));
    server->state().removeContactEntry(1001, 1003);
    QJsonArray groups;
    QJsonArray chats;
    TestServerState::Account *alice = server->state().findAccount(QStringLiteral("alice"));
    for (const QJsonValue &chat : alice->chats)
        if (chat.toObject().value("id").toInt() != 5002)
            chats.append(chat);
    alice->groups = groups;
    alice->chats = chats;

    QSignalSpy received(WSClient::instance(), &WSClient::contactListReceived);
    QPushButton *reconnect = nullptr;
    for (QPushButton *button : window.alertBar()->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("RECONNECT"))
            reconnect = button;
    QVERIFY(reconnect);
    reconnect->click();
    QVERIFY(received.wait(20000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(!ContactList::instance()->findGroup(1));
    QVERIFY(!ContactList::instance()->findChat(5002));
    // Every page repaints and filters what it holds now; a freed item would trip the sanitizers.
    for (int page : {0, 1, 2}) {
        panel.setViewMode(page);
        panel.grab();
    }
    search(panel, QStringLiteral("Dem"));
    QTRY_VERIFY(!shownRow(panel, GroupKind, 1).isValid());
    panel.grab();
    QVERIFY(!shownRow(panel, 2, 5002).isValid());
}

bool TestContactsAgainstServer::reconnect(MainWindow &window,
                                          const std::function<void()> &whileAway)
{
    QSignalSpy errors(WSClient::instance(), &WSClient::connectionError);
    server->dropConnection();
    if (!errors.wait(10000))
        return false;
    whileAway();
    QSignalSpy received(WSClient::instance(), &WSClient::contactListReceived);
    for (QPushButton *button : window.alertBar()->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("RECONNECT")) {
            button->click();
            return received.wait(20000);
        }
    }
    return false;
}

// After a reconnect every counter is the server's, as in a list read afresh: a conversation the
// server no longer counts shows none, and the rows add up to the total on the chats entry.
void TestContactsAgainstServer::unreadCountsAfterAReconnectAreTheServers()
{
    MainWindow window;
    QVERIFY(logIn(window, QStringLiteral("alice"), QStringLiteral("alice-demo-1")));
    ContactList *list = ContactList::instance();
    AppSectionInfo &total = window.applicationPage()->chats()->info;
    // The demo's counters: contacts 1002 and 1003, and the demo chat.
    QTRY_COMPARE(total.indicatorText(), QStringLiteral("7"));
    QCOMPARE(list->findUser(1003)->unreadCount(), 1);
    QCOMPARE(list->findChat(5001)->unreadCount(), 4);

    // Read elsewhere while the client was away; one more message from 1002.
    QVERIFY(reconnect(window, [this] {
        TestServerState &state = server->state();
        state.setUnreadCount(1001, QStringLiteral("user"), 1002, 3);
        state.setUnreadCount(1001, QStringLiteral("user"), 1003, 0);
        state.setUnreadCount(1001, QStringLiteral("chat"), 5001, 0);
    }));

    ContactListWidgetV2 &panel = *panelOf(window);
    const struct {
        int kind;
        int id;
        int unread;
    } expected[] = {{UserKind, 1002, 3}, {UserKind, 1003, 0}, {ChatKind, 5001, 0}};
    for (const auto &row : expected) {
        const ZDBaseChat *item = list->findItem(row.id, row.kind == UserKind ? 0 : 1);
        QVERIFY(item);
        QCOMPARE(item->unreadCount(), row.unread);
        // The row the panel draws, on the page that lists it.
        panel.setViewMode(row.kind == UserKind ? 0 : ChatsPage);
        QTRY_VERIFY(shownRow(panel, row.kind, row.id).isValid());
        QCOMPARE(shownRow(panel, row.kind, row.id).data(CLWv2Role::Unread).toInt(), row.unread);
    }
    QCOMPARE(total.indicatorText(), QStringLiteral("3"));
    // Counted again from the items, as opening a conversation does: the same total.
    QCOMPARE(list->unreadSum(), 3);
    list->countSumUnread();
    QCOMPARE(total.indicatorText(), QStringLiteral("3"));
}

KORVAIN_MAINWINDOW_TEST_MAIN(TestContactsAgainstServer)
#include "tst_contactsagainstserver.moc"
