// The contact and chat flow over the real connection: notifications are injected as frames and
// run through the dispatcher, requests are read at the frame tap exactly as they would be sent.
#include "Base64Layouts.h"
#include "MessageFixtures.h"
#include "SandboxTestMain.h"

#include "../contactpanel/PanelFixtures.h"

#include "app/ServerParameters.h"
#include "chat/ChatModel.h"
#include "chat/ContactChatFlow.h"
#include "chat/IContactChatCallback.h"
#include "contacts/CLWv2ChatsProxyModel.h"
#include "contacts/CLWv2ContactsProxyModel.h"
#include "contacts/CLWv2GroupsProxyModel.h"
#include "contacts/ContactListWidgetV2.h"
#include "contacts/SearchProxyModel.h"
#include "contacts/ZDGroupDialog.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_Group.h"
#include "contacts/ZD_User.h"
#include "conversations/UserMessageWidget.h"
#include "conversations/Wnd_MsgHistory.h"
#include "core/crypto/ZD_Crypt.h"
#include "core/web/WSClient.h"
#include "ui/widgets/ModalHooks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <memory>

using PanelEmit = std::function<void(ContactListWidgetV2 *)>;
using WindowEmit = std::function<void(Wnd_MsgHistory *)>;
using FlowAction = std::function<void(ContactChatFlow *)>;
// A notification signal of the connection and the window's slot that should receive it.
struct Route {
    void (WSClient::*signal)(QJsonObject *) = nullptr;
    void (Wnd_MsgHistory::*slot)(QJsonObject *) = nullptr;
};
Q_DECLARE_METATYPE(PanelEmit)
Q_DECLARE_METATYPE(WindowEmit)
Q_DECLARE_METATYPE(FlowAction)
Q_DECLARE_METATYPE(Route)

namespace {

const int OwnId = 100;
// The keys of the test server's fixtures, made with the openssl command line.
const QString AliceKey =
    QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/../server/fixtures/keys/alice.pem");
const QString BobKey = QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/../server/fixtures/keys/bob.pem");
const QByteArray ChatKey("0123456789abcdef0123456789ABCDEF");
const QByteArray HeldKey("held-key-of-an-earlier-version!!");

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Base64 of `plain` wrapped for the holder of `keyFile` by openssl (RSA-OAEP, SHA-1), as the
// server hands chat keys out.
QByteArray wrapWithOpenssl(const QString &keyFile, const QByteArray &plain)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"pkeyutl", "-encrypt", "-inkey", keyFile, "-pkeyopt", "rsa_padding_mode:oaep",
                   "-pkeyopt", "rsa_oaep_md:sha1", "-pkeyopt", "rsa_mgf1_md:sha1"});
    openssl.write(plain);
    openssl.closeWriteChannel();
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0)
        return QByteArray();
    return openssl.readAllStandardOutput().toBase64();
}

void inject(const QString &frame)
{
    WSClient::instance()->injectFrame(frame);
}

void inject(const QJsonObject &json)
{
    inject(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
}

QJsonObject parse(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The active conversation section as the flow sees it: what it was asked, in order.
class SectionRecorder : public IContactChatCallback {
public:
    void openChat(ZDBaseChat *chat) override
    {
        calls << QStringLiteral("openChat:%1").arg(chat->id());
    }
    void ownChatChanged(ZDBaseChat *chat) override
    {
        calls << QStringLiteral("ownChatChanged:%1").arg(chat->id());
        if (onOwnChat)
            onOwnChat(chat);
    }

    QStringList calls;
    std::function<void(ZDBaseChat *)> onOwnChat;
};

QList<int> idsOf(const QVector<ZD_Group *> &groups)
{
    QList<int> ids;
    for (const ZD_Group *group : groups)
        ids << group->id();
    return ids;
}

// The ids of the groups that hold `user` as a member.
QList<int> groupsHolding(const ZD_User *user)
{
    QList<int> ids;
    for (ZD_Group *group : ContactList::instance()->groups()) {
        if (group->members().contains(const_cast<ZD_User *>(user)))
            ids << group->id();
    }
    return ids;
}

// The group under whose header the groups page lists the contact; -1 when it lists it nowhere.
int groupShowing(const QAbstractItemModel *groups, int userId)
{
    int header = -1;
    for (int row = 0; row < groups->rowCount(); ++row) {
        const QModelIndex index = groups->index(row, 0);
        const int kind = index.data(CLWv2Role::Kind).toInt();
        if (kind == CLWv2RowKind::GroupHeader)
            header = index.data(CLWv2Role::Id).toInt();
        else if (kind == CLWv2RowKind::Contact && index.data(CLWv2Role::Id).toInt() == userId)
            return header;
    }
    return -1;
}

QStringList groupTitles(const QAbstractItemModel *groups)
{
    QStringList titles;
    for (int row = 0; row < groups->rowCount(); ++row) {
        const QModelIndex index = groups->index(row, 0);
        if (index.data(CLWv2Role::Kind).toInt() == CLWv2RowKind::GroupHeader)
            titles << index.data().toString();
    }
    return titles;
}

QStringList searchRows(const QAbstractItemModel *model)
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        rows << QStringLiteral("%1:%2")
                    .arg(index.data(CLWv2Role::Kind).toInt())
                    .arg(index.data().toString());
    }
    return rows;
}

// Every message of a conversation's model, top to bottom.
QVector<BaseMessage *> messagesOf(const ChatModel *model)
{
    QVector<BaseMessage *> all;
    for (int row = 0; row < model->rowCount(); ++row)
        all += model->index(row).data().value<QVector<BaseMessage *>>();
    return all;
}

QList<int> openIds(const Wnd_MsgHistory *window)
{
    QList<int> ids;
    for (const QPointer<ZDBaseChat> &chat : window->openConversations())
        ids << (chat ? chat->id() : -1);
    return ids;
}

} // namespace

class TestContactChatFlow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void statusSetsPresence_data();
    void statusSetsPresence();
    void contactDelete_data();
    void contactDelete();
    void contactDeleteOnTheSearchPage();
    void contactUpdate_data();
    void contactUpdate();
    void contactUpdateKeepsLastMessageTime_data();
    void contactUpdateKeepsLastMessageTime();
    void moveUserToGroup_data();
    void moveUserToGroup();
    void groupNotifications_data();
    void groupNotifications();
    void chatUpdateKeys_data();
    void chatUpdateKeys();
    void chatUpdateAddsAndRemoves_data();
    void chatUpdateAddsAndRemoves();
    void ownChatPassedOnAfterTheRebuild_data();
    void ownChatPassedOnAfterTheRebuild();

    void serverNotificationsReachTheWindow_data();
    void serverNotificationsReachTheWindow();
    void panelRequestsReachTheServer_data();
    void panelRequestsReachTheServer();
    void groupListAnsweredInPlace_data();
    void groupListAnsweredInPlace();
    void searchThroughTheFlow();
    void newListRefillsThePanel();
    void windowRequestsReachTheServer_data();
    void windowRequestsReachTheServer();
    void windowSignalsPassedOn();
    void groupDialog_data();
    void groupDialog();
    void pressEscape_data();
    void pressEscape();

    void listOfAnotherAccountEmptiesTheWindow();
    void reloadedListClosesRemovedChats();
    void leftChatLeavesTheShownList();
    void groupDialogOutlivedByNothing();
    void destroyedFlowHearsNothing();

private:
    QAbstractItemModel *contactsPage() const;
    QAbstractItemModel *groupsPage() const;
    QAbstractItemModel *chatsPage() const;
    QAbstractItemModel *searchPage() const;
    // Frames sent since the last call, and forgets them.
    QStringList takeFrames();
    bool chatKeyRequested(int chatId) const;

    QByteArray alicePem;
    QString keyForMe;      // ChatKey wrapped for this account
    QString shortKeyForMe; // 16 bytes wrapped for this account
    QString keyForSomeoneElse;

    std::unique_ptr<QWidget> parent;
    std::unique_ptr<ContactChatFlow> flow;
    SectionRecorder section;
    QStringList frames;
};

void TestContactChatFlow::initTestCase()
{
    alicePem = fileBytes(AliceKey);
    QVERIFY(alicePem.startsWith("-----BEGIN RSA PRIVATE KEY-----"));
    keyForMe = QString::fromLatin1(wrapWithOpenssl(AliceKey, ChatKey));
    shortKeyForMe = QString::fromLatin1(wrapWithOpenssl(AliceKey, ChatKey.left(16)));
    keyForSomeoneElse = QString::fromLatin1(wrapWithOpenssl(BobKey, ChatKey));
    QVERIFY(!keyForMe.isEmpty() && !shortKeyForMe.isEmpty() && !keyForSomeoneElse.isEmpty());
}

void TestContactChatFlow::init()
{
    // What is sent here goes to the tap alone: the client counts as logged in on a connection.
    WSClient::instance()->overrideOnline(true);
    panel::loadFixtureList();
    // A dialog opens once its keys are held: every contact has one, so none waits for a fetch.
    for (ZD_User *user : ContactList::instance()->users())
        user->addNewKey(1, QByteArray(32, 'd'));
    ServerParameters::instance()->setPrivateKey(alicePem);
    frames.clear();
    WSClient::instance()->setFrameTap([this](const QString &frame) { frames << frame; });
    parent = std::make_unique<QWidget>();
    flow = std::make_unique<ContactChatFlow>(parent.get());
    section = SectionRecorder();
    flow->activeSection = &section;
}

void TestContactChatFlow::cleanup()
{
    WSClient::instance()->overrideOnline(std::nullopt);
    ModalHooks::setDialogAnswerer({});
    flow.reset();
    parent.reset();
    WSClient::instance()->setFrameTap(nullptr);
    ZD_Crypt::instance()->dropPendingRequests();
    ServerParameters::instance()->fromJson(QJsonObject());
    fixtures::reset();
}

QAbstractItemModel *TestContactChatFlow::contactsPage() const
{
    return panel::proxyOf<CLWv2ContactsProxyModel>(*flow->listWidget)->sourceModel();
}

QAbstractItemModel *TestContactChatFlow::groupsPage() const
{
    return panel::proxyOf<CLWv2GroupsProxyModel>(*flow->listWidget)->sourceModel();
}

QAbstractItemModel *TestContactChatFlow::chatsPage() const
{
    return panel::proxyOf<CLWv2ChatsProxyModel>(*flow->listWidget)->sourceModel();
}

QAbstractItemModel *TestContactChatFlow::searchPage() const
{
    return panel::proxyOf<SearchProxyModel>(*flow->listWidget)->sourceModel();
}

QStringList TestContactChatFlow::takeFrames()
{
    QStringList taken;
    taken.swap(frames);
    return taken;
}

bool TestContactChatFlow::chatKeyRequested(int chatId) const
{
    const QString prefix = QStringLiteral("getChatKey=");
    for (const QString &frame : frames) {
        if (frame.startsWith(prefix) &&
            parse(frame.mid(prefix.size())).value("chat_id").toInt() == chatId)
            return true;
    }
    return false;
}

// ---- presence ----

void TestContactChatFlow::statusSetsPresence_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("status");

    // Anna (5) is online, Boris (6) offline.
    QTest::newRow("online") << R"({"command":"status","id":6,"status":"online"})" << 6
                            << int(CLDeclarations::Online);
    QTest::newRow("any other text")
        << R"({"command":"status","id":5,"status":"away"})" << 5 << int(CLDeclarations::Offline);
    QTest::newRow("case counts") << R"({"command":"status","id":5,"status":"Online"})" << 5
                                 << int(CLDeclarations::Offline);
    QTest::newRow("no status") << R"({"command":"status","id":5})" << 5
                               << int(CLDeclarations::Offline);
    QTest::newRow("id as text") << R"({"command":"status","id":"6","status":"online"})" << 6
                                << int(CLDeclarations::Online);
    QTest::newRow("unknown id") << R"({"command":"status","id":77,"status":"offline"})" << 77 << -1;
}

void TestContactChatFlow::statusSetsPresence()
{
    QFETCH(QString, frame);
    QFETCH(int, id);
    QFETCH(int, status);

    ContactList *store = ContactList::instance();
    QHash<int, int> before;
    for (ZD_User *user : store->users())
        before.insert(user->id(), int(user->status()));
    inject(frame);

    for (ZD_User *user : store->users()) {
        const int expected = user->id() == id ? status : before.value(user->id());
        QCOMPARE(int(user->status()), expected);
    }
    QCOMPARE(store->users().size(), before.size());
    if (status >= 0) {
        // The panel follows the store's own signal.
        QCOMPARE(
            panel::rowOf(contactsPage(), CLWv2RowKind::Contact, id).data(CLWv2Role::Status).toInt(),
            status);
    }
    QVERIFY(frames.isEmpty());
}

// ---- contact removal ----

void TestContactChatFlow::contactDelete_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("contactId");
    QTest::addColumn<int>("authBefore"); // -1: as the list has it
    QTest::addColumn<int>("authAfter");
    QTest::addColumn<bool>("tabClosed");
    QTest::addColumn<bool>("noticeShown");
    QTest::addColumn<bool>("rebuilt");

    using namespace CLDeclarations;
    QTest::newRow("this account removed Anna")
        << R"({"command":"contact_delete","msg":"user","from":100,"to":5})" << 5 << -1
        << int(Deleted) << true << false << true;
    QTest::newRow("ids as text")
        << R"({"command":"contact_delete","msg":"user","from":"100","to":"5"})" << 5 << -1
        << int(Deleted) << true << false << true;
    QTest::newRow("Anna removed this account")
        << R"({"command":"contact_delete","msg":"user","from":5,"to":100})" << 5 << -1
        << int(Temporary) << false << true << true;
    QTest::newRow("read-only contact removed this account")
        << R"({"command":"contact_delete","msg":"user","from":7,"to":100})" << 7 << int(Readonly)
        << int(Temporary) << false << true << true;
    QTest::newRow("requested contact removed this account")
        << R"({"command":"contact_delete","msg":"user","from":6,"to":100})" << 6 << -1
        << int(Requested) << false << true << true;
    QTest::newRow("ignored contact removed this account")
        << R"({"command":"contact_delete","msg":"user","from":6,"to":100})" << 6 << int(Ignore)
        << int(Ignore) << false << true << true;
    QTest::newRow("neither side is this account")
        << R"({"command":"contact_delete","msg":"user","from":5,"to":6})" << 5 << -1 << int(Authed)
        << false << false << true;
    QTest::newRow("unknown contact removed")
        << R"({"command":"contact_delete","msg":"user","from":100,"to":77})" << 5 << -1
        << int(Authed) << false << false << true;
    QTest::newRow("unknown contact removed this account")
        << R"({"command":"contact_delete","msg":"user","from":77,"to":100})" << 5 << -1
        << int(Authed) << false << false << true;
    QTest::newRow("msg other than user")
        << R"({"command":"contact_delete","msg":"chat","from":100,"to":5})" << 5 << -1
        << int(Authed) << false << false << false;
    QTest::newRow("msg in another case")
        << R"({"command":"contact_delete","msg":"User","from":100,"to":5})" << 5 << -1
        << int(Authed) << false << false << false;
    QTest::newRow("no msg") << R"({"command":"contact_delete","from":100,"to":5})" << 5 << -1
                            << int(Authed) << false << false << false;
}

void TestContactChatFlow::contactDelete()
{
    QFETCH(QString, frame);
    QFETCH(int, contactId);
    QFETCH(int, authBefore);
    QFETCH(int, authAfter);
    QFETCH(bool, tabClosed);
    QFETCH(bool, noticeShown);
    QFETCH(bool, rebuilt);

    ZD_User *contact = ContactList::instance()->findUser(contactId);
    if (authBefore >= 0)
        contact->setAuthType(CLDeclarations::AuthType(authBefore));
    const int groupId = contact->groupId();
    flow->historyWindow->openChat(contact, true);
    QSignalSpy resets(contactsPage(), &QAbstractItemModel::modelReset);

    // Numbered and dated as the server sends it, so that a conversation can show it.
    QJsonObject notice = parse(frame);
    notice.insert(QStringLiteral("msg_id"), 31);
    notice.insert(QStringLiteral("receivedtime"), 1718000000);
    inject(notice);

    QCOMPARE(ContactList::instance()->findUser(contactId), contact);
    QCOMPARE(int(contact->authType()), authAfter);
    QCOMPARE(groupsHolding(contact).contains(groupId), authAfter != CLDeclarations::Deleted);
    QCOMPARE(openIds(flow->historyWindow).contains(contactId), !tabClosed);
    QCOMPARE(flow->historyWindow->currentConversation() == contact, !tabClosed);
    // The notice shows once in the contact's conversation, as the contact's doing.
    QStringList notices;
    if (UserMessageWidget *page = flow->historyWindow->userPage(contact)) {
        for (const BaseMessage *message : messagesOf(page->chatModel())) {
            if (dynamic_cast<const SystemContactDeleteMessage *>(message))
                notices << fixtures::describe(message);
        }
    }
    QCOMPARE(notices, noticeShown ? QStringList{"contact-delete 31 in"} : QStringList());
    QCOMPARE(resets.count() > 0, rebuilt);
    if (rebuilt) {
        QCOMPARE(panel::rowOf(contactsPage(), CLWv2RowKind::Contact, contactId)
                     .data(CLWv2Role::AuthType)
                     .toInt(),
                 authAfter);
    }
    QVERIFY(frames.isEmpty());
}

void TestContactChatFlow::contactDeleteOnTheSearchPage()
{
    auto *line = flow->listWidget->findChild<QLineEdit *>(QStringLiteral("search_line_edit"));
    line->setText(QStringLiteral("ann"));
    QCOMPARE(flow->listWidget->viewMode(), 3);
    QVERIFY(panel::rowOf(searchPage(), CLWv2RowKind::Contact, 5).isValid());
    QSignalSpy resets(contactsPage(), &QAbstractItemModel::modelReset);

    inject(R"({"command":"contact_delete","msg":"user","from":100,"to":5})");

    QVERIFY(!panel::rowOf(searchPage(), CLWv2RowKind::Contact, 5).isValid());
    QCOMPARE(ContactList::instance()->findUser(5)->authType(), CLDeclarations::Deleted);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(flow->listWidget->viewMode(), 3);
    QCOMPARE(line->text(), QStringLiteral("ann"));
}

// ---- contact records ----

void TestContactChatFlow::contactUpdate_data()
{
    QTest::addColumn<int>("added"); // id asked for with sgAddContact first; 0: none
    QTest::addColumn<bool>("withSection");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("contactName"); // "-": not among the contacts afterwards
    QTest::addColumn<bool>("chatMember");     // handed to the chats waiting for it
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<bool>("rebuilt");

    QTest::newRow("known contact changed")
        << 0 << true
        << R"({"command":"contact_update","contact":{"id":5,"name":"Anna K","status":"offline"}})"
        << 5 << "Anna K" << false << QStringList() << QStringList() << true;
    QTest::newRow("unknown contact")
        << 0 << true
        << R"({"command":"contact_update","contact":{"id":77,"name":"Zoe","auth":"authed","group_id":3}})"
        << 77 << "Zoe" << false << QStringList() << QStringList() << true;
    QTest::newRow("added contact arrives")
        << 77 << true
        << R"({"command":"contact_update","contact":{"id":77,"name":"Zoe","auth":"temporary"}})"
        << 77 << "Zoe" << false << QStringList{"openChat:77"}
        << QStringList{R"(subscribeRequest={"to":77})"} << true;
    QTest::newRow("added contact arrives, no section yet")
        << 77 << false
        << R"({"command":"contact_update","contact":{"id":77,"name":"Zoe","auth":"temporary"}})"
        << 77 << "Zoe" << false << QStringList() << QStringList{R"(subscribeRequest={"to":77})"}
        << true;
    QTest::newRow("added known contact, temporary")
        << 6 << true << R"({"command":"contact_update","contact":{"id":6,"auth":"temporary"}})" << 6
        << "Boris" << false << QStringList{"openChat:6"}
        << QStringList{R"(subscribeRequest={"to":6})"} << true;
    QTest::newRow("added known contact, authed")
        << 6 << true << R"({"command":"contact_update","contact":{"id":6,"auth":"authed"}})" << 6
        << "Boris" << false << QStringList() << QStringList() << true;
    QTest::newRow("chat member arrives")
        << 0 << true << R"({"command":"contact_update","contact":{"id":42,"name":"Ghost"}})" << 42
        << "-" << true << QStringList() << QStringList() << false;
    QTest::newRow("added contact a chat waits for")
        << 42 << true
        << R"({"command":"contact_update","contact":{"id":42,"name":"Ghost","auth":"temporary"}})"
        << 42 << "-" << true << QStringList() << QStringList() << false;
    QTest::newRow("no contact") << 77 << true << R"({"command":"contact_update"})" << 77 << "-"
                                << false << QStringList() << QStringList() << false;
    QTest::newRow("contact null") << 0 << true << R"({"command":"contact_update","contact":null})"
                                  << 0 << "-" << false << QStringList() << QStringList() << false;
    QTest::newRow("contact not an object")
        << 0 << true << R"({"command":"contact_update","contact":"77"})" << 0 << "-" << false
        << QStringList() << QStringList() << false;
}

void TestContactChatFlow::contactUpdate()
{
    QFETCH(int, added);
    QFETCH(bool, withSection);
    QFETCH(QString, frame);
    QFETCH(int, id);
    QFETCH(QString, contactName);
    QFETCH(bool, chatMember);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, sent);
    QFETCH(bool, rebuilt);

    ContactList *store = ContactList::instance();
    if (!withSection)
        flow->activeSection = nullptr;
    if (added)
        emit flow->listWidget->sgAddContact(added, true);
    takeFrames();
    const int users = store->users().size();
    QSignalSpy resets(contactsPage(), &QAbstractItemModel::modelReset);

    inject(frame);

    ZD_User *contact = store->findUser(id);
    if (contactName == QLatin1String("-")) {
        QVERIFY(!contact);
        QCOMPARE(store->users().size(), users);
    } else {
        QVERIFY(contact);
        QCOMPARE(contact->name(), contactName);
        QVERIFY(panel::rowOf(contactsPage(), CLWv2RowKind::Contact, id).isValid());
    }
    ZD_User *member = store->findChatOnlyUser(id);
    QCOMPARE(member != nullptr, chatMember);
    if (chatMember) {
        // Project (20) and Family (23) wait for 42.
        QVERIFY(store->findChat(20)->members().contains(member));
        QVERIFY(store->findChat(23)->members().contains(member));
        QVERIFY(!store->pendingChatMembers().contains(id));
    }
    QCOMPARE(section.calls, calls);
    QCOMPARE(takeFrames(), sent);
    QCOMPARE(resets.count() > 0, rebuilt);

    // Whatever came back for an added id ends its wait: asking again is sent again.
    if (added && frame.contains(QLatin1String("\"contact\":{"))) {
        QVERIFY(flow->pendingContacts().isEmpty());
        emit flow->listWidget->sgAddContact(added, false);
        QCOMPARE(takeFrames().size(), 1);
    }
}

void TestContactChatFlow::contactUpdateKeepsLastMessageTime_data()
{
    QTest::addColumn<QString>("lastTime");
    QTest::addColumn<QDateTime>("expected");

    const QDateTime fixture = QDateTime::fromSecsSinceEpoch(1614927600);
    QTest::newRow("0") << "0" << fixture;
    QTest::newRow("0 as text") << R"("0")" << fixture;
    QTest::newRow("a time") << "1700000000" << QDateTime::fromSecsSinceEpoch(1700000000);
    QTest::newRow("a time as text")
        << R"("2023-11-14 12:00:00")"
        << QDateTime::fromString("2023-11-14 12:00:00", "yyyy-MM-dd HH:mm:ss");
}

void TestContactChatFlow::contactUpdateKeepsLastMessageTime()
{
    QFETCH(QString, lastTime);
    QFETCH(QDateTime, expected);

    ZD_User *anna = ContactList::instance()->findUser(5);
    QCOMPARE(anna->lastMessageTime(), QDateTime::fromSecsSinceEpoch(1614927600));
    inject(QStringLiteral(R"({"command":"contact_update","contact":{"id":5,"last_time_msg":%1}})")
               .arg(lastTime));
    QCOMPARE(anna->lastMessageTime(), expected);
}

// ---- group moves ----

void TestContactChatFlow::moveUserToGroup_data()
{
    QTest::addColumn<QString>("before"); // a frame injected first; empty: none
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("userId");
    QTest::addColumn<int>("groupId");
    QTest::addColumn<QList<int>>("memberOf");
    QTest::addColumn<bool>("rebuilt");
    QTest::addColumn<QString>("name");

    // Anna (5) is in Работа (3), Вера (7) in group 0.
    QTest::newRow("to a known group")
        << ""
        << R"({"command":"move_user_to_group","user_id":5,"group_id":4})" << 5 << 4 << QList<int>{4}
        << true << "Anna";
    QTest::newRow("ids as text")
        << ""
        << R"({"command":"move_user_to_group","user_id":"5","group_id":"4"})" << 5 << 4
        << QList<int>{4} << true << "Anna";
    QTest::newRow("out of group 0")
        << ""
        << R"({"command":"move_user_to_group","user_id":7,"group_id":3})" << 7 << 3 << QList<int>{3}
        << true << "Вера";
    QTest::newRow("with other keys")
        << ""
        << R"({"command":"move_user_to_group","user_id":5,"group_id":4,"name":"Anna K"})" << 5 << 4
        << QList<int>{4} << true << "Anna K";
    QTest::newRow("to an unknown group")
        << ""
        << R"({"command":"move_user_to_group","user_id":5,"group_id":99})" << 5 << 0
        << QList<int>{0} << true << "Anna";
    QTest::newRow("without a group id") << ""
                                        << R"({"command":"move_user_to_group","user_id":5})" << 5
                                        << 3 << QList<int>{3} << true << "Anna";
    // A contact of undefined auth type keeps the group id it was given and joins no group.
    QTest::newRow("from an unknown group")
        << R"({"command":"contact_update","contact":{"id":78,"name":"Nobody","group_id":99}})"
        << R"({"command":"move_user_to_group","user_id":78,"group_id":3,"name":"Somebody"})" << 78
        << 3 << QList<int>() << false << "Somebody";
    QTest::newRow("unknown contact")
        << ""
        << R"({"command":"move_user_to_group","user_id":77,"group_id":4})" << 77 << -1
        << QList<int>() << false << "";
}

void TestContactChatFlow::moveUserToGroup()
{
    QFETCH(QString, before);
    QFETCH(QString, frame);
    QFETCH(int, userId);
    QFETCH(int, groupId);
    QFETCH(QList<int>, memberOf);
    QFETCH(bool, rebuilt);
    QFETCH(QString, name);

    if (!before.isEmpty())
        inject(before);
    QSignalSpy resets(groupsPage(), &QAbstractItemModel::modelReset);

    inject(frame);

    ZD_User *user = ContactList::instance()->findUser(userId);
    QCOMPARE(user != nullptr, groupId >= 0);
    QCOMPARE(resets.count() > 0, rebuilt);
    QVERIFY(frames.isEmpty());
    if (!user)
        return;
    QCOMPARE(user->groupId(), groupId);
    QCOMPARE(groupsHolding(user), memberOf);
    QCOMPARE(user->name(), name);
    if (rebuilt)
        QCOMPARE(groupShowing(groupsPage(), userId), memberOf.value(0, -1));
}

void TestContactChatFlow::groupNotifications_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<bool>("rebuilt");

    const QString none = QStringLiteral("Без группы");
    QTest::newRow("created") << R"({"command":"create_group","id":7,"name":"Семья"})"
                             << QList<int>{0, 3, 4, 7}
                             << QStringList{none, "Работа", "Friends", "Семья"} << true;
    QTest::newRow("created, id as text")
        << R"({"command":"create_group","id":"7","name":"Семья"})" << QList<int>{0, 3, 4, 7}
        << QStringList{none, "Работа", "Friends", "Семья"} << true;
    QTest::newRow("renamed") << R"({"command":"update_group","id":3,"name":"Office"})"
                             << QList<int>{0, 3, 4} << QStringList{none, "Office", "Friends"}
                             << true;
    QTest::newRow("unknown renamed")
        << R"({"command":"update_group","id":55,"name":"Office"})" << QList<int>{0, 3, 4}
        << QStringList{none, "Работа", "Friends"} << false;
    QTest::newRow("removed") << R"({"command":"delete_group","id":4})" << QList<int>{0, 3}
                             << QStringList{none, "Работа"} << true;
    QTest::newRow("unknown removed")
        << R"({"command":"delete_group","id":55})" << QList<int>{0, 3, 4}
        << QStringList{none, "Работа", "Friends"} << false;
}

void TestContactChatFlow::groupNotifications()
{
    QFETCH(QString, frame);
    QFETCH(QList<int>, ids);
    QFETCH(QStringList, titles);
    QFETCH(bool, rebuilt);

    QPointer<ZD_Group> friends = ContactList::instance()->findGroup(4);
    QSignalSpy resets(groupsPage(), &QAbstractItemModel::modelReset);

    inject(frame);

    QCOMPARE(idsOf(ContactList::instance()->groups()), ids);
    QCOMPARE(resets.count() > 0, rebuilt);
    QCOMPARE(groupTitles(groupsPage()), titles);
    if (!ids.contains(4)) {
        // Boris was a member of the removed group.
        QCOMPARE(ContactList::instance()->findUser(6)->groupId(), 0);
        fixtures::flushDeletes();
        QVERIFY(!friends);
    }
    QVERIFY(frames.isEmpty());
}

// ---- chats ----

void TestContactChatFlow::chatUpdateKeys_data()
{
    QTest::addColumn<QString>("keys"); // the top-level keys after "chat"
    QTest::addColumn<QList<int>>("held");
    QTest::addColumn<bool>("privateKey");
    QTest::addColumn<QStringList>("expected"); // version:new|held, by version
    QTest::addColumn<bool>("requested");
    // RSA decryptions: one for a key that can be new and wrapped for the account, none else.
    QTest::addColumn<int>("decrypted");

    const auto key = [](const QString &wrapped, const QString &version) {
        return QStringLiteral(R"(,"group_key":"%1","key_version":%2)").arg(wrapped, version);
    };
    QTest::newRow("no key") << "" << QList<int>() << true << QStringList() << true << 0;
    QTest::newRow("key without version") << QStringLiteral(R"(,"group_key":"%1")").arg(keyForMe)
                                         << QList<int>() << true << QStringList() << true << 0;
    QTest::newRow("version without key")
        << R"(,"key_version":3)" << QList<int>() << true << QStringList() << true << 0;
    QTest::newRow("first key") << key(keyForMe, "3") << QList<int>() << true << QStringList{"3:new"}
                               << false << 1;
    QTest::newRow("higher than held") << key(keyForMe, "6") << QList<int>{5} << true
                                      << QStringList{"5:held", "6:new"} << false << 1;
    QTest::newRow("version as text") << key(keyForMe, R"("6")") << QList<int>{5} << true
                                     << QStringList{"5:held", "6:new"} << false << 1;
    QTest::newRow("equal to held")
        << key(keyForMe, "5") << QList<int>{5} << true << QStringList{"5:held"} << false << 0;
    QTest::newRow("lower than held")
        << key(keyForMe, "3") << QList<int>{5} << true << QStringList{"5:held"} << false << 0;
    QTest::newRow("version 0") << key(keyForMe, "0") << QList<int>() << true << QStringList()
                               << false << 0;
    QTest::newRow("version not a number")
        << key(keyForMe, R"("three")") << QList<int>() << true << QStringList() << false << 0;
    QTest::newRow("wrapped for someone else")
        << key(keyForSomeoneElse, "3") << QList<int>() << true << QStringList() << true << 1;
    QTest::newRow("damaged") << key(QStringLiteral("bm90IGEga2V5"), "3") << QList<int>() << true
                             << QStringList() << true << 0;
    QTest::newRow("not Base64") << key(QStringLiteral("*%!"), "3") << QList<int>{2} << true
                                << QStringList{"2:held"} << true << 0;
    QTest::newRow("too short") << key(shortKeyForMe, "3") << QList<int>() << true << QStringList()
                               << true << 1;
    // A byte more than any key wrapped for the account: no decryption is spent on it.
    QTest::newRow("513 bytes") << key(QString::fromLatin1(QByteArray(513, 'k').toBase64()), "3")
                               << QList<int>() << true << QStringList() << true << 0;
    QTest::newRow("no private key")
        << key(keyForMe, "3") << QList<int>() << false << QStringList() << true << 0;
    // The key's Base64 as a sender may lay it out, by Python: read leniently.
    const QHash<QString, QString> laidOut =
        base64layouts::laidOut(QByteArray::fromBase64(keyForMe.toLatin1()));
    for (const QString &layout :
         {QStringLiteral("76-character lines"), QStringLiteral("CRLF lines")}) {
        const QString escaped = QString(laidOut.value(layout))
                                    .replace(QLatin1String("\r"), QLatin1String("\\r"))
                                    .replace(QLatin1String("\n"), QLatin1String("\\n"));
        QTest::addRow("key in %s", qPrintable(layout))
            << key(escaped, "3") << QList<int>() << true << QStringList{"3:new"} << false << 1;
    }
}

void TestContactChatFlow::chatUpdateKeys()
{
    QFETCH(QString, keys);
    QFETCH(QList<int>, held);
    QFETCH(bool, privateKey);
    QFETCH(QStringList, expected);
    QFETCH(bool, requested);
    QFETCH(int, decrypted);

    ZD_Chat *chat = ContactList::instance()->findChat(20);
    for (int version : held)
        chat->setKey(version, {QDateTime::currentDateTime(), true, HeldKey});
    if (!privateKey)
        ServerParameters::instance()->setPrivateKey(QByteArray());
    const int before = ZD_Crypt::instance()->privateKeyDecryptions();

    inject(QStringLiteral(R"({"command":"chat_update","chat":{"id":20,"name":"Project 2"}%1})")
               .arg(keys));

    QCOMPARE(ContactList::instance()->findChat(20), chat);
    QCOMPARE(chat->name(), QStringLiteral("Project 2"));
    QStringList got;
    const auto stored = chat->keys();
    QList<int> versions = stored.keys();
    std::sort(versions.begin(), versions.end());
    for (int version : versions) {
        const CLDeclarations::GKData data = stored.value(version);
        QVERIFY(data.valid);
        got << QStringLiteral("%1:%2").arg(version).arg(data.key == ChatKey   ? "new"
                                                        : data.key == HeldKey ? "held"
                                                                              : "other");
    }
    QCOMPARE(got, expected);
    QCOMPARE(chatKeyRequested(20), requested);
    QCOMPARE(ZD_Crypt::instance()->privateKeyDecryptions() - before, decrypted);
    // Nothing else goes out.
    QCOMPARE(frames.size(), requested ? 1 : 0);
}

void TestContactChatFlow::chatUpdateAddsAndRemoves_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("chatId");
    QTest::addColumn<bool>("known"); // in the store afterwards
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("tabClosed");
    QTest::addColumn<bool>("rebuilt");
    QTest::addColumn<bool>("keyAsked");

    QTest::newRow("known chat removed")
        << R"({"command":"chat_update","status":"delete","chat":{"id":20}})" << 20 << false << ""
        << true << true << false;
    // Leaving the chat: the server answers with the id alone.
    QTest::newRow("left the chat") << R"({"command":"chat_removed","chat_id":20})" << 20 << false
                                   << "" << true << true << false;
    QTest::newRow("left the chat, id as text")
        << R"({"command":"chat_removed","chat_id":"20"})" << 20 << false << "" << true << true
        << false;
    QTest::newRow("status in another case")
        << R"({"command":"chat_update","status":"Delete","chat":{"id":20,"name":"P"}})" << 20
        << true << "P" << false << true << true;
    QTest::newRow("unknown chat removed")
        << R"({"command":"chat_update","status":"delete","chat":{"id":61,"name":"Launch"}})" << 61
        << false << "" << false << false << false;
    // A new chat takes no key from the notification and asks for none: the window fetches its
    // keys when it is first opened.
    QTest::newRow("new chat with a key")
        << R"({"command":"chat_update","chat":{"id":61,"name":"Launch","owner":5,"users":[100,5]},"group_key":"%1","key_version":3})"
        << 61 << true << "Launch" << false << true << false;
    QTest::newRow("no chat") << R"({"command":"chat_update","status":"delete"})" << 20 << true
                             << "Project" << false << false << false;
    QTest::newRow("chat not an object")
        << R"({"command":"chat_update","chat":"20","status":"delete"})" << 20 << true << "Project"
        << false << false << false;
    QTest::newRow("empty chat") << R"({"command":"chat_update","chat":{},"status":"delete"})" << 20
                                << true << "Project" << false << false << false;
}

void TestContactChatFlow::chatUpdateAddsAndRemoves()
{
    QFETCH(QString, frame);
    QFETCH(int, chatId);
    QFETCH(bool, known);
    QFETCH(QString, name);
    QFETCH(bool, tabClosed);
    QFETCH(bool, rebuilt);
    QFETCH(bool, keyAsked);

    ContactList *store = ContactList::instance();
    QPointer<ZD_Chat> project = store->findChat(20);
    // A chat opens at once only with a key held.
    for (int id : {20, 24})
        store->findChat(id)->addNewKey(1, QByteArray(32, 'c'));
    flow->historyWindow->openChat(store->findChat(24), true);
    flow->historyWindow->openChat(project, true);
    QSignalSpy resets(chatsPage(), &QAbstractItemModel::modelReset);
    const QDateTime before = QDateTime::currentDateTime();

    inject(frame.contains(QLatin1String("%1")) ? frame.arg(keyForMe) : frame);

    ZD_Chat *chat = store->findChat(chatId);
    QCOMPARE(chat != nullptr, known);
    if (chat)
        QCOMPARE(chat->name(), name);
    QCOMPARE(panel::rowOf(chatsPage(), CLWv2RowKind::Chat, chatId).isValid(), known);
    QCOMPARE(resets.count() > 0, rebuilt);
    // The tab goes while the chat still exists; the window never sees it deleted.
    QCOMPARE(openIds(flow->historyWindow), tabClosed ? QList<int>{24} : (QList<int>{24, 20}));
    QCOMPARE(flow->historyWindow->currentConversation() == project, !tabClosed);
    QVERIFY(project);
    fixtures::flushDeletes();
    QCOMPARE(project.isNull(), tabClosed);
    QVERIFY(!openIds(flow->historyWindow).contains(-1));

    if (chat && chatId == 61) {
        QVERIFY(chat->keys().isEmpty());
        QVERIFY(chat->lastMessageTime() >= before);
        QVERIFY(chat->lastMessageTime() <= QDateTime::currentDateTime());
        QCOMPARE(chat->members().size(), 2);
    }
    QCOMPARE(chatKeyRequested(chatId), keyAsked);
    QCOMPARE(frames.size(), keyAsked ? 1 : 0);
}

void TestContactChatFlow::ownChatPassedOnAfterTheRebuild_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<bool>("withSection");
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("new own chat")
        << R"({"command":"chat_update","chat":{"id":61,"name":"Mine","owner":100}})" << true
        << QStringList{"ownChatChanged:61"};
    QTest::newRow("own chat changed")
        << R"({"command":"chat_update","chat":{"id":24,"name":"Empty 2"}})" << true
        << QStringList{"ownChatChanged:24"};
    QTest::newRow("chat handed to this account")
        << R"({"command":"chat_update","chat":{"id":20,"owner":100}})" << true
        << QStringList{"ownChatChanged:20"};
    QTest::newRow("another owner's chat changed")
        << R"({"command":"chat_update","chat":{"id":20,"name":"Project 2"}})" << true
        << QStringList();
    QTest::newRow("another owner's new chat")
        << R"({"command":"chat_update","chat":{"id":61,"name":"Theirs","owner":5}})" << true
        << QStringList();
    QTest::newRow("own chat removed")
        << R"({"command":"chat_update","status":"delete","chat":{"id":24}})" << true
        << QStringList();
    QTest::newRow("no section")
        << R"({"command":"chat_update","chat":{"id":61,"name":"Mine","owner":100}})" << false
        << QStringList();
}

void TestContactChatFlow::ownChatPassedOnAfterTheRebuild()
{
    QFETCH(QString, frame);
    QFETCH(bool, withSection);
    QFETCH(QStringList, calls);

    if (!withSection)
        flow->activeSection = nullptr;
    QSignalSpy resets(chatsPage(), &QAbstractItemModel::modelReset);
    QStringList seen;
    section.onOwnChat = [&](ZDBaseChat *chat) {
        seen << QStringLiteral("rebuilt %1, row %2")
                    .arg(resets.count() > 0)
                    .arg(panel::rowOf(chatsPage(), CLWv2RowKind::Chat, chat->id()).isValid());
    };

    inject(frame);

    QCOMPARE(section.calls, calls);
    QCOMPARE(seen.size(), calls.size());
    for (const QString &state : seen)
        QCOMPARE(state, QStringLiteral("rebuilt 1, row 1"));
}

// ---- wiring ----

void TestContactChatFlow::serverNotificationsReachTheWindow_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<Route>("route");

    using W = WSClient;
    using H = Wnd_MsgHistory;
    const QPair<const char *, Route> rows[] = {
        {"history_recv", {&W::historyReceived, &H::historyReceived}},
        {"history_chat_recv", {&W::history_chat_recv, &H::chatHistoryReceived}},
        {"newmsg", {&W::messageReceived, &H::messageReceived}},
        {"call_accept", {&W::call_accept, &H::messageReceived}},
        {"call_reject", {&W::call_reject, &H::messageReceived}},
        {"call_invite_id", {&W::call_invite_id, &H::messageReceived}},
        {"call_invite", {&W::call_invite, &H::messageReceived}},
        {"missing_call", {&W::missing_call, &H::messageReceived}},
        {"chat_msg", {&W::chat_message, &H::chatMessageReceived}},
        {"dialog_file_sent", {&W::dialog_file_sent, &H::dialogFileReceived}},
        {"chat_file_sent", {&W::chat_file_sent, &H::chatFileReceived}},
        {"newmsg_sd_text", {&W::showSDtext, &H::showSDMessage}},
        {"msg_sd_started", {&W::messageSDStarted, &H::showSDMessage}},
        {"newmsg_sd", {&W::messageSDReceived, &H::messageReceived}},
        {"chat_removed", {&W::chat_removed, &H::chatRemoved}},
        {"chat_history_cleared", {&W::chat_history_cleared, &H::chatHistoryCleared}},
        {"remove_dialog_msg_by_id", {&W::removeDialogMsgById, &H::removeDialogMsgById}},
        {"remove_chat_msg_by_id", {&W::remove_chat_msg_by_id, &H::removeChatMsgById}},
        {"dialog_gk_request", {&W::dialog_gk_request, &H::requestDialogGK}},
        {"chat_gk_request", {&W::chat_gk_request, &H::requestChatGk}},
        {"chat_gk_sent", {&W::chat_gk_sent, &H::sendChatGKmsg}},
        {"subscribe_request", {&W::subscribe_request, &H::subscribeRequest}},
        {"subscribe_accepted", {&W::subscribe_accepted, &H::subscribeAccepted}},
        {"subscribe_canceled", {&W::subscribe_canceled, &H::subscribeCanceled}},
        {"gk_sent", {&W::gk_sent, &H::sendGKMsg}},
        {"history_deleted", {&W::historyDeleted, &H::historyDeleted}},
        {"chat.messages.wasRead", {&W::messagesRead, &H::markMessagesAsRead}},
    };
    for (const auto &row : rows)
        QTest::newRow(row.first) << QString::fromLatin1(row.first) << row.second;
}

void TestContactChatFlow::serverNotificationsReachTheWindow()
{
    QFETCH(QString, command);
    QFETCH(Route, route);

    const QJsonObject json{{"command", command}, {"from", 5}, {"to", OwnId}, {"msg_id", 17}};
    // Connected after the flow: it sees the object once the window has handled it.
    QList<QJsonObject> carried;
    const QMetaObject::Connection watch =
        connect(WSClient::instance(), route.signal, this,
                [&carried](QJsonObject *object) { carried << (object ? *object : QJsonObject()); });
    inject(json);
    disconnect(watch);

    // The notification came out of that signal once, with every field the server sent (the
    // window may add its own, as it marks a chat notification as a message).
    QCOMPARE(carried.size(), 1);
    for (auto it = json.begin(); it != json.end(); ++it)
        QCOMPARE(carried.first().value(it.key()), it.value());
    // That signal reaches the window at this slot, and at no other.
    QVERIFY(
        QObject::disconnect(WSClient::instance(), route.signal, flow->historyWindow, route.slot));
    QVERIFY(!QObject::disconnect(WSClient::instance(), route.signal, flow->historyWindow, nullptr));
}

void TestContactChatFlow::panelRequestsReachTheServer_data()
{
    QTest::addColumn<PanelEmit>("request");
    QTest::addColumn<QStringList>("sent");

    using P = ContactListWidgetV2;
    QTest::newRow("sgGetGlobalSearch")
        << PanelEmit([](P *p) { emit p->sgGetGlobalSearch(QStringLiteral("ann")); })
        << QStringList{R"(search={"text":"ann"})"};
    QTest::newRow("sgGetGlobalSearch, empty")
        << PanelEmit([](P *p) { emit p->sgGetGlobalSearch(QString()); })
        << QStringList{R"(search={"text":""})"};
    QTest::newRow("deleteContact") << PanelEmit([](P *p) { emit p->deleteContact(5); })
                                   << QStringList{R"(contactDelete={"contact_id":5})"};
    QTest::newRow("sgDeleteHistoryUser") << PanelEmit([](P *p) { emit p->sgDeleteHistoryUser(5); })
                                         << QStringList{R"(deleteHistory={"user_id":5})"};
    QTest::newRow("sgMoveUserToGroup")
        << PanelEmit([](P *p) { emit p->sgMoveUserToGroup(5, 4); })
        << QStringList{R"(moveUserToGroup={"groupId":4,"userId":5})"};
    QTest::newRow("sgDeleteGroup") << PanelEmit([](P *p) { emit p->sgDeleteGroup(4); })
                                   << QStringList{R"(deleteGroup={"groupId":4})"};
    QTest::newRow("sgDeleteChat") << PanelEmit([](P *p) { emit p->sgDeleteChat(20); })
                                  << QStringList{R"(removeChatById={"chat_id":20})"};
    QTest::newRow("sgReadAll") << PanelEmit([](P *p) {
        emit p->sgReadAll(5, {11, 12});
    }) << QStringList{R"(sendReaded={"msg_ids":[11,12],"user_id":5})"};
    QTest::newRow("sgReadAllChat")
        << PanelEmit([](P *p) { emit p->sgReadAllChat(20, {13}); })
        << QStringList{R"(sendReadedChat={"chat_id":20,"msg_ids":[13]})"};
    QTest::newRow("sgClearChat") << PanelEmit([](P *p) { emit p->sgClearChat(20); })
                                 << QStringList{R"(clearChatHistory={"chat_id":20})"};
    QTest::newRow("sgUserSubscribeRequest")
        << PanelEmit([](P *p) { emit p->sgUserSubscribeRequest(6); })
        << QStringList{R"(subscribeRequest={"to":6})"};
    QTest::newRow("sgAddContact twice") << PanelEmit([](P *p) {
        emit p->sgAddContact(77, true);
        emit p->sgAddContact(77, false);
    }) << QStringList{R"(contactAdd={"contact_id":77,"open_after":true,"type":"user"})"};
    QTest::newRow("sgAddContact, two ids")
        << PanelEmit([](P *p) {
               emit p->sgAddContact(77, false);
               emit p->sgAddContact(78, true);
           })
        << QStringList{R"(contactAdd={"contact_id":77,"open_after":false,"type":"user"})",
                       R"(contactAdd={"contact_id":78,"open_after":true,"type":"user"})"};
    // A group the server has just removed opens no dialog.
    QTest::newRow("sgGroupEditBox, unknown group")
        << PanelEmit([](P *p) { emit p->sgGroupEditBox(55); }) << QStringList();
}

void TestContactChatFlow::panelRequestsReachTheServer()
{
    QFETCH(PanelEmit, request);
    QFETCH(QStringList, sent);

    int dialogs = 0;
    ModalHooks::setDialogAnswerer([&](QDialog &) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    request(flow->listWidget);
    QCOMPARE(takeFrames(), sent);
    QCOMPARE(dialogs, 0);
}

void TestContactChatFlow::groupListAnsweredInPlace_data()
{
    QTest::addColumn<int>("groupId");
    QTest::addColumn<QStringList>("offered");

    QTest::newRow("a contact of Работа") << 3 << QStringList{"0:Без группы", "4:Friends"};
    QTest::newRow("a contact of group 0") << 0 << QStringList{"3:Работа", "4:Friends"};
    QTest::newRow("a found user") << -1 << QStringList{"0:Без группы", "3:Работа", "4:Friends"};
}

void TestContactChatFlow::groupListAnsweredInPlace()
{
    QFETCH(int, groupId);
    QFETCH(QStringList, offered);

    QStringList got;
    emit flow->listWidget->sgGetGroupList(groupId, [&](int id, const QString &name) {
        got << QStringLiteral("%1:%2").arg(id).arg(name);
    });
    QCOMPARE(got, offered);

    ContactList *given = nullptr;
    emit flow->listWidget->sgGetLocalSearch([&](ContactList *list) { given = list; });
    QCOMPARE(given, ContactList::instance());
    QVERIFY(frames.isEmpty());
}

void TestContactChatFlow::searchThroughTheFlow()
{
    ServerParameters::instance()->fromJson(QJsonObject{{"SEARCH_LENGTH", 3}});
    auto *line = flow->listWidget->findChild<QLineEdit *>(QStringLiteral("search_line_edit"));

    // Local matches come from the store, asked for while the panel waits.
    line->setText(QStringLiteral("an"));
    QCOMPARE(searchRows(searchPage()), (QStringList{"3:Найдено локально", "0:Anna"}));
    QVERIFY(frames.isEmpty());

    line->setText(QStringLiteral("ann"));
    QCOMPARE(takeFrames(), QStringList{R"(search={"text":"ann"})"});
    inject(R"({"command":"search","search_results":[{"id":77,"name":"Annabel"}]})");
    QCOMPARE(searchRows(searchPage()),
             (QStringList{"3:Найдено локально", "0:Anna", "3:Найдено Глобально", "4:Annabel"}));
}

void TestContactChatFlow::newListRefillsThePanel()
{
    // Filled once at construction.
    QVERIFY(panel::rowOf(contactsPage(), CLWv2RowKind::Contact, 5).isValid());

    // The same account's list again, with a new contact: the panel is filled again once the
    // unread counters have come.
    QJsonObject list = fixtures::readJson(QStringLiteral("../contacts/contact_list.json"));
    QJsonArray users = list.value("users").toArray();
    users.append(QJsonObject{{"id", 79}, {"name", "Yuri"}, {"auth", "authed"}});
    list.insert("users", users);
    inject(list);
    QCOMPARE(takeFrames(), QStringList{"getUnread={}"});
    QVERIFY(!panel::rowOf(contactsPage(), CLWv2RowKind::Contact, 79).isValid());
    inject(R"({"command":"unreaded","info":{"user":{"79":2}}})");
    const QModelIndex yuri = panel::rowOf(contactsPage(), CLWv2RowKind::Contact, 79);
    QVERIFY(yuri.isValid());
    QCOMPARE(yuri.data(CLWv2Role::Unread).toInt(), 2);
}

void TestContactChatFlow::windowRequestsReachTheServer_data()
{
    QTest::addColumn<WindowEmit>("request");
    QTest::addColumn<QString>("sent");

    using W = Wnd_MsgHistory;
    const QJsonObject file{{"name", "a.txt"}};
    const QDateTime keyDate = QDateTime::fromString("2024-05-01 10:00:00", "yyyy-MM-dd HH:mm:ss");
    const QHash<int, CLDeclarations::GKData> dialogKeys{{3, {keyDate, true, "k3"}}};
    // 1714557600: 2024-05-01 10:00:00 UTC in seconds (date -u -d ... +%s).
    const QHash<int, CLDeclarations::GKData> chatKeys{
        {2, {QDateTime::fromSecsSinceEpoch(1714557600), true, "k2"}}};

    QTest::newRow("sgGetHistory") << WindowEmit([](W *w) { emit w->sgGetHistory(5, "m41"); })
                                  << R"(historyLoad={"count":10,"msg_id":"m41","user_id":5})";
    QTest::newRow("sgGetChatHistory")
        << WindowEmit([](W *w) { emit w->sgGetChatHistory(20, "57"); })
        << R"(historyChatLoad={"chat_id":20,"count":10,"msg_id":"57"})";
    QTest::newRow("sgNewMessage") << WindowEmit([](W *w) {
        emit w->sgNewMessage(5, "AAEC", 3);
    }) << R"(sendMsg={"crypted":1,"key_version":3,"msg":"AAEC","test":"test","to":5,"type":"test"})";
    QTest::newRow("sgNewChatMessage")
        << WindowEmit([](W *w) { emit w->sgNewChatMessage(20, "AAEC", 2); })
        << R"(chatSendMsg={"chat_id":20,"crypted":1,"key_version":2,"msg":"AAEC"})";
    QTest::newRow("sgNewSDMessage")
        << WindowEmit([](W *w) { emit w->sgNewSDMessage(5, "AAEC", 30, 3); })
        << R"(sendSDMsg={"crypted":1,"key_version":3,"msg":"AAEC","sdt":30,"to":5})";
    QTest::newRow("sgShowSDMessage") << WindowEmit([](W *w) { emit w->sgShowSDMessage(5, 9); })
                                     << R"(showSDMsg={"msg_id":9,"to":5})";
    QTest::newRow("sgRemoveDialogMsg") << WindowEmit([](W *w) { emit w->sgRemoveDialogMsg(5, 9); })
                                       << R"(removeDialogMsgById={"msg_id":9,"to":5})";
    QTest::newRow("sgRemoveChatMsg") << WindowEmit([](W *w) { emit w->sgRemoveChatMsg(20, 9); })
                                     << R"(removeChatMsgById={"chat_id":20,"msg_id":9})";
    QTest::newRow("sgMarkReaded") << WindowEmit([](W *w) {
        emit w->sgMarkReaded(5, {1, 2});
    }) << R"(sendReaded={"msg_ids":[1,2],"user_id":5})";
    QTest::newRow("sgMarkReadedChat") << WindowEmit([](W *w) { emit w->sgMarkReadedChat(20, {}); })
                                      << R"(sendReadedChat={"chat_id":20,"msg_ids":[]})";
    QTest::newRow("sgSendDialogFile")
        << WindowEmit([file](W *w) { emit w->sgSendDialogFile(5, file, 2); })
        << R"(dialogFileSend={"crypted":1,"info":{"name":"a.txt"},"key_version":2,"to":5})";
    QTest::newRow("sgSendChatFile")
        << WindowEmit([file](W *w) { emit w->sgSendChatFile(20, file, 2); })
        << R"(chatFileSend={"chat_id":20,"crypted":1,"info":{"name":"a.txt"},"key_version":2})";
    QTest::newRow("sgDialogFileUploadStart")
        << WindowEmit([](W *w) { emit w->sgDialogFileUploadStart(5, "a.txt", "f1"); })
        << R"(dialogFileUploadStart={"filesend_id":"f1","fn":"a.txt","to":5})";
    QTest::newRow("sgSubscribeAccept")
        << WindowEmit([](W *w) { emit w->sgSubscribeAccept(6); }) << R"(subscribeAccept={"to":6})";
    QTest::newRow("sgSubscribeCancel")
        << WindowEmit([](W *w) { emit w->sgSubscribeCancel(6); }) << R"(subscribeCancel={"to":6})";
    QTest::newRow("sgDeleteHistory")
        << WindowEmit([](W *w) { emit w->sgDeleteHistory(5); }) << R"(deleteHistory={"user_id":5})";
    QTest::newRow("sgDeleteChat") << WindowEmit([](W *w) { emit w->sgDeleteChat(20); })
                                  << R"(removeChatById={"chat_id":20})";
    QTest::newRow("sgRequestDialogGK") << WindowEmit([](W *w) { emit w->sgRequestDialogGK(5); })
                                       << R"(requestDialogGKs={"user_id":5})";
    QTest::newRow("sgSendDialogGKToUser")
        << WindowEmit([dialogKeys](W *w) { emit w->sgSendDialogGKToUser(5, dialogKeys); })
        << R"(sendGKtoUser={"to":5,"u_keys":{"3":{"date":"2024-05-01 10:00:00","key":"k3"}}})";
    QTest::newRow("sgChatFileUploadStart")
        << WindowEmit([](W *w) { emit w->sgChatFileUploadStart(20, "b.txt", "f2"); })
        << R"(chatFileUploadStart={"chat_id":20,"file_name":"b.txt","filesend_id":"f2"})";
    QTest::newRow("sgRequestChatGK") << WindowEmit([](W *w) { emit w->sgRequestChatGK(20); })
                                     << R"(requestChatGKs={"chat_id":20})";
    QTest::newRow("sgSendChatGKToUser")
        << WindowEmit([chatKeys](W *w) { emit w->sgSendChatGKToUser(20, 6, chatKeys); })
        << R"(chatSendGK={"chat_id":20,"to":6,"u_keys":{"2":{"date":"1714557600","key":"k2"}}})";
    QTest::newRow("sgMoveUserToGroup") << WindowEmit([](W *w) { emit w->sgMoveUserToGroup(5, 4); })
                                       << R"(moveUserToGroup={"groupId":4,"userId":5})";
    QTest::newRow("sgContactDelete") << WindowEmit([](W *w) { emit w->sgContactDelete(5); })
                                     << R"(contactDelete={"contact_id":5})";
    QTest::newRow("sgClearChat") << WindowEmit([](W *w) { emit w->sgClearChat(20); })
                                 << R"(clearChatHistory={"chat_id":20})";
    QTest::newRow("sgUserSubscribeRequest")
        << WindowEmit([](W *w) { emit w->sgUserSubscribeRequest(6); })
        << R"(subscribeRequest={"to":6})";
}

void TestContactChatFlow::windowRequestsReachTheServer()
{
    QFETCH(WindowEmit, request);
    QFETCH(QString, sent);

    request(flow->historyWindow);
    QCOMPARE(takeFrames(), QStringList{sent});
}

void TestContactChatFlow::windowSignalsPassedOn()
{
    QSignalSpy calls(flow.get(), &ContactChatFlow::requestCall);
    QSignalSpy chatCalls(flow.get(), &ContactChatFlow::requestChatCall);
    QSignalSpy widgets(flow.get(), &ContactChatFlow::widgetCreated);
    QSignalSpy resets(contactsPage(), &QAbstractItemModel::modelReset);
    Wnd_MsgHistory *window = flow->historyWindow;
    QWidget watched;

    emit window->sgRequestCall(5);
    emit window->sgInitChatCall(20);
    emit window->newWatchedWidget(&watched);
    QCOMPARE(calls.count(), 1);
    QCOMPARE(calls.first().first().toInt(), 5);
    QCOMPARE(chatCalls.count(), 1);
    QCOMPARE(chatCalls.first().first().toInt(), 20);
    QCOMPARE(widgets.count(), 1);
    QCOMPARE(widgets.first().first().value<QWidget *>(), &watched);
    QCOMPARE(resets.count(), 0);

    // The window asks for the contacts page to be drawn again.
    emit window->redrawContactList();
    QVERIFY(resets.count() > 0);
    QVERIFY(frames.isEmpty());
}

void TestContactChatFlow::groupDialog_data()
{
    QTest::addColumn<FlowAction>("open");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("save");
    QTest::addColumn<int>("shownFor"); // id of the group renamed; -1: a new group
    QTest::addColumn<QStringList>("sent");

    using F = ContactChatFlow;
    QTest::newRow("panel's new group")
        << FlowAction([](F *f) { emit f->listWidget->sgCreateGroupEditBox(); }) << " Семья " << true
        << -1 << QStringList{R"(createGroup={"name":"Семья"})"};
    QTest::newRow("panel's rename") << FlowAction([](F *f) {
        emit f->listWidget->sgCreateGroupEditBox(ContactList::instance()->findGroup(3));
    }) << "Office" << true << 3 << QStringList{R"(updateGroup={"groupId":3,"name":"Office"})"};
    QTest::newRow("rename by group id")
        << FlowAction([](F *f) { emit f->listWidget->sgGroupEditBox(4); }) << "Друзья" << true << 4
        << QStringList{R"(updateGroup={"groupId":4,"name":"Друзья"})"};
    QTest::newRow("called directly")
        << FlowAction([](F *f) { f->openGroupDialog(nullptr); }) << "Team" << true << -1
        << QStringList{R"(createGroup={"name":"Team"})"};
    QTest::newRow("cancelled") << FlowAction(
                                      [](F *f) { emit f->listWidget->sgCreateGroupEditBox(); })
                               << "Семья" << false << -1 << QStringList();
}

void TestContactChatFlow::groupDialog()
{
    QFETCH(FlowAction, open);
    QFETCH(QString, typed);
    QFETCH(bool, save);
    QFETCH(int, shownFor);
    QFETCH(QStringList, sent);

    // What the application area is told, checked while the dialog still exists.
    QStringList announced;
    const QMetaObject::Connection announcing =
        connect(flow.get(), &ContactChatFlow::widgetCreated, this, [&](QWidget *widget) {
            auto *dialog = qobject_cast<ZDGroupDialog *>(widget);
            announced << QStringLiteral("%1 parent %2 visible %3")
                             .arg(dialog ? "group dialog" : "other")
                             .arg(widget->parentWidget() == parent.get())
                             .arg(widget->isVisible());
        });
    QStringList answered;
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("groupNameEdit"));
        answered << QStringLiteral("%1 %2").arg(announced.size()).arg(edit->text());
        edit->setText(typed);
        dialog.findChild<QPushButton *>(save ? "saveButton" : "cancelButton")->click();
        return dialog.result();
    });

    open(flow.get());
    disconnect(announcing);

    QCOMPARE(announced, QStringList{"group dialog parent 1 visible 0"});
    const QString shownName =
        shownFor < 0 ? QString() : ContactList::instance()->findGroup(shownFor)->name();
    QCOMPARE(answered, QStringList{QStringLiteral("1 %1").arg(shownName)});
    QCOMPARE(takeFrames(), sent);
}

void TestContactChatFlow::pressEscape_data()
{
    QTest::addColumn<bool>("conversationOpen");
    QTest::newRow("conversation open") << true;
    QTest::newRow("no conversation open") << false;
}

void TestContactChatFlow::pressEscape()
{
    QFETCH(bool, conversationOpen);

    if (conversationOpen)
        flow->historyWindow->openChat(ContactList::instance()->findUser(5), true);
    QListView *view = panel::viewOf(*flow->listWidget);
    view->selectionModel()->select(view->model()->index(0, 0), QItemSelectionModel::Select);
    QVERIFY(view->selectionModel()->hasSelection());

    flow->pressEscape();

    QVERIFY(!view->selectionModel()->hasSelection());
    QVERIFY(!flow->historyWindow->currentConversation());
    // The tab stays; only the empty page is shown.
    QCOMPARE(openIds(flow->historyWindow), conversationOpen ? QList<int>{5} : QList<int>());
}

// ---- lifetime ----

void TestContactChatFlow::listOfAnotherAccountEmptiesTheWindow()
{
    ContactList *store = ContactList::instance();
    QPointer<ZD_User> anna = store->findUser(5);
    QPointer<ZD_Chat> project = store->findChat(20);
    flow->historyWindow->openChat(anna, true);
    flow->historyWindow->openChat(project, true);
    emit flow->listWidget->sgAddContact(77, true);
    takeFrames();

    // Another account logs in on this client.
    ServerParameters::instance()->setMyUserId(200);
    inject(R"({"command":"contact_list",
               "users":[{"id":200,"name":"Other","auth":"authed"},
                        {"id":5,"name":"Anna","auth":"authed","status":"offline"}],
               "chats":[{"id":20,"name":"Project","owner":200,"users":[200,5]}]})");

    // Dropped before the old items go.
    QVERIFY(anna && project);
    QVERIFY(flow->historyWindow->openConversations().isEmpty());
    QVERIFY(!flow->historyWindow->currentConversation());
    QVERIFY(flow->pendingContacts().isEmpty());
    fixtures::flushDeletes();
    QVERIFY(!anna && !project);

    // The same ids now name the new items.
    inject(R"({"command":"status","id":5,"status":"online"})");
    inject(R"({"command":"chat_update","chat":{"id":20,"name":"Project 2"}})");
    inject(R"({"command":"contact_delete","msg":"user","from":5,"to":200})");
    QCOMPARE(store->findUser(5)->status(), CLDeclarations::Online);
    QCOMPARE(store->findUser(5)->authType(), CLDeclarations::Temporary);
    QCOMPARE(store->findChat(20)->name(), QStringLiteral("Project 2"));
    QCOMPARE(section.calls, QStringList{"ownChatChanged:20"});
    inject(R"({"command":"unreaded","info":{}})");
    QVERIFY(panel::rowOf(chatsPage(), CLWv2RowKind::Chat, 20).isValid());
    QVERIFY(!panel::rowOf(contactsPage(), CLWv2RowKind::Contact, 6).isValid());

    // The request asked under the old list is asked again.
    emit flow->listWidget->sgAddContact(77, true);
    QVERIFY(chatKeyRequested(20));
    QCOMPARE(frames.size(), 3);
    QCOMPARE(frames.first(), QStringLiteral("getUnread={}"));
    QCOMPARE(frames.last(),
             QStringLiteral(R"(contactAdd={"contact_id":77,"open_after":true,"type":"user"})"));
}

void TestContactChatFlow::reloadedListClosesRemovedChats()
{
    ContactList *store = ContactList::instance();
    QPointer<ZD_User> anna = store->findUser(5);
    QPointer<ZD_User> boris = store->findUser(6);
    QPointer<ZD_Chat> project = store->findChat(20);
    QPointer<ZD_Chat> empty = store->findChat(24);
    // A chat opens at once only with a key held.
    project->addNewKey(1, QByteArray(32, 'c'));
    empty->addNewKey(1, QByteArray(32, 'c'));
    flow->historyWindow->openChat(anna, true);
    flow->historyWindow->openChat(boris, true);
    flow->historyWindow->openChat(empty, true);
    flow->historyWindow->openChat(project, true);

    // A reconnect brings the same account's list without Project and without Boris.
    QJsonObject list = fixtures::readJson(QStringLiteral("../contacts/contact_list.json"));
    QJsonArray users;
    for (const QJsonValue &user : list.value("users").toArray()) {
        if (user.toObject().value("id").toVariant().toInt() != 6)
            users.append(user);
    }
    QJsonArray chats;
    for (const QJsonValue &chat : list.value("chats").toArray()) {
        if (chat.toObject().value("id").toInt() != 20)
            chats.append(chat);
    }
    list.insert("users", users);
    list.insert("chats", chats);
    inject(list);

    QVERIFY(project);
    QCOMPARE(openIds(flow->historyWindow), (QList<int>{5, 6, 24}));
    QVERIFY(!flow->historyWindow->currentConversation());
    fixtures::flushDeletes();
    QVERIFY(!project);
    QVERIFY(anna && boris && empty);
    QCOMPARE(boris->authType(), CLDeclarations::Deleted);
    QCOMPARE(openIds(flow->historyWindow), (QList<int>{5, 6, 24}));

    // Project comes back as a new chat.
    inject(R"({"command":"chat_update","chat":{"id":20,"name":"Project","owner":5}})");
    QVERIFY(store->findChat(20));
    QVERIFY(panel::rowOf(chatsPage(), CLWv2RowKind::Chat, 20).isValid());
}

namespace {
// What the panel shows, as the view lays it out: the chat ids of the rows from top to bottom.
QList<int> shownChatIds(QListView *view)
{
    QList<int> ids;
    const int rows = view->model()->rowCount();
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = view->model()->index(row, 0);
        if (view->isRowHidden(row) || !view->visualRect(index).isValid())
            continue;
        if (index.data(CLWv2Role::Kind).toInt() == CLWv2RowKind::Chat)
            ids << index.data(CLWv2Role::Id).toInt();
    }
    return ids;
}
} // namespace

void TestContactChatFlow::leftChatLeavesTheShownList()
{
    // The chats page on screen with the chat open, as after a click on its row.
    ContactList *store = ContactList::instance();
    store->findChat(20)->addNewKey(1, QByteArray(32, 'c'));
    parent->resize(400, 600);
    flow->listWidget->resize(400, 600);
    parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(parent.get()));
    flow->listWidget->setViewMode(2);
    flow->historyWindow->openChat(store->findChat(20), true);
    QListView *view = panel::viewOf(*flow->listWidget);
    QTRY_VERIFY(shownChatIds(view).contains(20));

    inject(QJsonObject{{"command", "chat_removed"}, {"chat_id", 20}});

    QVERIFY(!store->findChat(20));
    QVERIFY(!openIds(flow->historyWindow).contains(20));
    QTRY_VERIFY(!shownChatIds(view).contains(20));
    QCOMPARE(flow->listWidget->viewMode(), 2);
    fixtures::flushDeletes();
    QVERIFY(!shownChatIds(view).contains(20));
}

void TestContactChatFlow::groupDialogOutlivedByNothing()
{
    // The application page goes while the dialog waits for the user (a log-out in its event
    // loop): the area and its flow first, then the widget that parents the dialog.
    ContactChatFlow *running = flow.get();
    QPointer<ZDGroupDialog> shown;
    connect(running, &ContactChatFlow::widgetCreated, this,
            [&](QWidget *widget) { shown = qobject_cast<ZDGroupDialog *>(widget); });
    bool wasShown = false;
    QTimer::singleShot(0, this, [&] {
        wasShown = shown && shown->isVisible();
        flow.reset();
        parent.reset();
    });
    running->openGroupDialog(nullptr);
    QVERIFY(wasShown);
    QVERIFY(!flow && !parent);
    QVERIFY(!shown);
    QVERIFY(frames.isEmpty());
}

void TestContactChatFlow::destroyedFlowHearsNothing()
{
    ContactList *store = ContactList::instance();
    QPointer<ContactListWidgetV2> panelLeft = flow->listWidget;
    QPointer<Wnd_MsgHistory> windowLeft = flow->historyWindow;
    emit flow->listWidget->sgAddContact(77, true);
    takeFrames();

    flow.reset();
    QVERIFY(!panelLeft);
    QVERIFY(!windowLeft);

    const QStringList notifications = {
        R"({"command":"create_group","id":60,"name":"New"})",
        R"({"command":"update_group","id":3,"name":"Office"})",
        R"({"command":"delete_group","id":4})",
        R"({"command":"status","id":5,"status":"offline"})",
        R"({"command":"contact_update","contact":{"id":77,"name":"Zoe","auth":"temporary"}})",
        R"({"command":"contact_update","contact":{"id":42,"name":"Ghost"}})",
        R"({"command":"contact_delete","msg":"user","from":100,"to":5})",
        R"({"command":"contact_delete","msg":"user","from":6,"to":100})",
        R"({"command":"move_user_to_group","user_id":5,"group_id":4})",
        R"({"command":"chat_update","chat":{"id":61,"name":"Mine","owner":100}})",
        R"({"command":"chat_update","status":"delete","chat":{"id":24}})",
        R"({"command":"newmsg","from":5,"to":100})",
        R"({"command":"chat_msg","chat_id":20})",
        R"({"command":"search","search_results":[{"id":77,"name":"Zoe"}]})",
    };
    for (const QString &frame : notifications)
        inject(frame);

    QVERIFY(!store->findGroup(60));
    QCOMPARE(store->findGroup(3)->name(), QStringLiteral("Работа"));
    QVERIFY(store->findGroup(4));
    QCOMPARE(store->findUser(5)->status(), CLDeclarations::Online);
    QCOMPARE(store->findUser(5)->authType(), CLDeclarations::Authed);
    QCOMPARE(store->findUser(5)->groupId(), 3);
    QCOMPARE(store->findUser(6)->authType(), CLDeclarations::Requested);
    QVERIFY(!store->findUser(77));
    QVERIFY(!store->findChatOnlyUser(42));
    QVERIFY(!store->findChat(61));
    QVERIFY(store->findChat(24));
    QVERIFY(frames.isEmpty());

    // A reloaded list that drops a chat, then another account's list.
    QJsonObject list = fixtures::readJson(QStringLiteral("../contacts/contact_list.json"));
    list.insert("chats", QJsonArray());
    inject(list);
    inject(R"({"command":"unreaded","info":{}})");
    ServerParameters::instance()->setMyUserId(200);
    inject(R"({"command":"contact_list","users":[{"id":200,"name":"Other","auth":"authed"}]})");
    fixtures::flushDeletes();
    QVERIFY(store->chats().isEmpty());
    QCOMPARE(takeFrames(), (QStringList{"getUnread={}", "getUnread={}"}));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestContactChatFlow)
#include "tst_contactchatflow.moc"
