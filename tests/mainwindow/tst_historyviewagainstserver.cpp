// A logged-in window against the test server: a conversation opened from the contact panel
// asks for its newest page, scrolling its view to the top asks for the next older one until an
// empty page, and closing the conversation or logging out frees its history. No message text
// reaches the log. A self-destructing message counts down on its sender's page once its reader
// has shown it.
#include "MainWindowTestMain.h"

#include "LogCapture.h"
#include "PanelFixtures.h"
#include "ServerPeer.h"
#include "ServerSession.h"
#include "chat/BaseMessage.h"
#include "chat/ChatModel.h"
#include "chat/ChatView.h"
#include "chat/ContactChatFlow.h"
#include "chat/UserSimpleMessage.h"
#include "contacts/ContactList.h"
#include "contacts/ContactListWidgetV2.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "conversations/ChatWidget.h"
#include "conversations/Msg_SD_Widget.h"
#include "conversations/UserMessageWidget.h"
#include "conversations/Wnd_MsgHistory.h"
#include "core/web/WSClient.h"
#include "ui/widgets/ZDTextEdit.h"
#include "ui/widgets/ZdNumberEdit.h"

#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QRadioButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>

#include <memory>

namespace {

const int Alice = 1001;
const int Bob = 1002;
const int Carol = 1003;
const int DemoChat = 5001;
constexpr int ContactsPage = 0;
constexpr int ChatsPage = 2;
constexpr int UserKind = 0;
constexpr int ChatKind = 2;

// Clicks the row of the conversation in the panel as a user does.
bool clickRow(ContactListWidgetV2 &panel, int page, int kind, int id)
{
    panel.setViewMode(page);
    QListView *view = panel::viewOf(panel);
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(view->model());
    if (!proxy)
        return false;
    QModelIndex index;
    if (!QTest::qWaitFor(
            [&] {
                index = proxy->mapFromSource(panel::rowOf(proxy->sourceModel(), kind, id));
                return index.isValid();
            },
            10000)) {
        return false;
    }
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(index).center());
    return true;
}

// Counts the emissions of one of the connection's notification signals from now on; each is
// seen after the window (connected earlier, by the flow) has handled it.
class Delivered {
public:
    explicit Delivered(void (WSClient::*signal)(QJsonObject *))
        : watch(QObject::connect(WSClient::instance(), signal, [this](QJsonObject *) { ++count; }))
    {
    }
    ~Delivered() { QObject::disconnect(watch); }
    Delivered(const Delivered &) = delete;
    Delivered &operator=(const Delivered &) = delete;

    int count = 0;

private:
    QMetaObject::Connection watch;
};

QStringList textsOf(const ChatModel &model)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto block =
            model.data(model.index(row), Qt::DisplayRole).value<QVector<BaseMessage *>>();
        for (const BaseMessage *message : block) {
            if (auto *text = dynamic_cast<const UserSimpleMessage *>(message))
                texts << text->text();
        }
    }
    return texts;
}

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

class TestHistoryViewAgainstServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void scrollingToTheTopPagesTheDialogToItsStart();
    void closingAChatAndLoggingOutFreeTheHistory();
    void aSentSelfDestructingMessageCountsOnceItIsShown_data();
    void aSentSelfDestructingMessageCountsOnceItIsShown();

private:
    bool logIn(MainWindow &window);

    KorvainTestServer *server = nullptr;
    std::unique_ptr<LogCapture> log;
};

void TestHistoryViewAgainstServer::initTestCase()
{
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
}

void TestHistoryViewAgainstServer::init()
{
    log = std::make_unique<LogCapture>();
    server = ServerSession::start(this);
    QVERIFY(server);
    // The oldest and the newest records of the demo dialog: they page as the whole of it does,
    // in a fraction of the time under the sanitizers.
    QVector<QJsonObject> &records =
        server->state().dialogHistory[TestServerState::dialog(Alice, Bob)];
    QVERIFY(records.size() > 60);
    records = records.mid(0, 30) + records.mid(records.size() - 30);
}

void TestHistoryViewAgainstServer::cleanup()
{
    ServerSession::finish(server);
    log.reset();
}

bool TestHistoryViewAgainstServer::logIn(MainWindow &window)
{
    return ServerSession::logIn(window, QStringLiteral("alice"), QStringLiteral("alice-demo-1")) &&
           QTest::qWaitFor([] { return ContactList::instance()->findUser(Bob); }, 20000);
}

void TestHistoryViewAgainstServer::scrollingToTheTopPagesTheDialogToItsStart()
{
    MainWindow window;
    QVERIFY(logIn(window));
    ContactChatFlow *flow = window.applicationPage()->chatFlow();
    Wnd_MsgHistory *conversations = flow->historyWindow;
    ZD_User *bob = ContactList::instance()->findUser(Bob);
    server->clearRecords();

    // The dialog asks for its keys first when it holds none: its page comes with their reply.
    QSignalSpy asked(conversations, &Wnd_MsgHistory::sgGetHistory);
    Delivered histories(&WSClient::historyReceived);
    QVERIFY(clickRow(*flow->listWidget, ContactsPage, UserKind, Bob));
    QTRY_COMPARE_WITH_TIMEOUT(conversations->currentConversation(), bob, 20000);
    QPointer<UserMessageWidget> history = conversations->userPage(bob);
    QVERIFY(history);
    ChatModel *model = history->chatModel();
    QScrollBar *scrollBar = history->chatView()->verticalScrollBar();

    // Each answer is loaded; the view asks again by itself while the rows do not fill it, and
    // otherwise only once it is scrolled to the top.
    for (int page = 0; page < 200; ++page) {
        QVERIFY(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 20000) || page > 0);
        const int requests = asked.size();
        QVERIFY2(QTest::qWaitFor([&] { return histories.count == requests; }, 20000),
                 qPrintable(QString::number(requests)));
        if (!model->canLoadMore())
            break;
        // The rows are laid out after the page: either the view asks again or it scrolls.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return asked.size() > requests ||
                                scrollBar->value() > scrollBar->minimum();
                     },
                     20000),
                 qPrintable(QStringLiteral("page %1: range %2..%3 at %4, %5 rows")
                                .arg(page)
                                .arg(scrollBar->minimum())
                                .arg(scrollBar->maximum())
                                .arg(scrollBar->value())
                                .arg(model->rowCount())));
        if (asked.size() > requests)
            continue;
        scrollBar->setValue(scrollBar->minimum());
        QVERIFY(asked.size() == requests + 1);
    }
    QVERIFY(!model->canLoadMore());

    // The top again after the empty page asks for nothing more.
    const int requests = asked.size();
    scrollBar->setValue(scrollBar->minimum() + 1);
    scrollBar->setValue(scrollBar->minimum());
    QCOMPARE(asked.size(), requests);

    // Exact requests: the newest page, then each with the oldest id held, until the empty page.
    const QVector<QJsonObject> records =
        server->state().dialogHistory.value(TestServerState::dialog(Alice, Bob));
    QVERIFY(records.size() > 10);
    QStringList expected{QStringLiteral(R"({"count":10,"user_id":1002})")};
    for (int oldest = records.size() - 10;; oldest = qMax(0, oldest - 10)) {
        expected << QStringLiteral(R"({"count":10,"msg_id":"%1","user_id":1002})")
                        .arg(records.at(oldest).value("msg_id").toInt());
        if (oldest == 0)
            break;
    }
    QTRY_COMPARE(server->frames(QStringLiteral("historyLoad")).size(), expected.size());
    QStringList sent;
    for (const KorvainTestServer::Frame &frame : server->frames(QStringLiteral("historyLoad")))
        sent << frame.json;
    QCOMPARE(sent, expected);

    // The texts opened, and none of them in the log.
    QStringList secrets;
    for (const QString &text : textsOf(*model)) {
        if (text.size() >= 12)
            secrets << text;
    }
    QVERIFY(secrets.contains(QStringLiteral("Привет, Боб! Теперь мы можем переписываться.")));

    // Closing the conversation frees its history.
    conversations->contactDelete(bob);
    flushDeletes();
    QVERIFY(history.isNull());
    QVERIFY(conversations->openConversations().isEmpty());

    const QStringList lines = log->lines();
    QVERIFY(!lines.isEmpty());
    for (const QString &line : lines) {
        for (const QString &secret : secrets)
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
}

void TestHistoryViewAgainstServer::closingAChatAndLoggingOutFreeTheHistory()
{
    MainWindow window;
    QVERIFY(logIn(window));
    ContactChatFlow *flow = window.applicationPage()->chatFlow();
    Wnd_MsgHistory *conversations = flow->historyWindow;
    ZD_User *bob = ContactList::instance()->findUser(Bob);
    ZD_Chat *chat = ContactList::instance()->findChat(DemoChat);
    QVERIFY(chat);

    // Two conversations with their first pages in view.
    Delivered chatHistories(&WSClient::history_chat_recv);
    Delivered histories(&WSClient::historyReceived);
    QVERIFY(clickRow(*flow->listWidget, ChatsPage, ChatKind, DemoChat));
    QTRY_VERIFY_WITH_TIMEOUT(chatHistories.count >= 1, 20000);
    QVERIFY(clickRow(*flow->listWidget, ContactsPage, UserKind, Bob));
    QTRY_VERIFY_WITH_TIMEOUT(histories.count >= 1, 20000);
    QCOMPARE(server->frames(QStringLiteral("historyChatLoad")).value(0).json,
             QStringLiteral(R"({"chat_id":5001,"count":10})"));
    QPointer<ChatWidget> chatHistory = conversations->chatPage(chat);
    QPointer<UserMessageWidget> dialogHistory = conversations->userPage(bob);
    QVERIFY(chatHistory && dialogHistory);
    QTRY_VERIFY(chatHistory->chatModel()->rowCount() > 0);
    QTRY_VERIFY(dialogHistory->chatModel()->rowCount() > 0);
    dialogHistory->grab();

    // The chat's tab closed: its history goes, the dialog stays.
    conversations->closeModelTab(chat);
    flushDeletes();
    QVERIFY(chatHistory.isNull());
    QVERIFY(dialogHistory);
    QCOMPARE(conversations->openConversations().size(), 1);

    // The server ends the session: the rest goes with the page.
    WSClient::instance()->injectFrame(QStringLiteral(R"({"command":"logout"})"));
    QCOMPARE(window.sessionState(), 0);
    flushDeletes();
    QVERIFY(dialogHistory.isNull());
}

// Alice sends a self-destructing message while bob is online, and bob's client shows it. Her
// page counts it down from then on: at once when the server says so, when she comes back to it
// from another dialog, and when it reads its history again, from what is left of the lifetime.
void TestHistoryViewAgainstServer::aSentSelfDestructingMessageCountsOnceItIsShown_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("its page in front") << QString();
    QTest::newRow("another dialog in front") << "another dialog";
    QTest::newRow("its history read again") << "read again";
}

void TestHistoryViewAgainstServer::aSentSelfDestructingMessageCountsOnceItIsShown()
{
    QFETCH(QString, meanwhile);
    const QString text = QStringLiteral("gone in a day");
    MainWindow window;
    QVERIFY(logIn(window));
    ServerTest::Peer bobClient;
    QVERIFY(bobClient.start(server->port(), QStringLiteral("bob")));
    bobClient.settle();
    ContactChatFlow *flow = window.applicationPage()->chatFlow();
    Wnd_MsgHistory *conversations = flow->historyWindow;
    ZD_User *bob = ContactList::instance()->findUser(Bob);
    Delivered histories(&WSClient::historyReceived);
    QVERIFY(clickRow(*flow->listWidget, ContactsPage, UserKind, Bob));
    QTRY_VERIFY_WITH_TIMEOUT(histories.count >= 1, 20000);
    QPointer<UserMessageWidget> page = conversations->userPage(bob);
    QVERIFY(page);
    QTRY_VERIFY(page->chatModel()->rowCount() > 0);

    // Once, with the picker's lifetime.
    Msg_SD_Widget *picker = page->sdPicker();
    QVERIFY(picker);
    picker->onceButton()->click();
    const int lifetime = Msg_SD_Widget::secondsFromText(picker->oncePicker()->text());
    QVERIFY(lifetime > 2);
    page->textField()->setPlainText(text);
    QTest::keyClick(page->textField(), Qt::Key_Return);
    const int messageId =
        bobClient.take(QStringLiteral("newmsg_sd"), 20000).value("msg_id").toInt();
    QVERIFY(messageId > 0);
    // The count her page shows beside the text: -1 while it shows none, -2 without the text.
    const auto shownCount = [&] {
        const QString format =
            QCoreApplication::translate("UserSdMessage", "Самоуничтожится через: %1");
        const QString prefix = format.left(format.indexOf(QLatin1String("%1")));
        for (QLabel *label : page->chatView()->findChildren<QLabel *>()) {
            if (label->text() != text || !label->isVisibleTo(page))
                continue;
            auto *header = label->parentWidget()->findChild<QLabel *>(QStringLiteral("aboutLabel"));
            if (header && header->text().startsWith(prefix))
                return header->text().mid(prefix.size()).toInt();
            return -1;
        }
        return -2;
    };
    // Sent, not yet shown: no count.
    QTRY_COMPARE_WITH_TIMEOUT(shownCount(), -1, 20000);

    if (meanwhile == "another dialog")
        QVERIFY(clickRow(*flow->listWidget, ContactsPage, UserKind, Carol));
    Delivered started(&WSClient::messageSDStarted);
    bobClient.send(QStringLiteral("showSDMsg"), {{"to", Alice}, {"msg_id", messageId}});
    QTRY_VERIFY_WITH_TIMEOUT(started.count == 1, 20000);
    if (meanwhile == "another dialog") {
        QVERIFY(clickRow(*flow->listWidget, ContactsPage, UserKind, Bob));
        QTRY_VERIFY_WITH_TIMEOUT(histories.count >= 2, 20000);
        page = conversations->userPage(bob);
        QVERIFY(page);
    }
    QTRY_VERIFY_WITH_TIMEOUT(shownCount() > 0, 20000);
    QVERIFY(shownCount() <= lifetime);
    // It counts: two seconds go.
    QTRY_VERIFY_WITH_TIMEOUT(shownCount() > 0 && shownCount() <= lifetime - 2, 20000);

    if (meanwhile == "read again") {
        QVERIFY(clickRow(*flow->listWidget, ContactsPage, UserKind, Bob));
        QTRY_VERIFY_WITH_TIMEOUT(histories.count >= 2, 20000);
        // What is left of it, not a new lifetime.
        QTRY_VERIFY_WITH_TIMEOUT(shownCount() > 0, 20000);
        QVERIFY2(shownCount() < lifetime, qPrintable(QString::number(shownCount())));
    }
}

KORVAIN_MAINWINDOW_TEST_MAIN(TestHistoryViewAgainstServer)
#include "tst_historyviewagainstserver.moc"
