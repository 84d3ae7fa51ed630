#include "ContactFixtures.h"

#include "contacts/ZD_Chat.h"
#include "contacts/ZD_Group.h"
#include "contacts/ZD_User.h"

#include <QtTest>

#include <functional>

using Change = std::function<void(ContactList *)>;
Q_DECLARE_METATYPE(Change)

namespace {
template <class T>
QList<int> idsOf(const QVector<T *> &items)
{
    QList<int> ids;
    for (const T *item : items)
        ids << item->id();
    return ids;
}

QList<int> intsOf(const QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &args : spy)
        values << args.at(0).toInt();
    return values;
}

// The fixture's list as it would come again after a reconnect: user 6, group 3 and chat 24 gone,
// user 10 and chat 25 new, Anna renamed and moved to group 4.
const char reloadedList[] = R"({
    "groups": [{"id": 4, "name": "Friends"}],
    "users": [
        {"id": 100, "name": "Me Myself", "auth": "authed", "group_id": 0},
        {"id": 5, "name": "Anna K", "auth": "authed", "group_id": 4},
        {"id": 7, "name": "Вера", "auth": "authed", "group_id": 99},
        {"id": 8, "name": "Gleb", "group_id": 3},
        {"id": 9, "name": "Dmitry", "auth": "deleted", "group_id": 4},
        {"id": 10, "name": "Zoya", "auth": "authed", "group_id": 3}
    ],
    "chats": [
        {"id": 20, "name": "Project", "owner": 5, "users": [100, 5, 42]},
        {"id": 23, "name": "Family", "owner": 42, "users": [100, 42, 43]},
        {"id": 25, "name": "New chat", "owner": 100, "users": [100, 7]}
    ]
})";
} // namespace

class TestContactList : public QObject {
    Q_OBJECT
private slots:
    void init() { fixtures::reset(); }
    void cleanup() { fixtures::reset(); }

    void emptyListAnswersNothing();
    void readsContactListInOrder();
    void ownEntry_data();
    void ownEntry();
    void listWithoutArraysHasDefaultGroup();
    void chatOnlyUserJoinsEveryWaitingChat();
    void deletedUserStaysKnown();
    void removedGroupHandsMembersToNoGroup();
    void removedChatLivesUntilEventLoop();
    void removedChatIsNotGivenLaterMembers();
    void aChatReadAgainWaitsAsItsListSays_data();
    void aChatReadAgainWaitsAsItsListSays();
    void forwarding_data();
    void forwarding();
    void findItem_data();
    void findItem();
    void duplicateIdsFindTheFirst();
    void unreadSum();

    void otherAccountListReplacesEverythingLater();
    void sameAccountListUpdatesInPlace();
    void logOutForgetsAccountAndKeys();
};

void TestContactList::emptyListAnswersNothing()
{
    ContactList *list = ContactList::instance();
    QVERIFY(!ContactList::currentUser());
    QVERIFY(list->isMyId(-1));
    QVERIFY(!list->isMyId(0));
    QVERIFY(!list->findUser(0));
    QVERIFY(!list->findGroup(0));
    QVERIFY(!list->findChat(0));
    QVERIFY(!list->findChatOnlyUser(0));
    QVERIFY(!list->findItem(0, 0));
    QSignalSpy sums(list, &ContactList::sgUpdateUnread);
    list->countSumUnread();
    QCOMPARE(intsOf(sums), QList<int>{0});
}

void TestContactList::readsContactListInOrder()
{
    ContactList *list = ContactList::instance();
    QSignalSpy added(list, &ContactList::sgUserAdded);
    QSignalSpy requests(list, &ContactList::requestContactForChat);
    ServerParameters::instance()->setMyUserId(100);
    list->loadContactList(fixtures::readJson(QStringLiteral("contact_list.json")));

    QVERIFY(list->isMyId(100));
    ZD_User *me = list->findUser(100);
    QVERIFY(me);
    QCOMPARE(ContactList::currentUser(), me);

    QCOMPARE(idsOf(list->groups()), (QList<int>{0, 3, 4}));
    QCOMPARE(list->groups().at(0)->name(), QStringLiteral("Без группы"));
    QCOMPARE(list->groups().at(2)->name(), QStringLiteral("Friends"));
    QCOMPARE(idsOf(list->users()), (QList<int>{100, 5, 6, 7, 8, 9}));
    QCOMPARE(added.count(), 6);
    QCOMPARE(added.at(3).at(0).value<ZD_User *>(), list->findUser(7));
    // Blank and missing names are left out.
    QCOMPARE(idsOf(list->chats()), (QList<int>{20, 23, 24}));

    // Unknown group 99 becomes the default group; auth 0 joins no group; "deleted" still does.
    QCOMPARE(idsOf(list->findGroup(0)->members()), (QList<int>{100, 7}));
    QCOMPARE(list->findUser(7)->groupId(), 0);
    QCOMPARE(idsOf(list->findGroup(3)->members()), QList<int>{5});
    QCOMPARE(list->findUser(8)->groupId(), 3);
    QCOMPARE(idsOf(list->findGroup(4)->members()), (QList<int>{6, 9}));

    ZD_User *anna = list->findUser(5);
    QCOMPARE(anna->status(), CLDeclarations::Online);
    QVERIFY(anna->hasPublicKey());
    QVERIFY(anna->publicKey().startsWith("-----BEGIN RSA PUBLIC KEY-----\n"));
    QCOMPARE(anna->lastMessageTime(), QDateTime::fromSecsSinceEpoch(1614927600));
    QVERIFY(!list->findUser(6)->hasPublicKey());
    QCOMPARE(list->findUser(6)->authType(), CLDeclarations::Requested);
    QCOMPARE(list->findUser(7)->name(), QStringLiteral("Вера"));
    QCOMPARE(me->infoPublic().value("dataUrl").toString(),
             QStringLiteral("data:image/png;base64,iVBORw0K"));

    // Members resolve against the users read before them; 42 and 43 are asked for once each.
    ZD_Chat *project = list->findChat(20);
    QCOMPARE(idsOf(project->members()), (QList<int>{100, 5, 6}));
    QCOMPARE(project->owner(), anna);
    QCOMPARE(project->iconData(), QByteArray("data:image/png;base64,AAAA"));
    QCOMPARE(project->lastMessageTime(), QDateTime::fromSecsSinceEpoch(1614931200));
    ZD_Chat *family = list->findChat(23);
    QVERIFY(!family->owner());
    QCOMPARE(family->ownerId(), 42);
    QCOMPARE(idsOf(family->members()), QList<int>{100});
    QVERIFY(list->findChat(24)->members().isEmpty());
    QCOMPARE(intsOf(requests), (QList<int>{42, 43}));
    const QMultiMap<int, ZD_Chat *> pending = list->pendingChatMembers();
    QCOMPARE(pending.values(42).size(), 2);
    QVERIFY(pending.values(42).contains(project) && pending.values(42).contains(family));
    QCOMPARE(pending.values(43), QList<ZD_Chat *>{family});
}

void TestContactList::ownEntry_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("meName");

    QTest::newRow("missing") << QByteArray(R"({"users":[{"id":5,"name":"Anna"}]})") << QString();
    QTest::newRow("twice") << QByteArray(R"({"users":[{"id":100,"name":"First"},
                                                        {"id":5,"name":"Anna"},
                                                        {"id":100,"name":"Second"}]})")
                           << "First";
}

void TestContactList::ownEntry()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, meName);
    fixtures::loadFresh(fixtures::parse(json), 100);
    ZD_User *me = ContactList::currentUser();
    QCOMPARE(me ? me->name() : QString(), meName);
    QVERIFY(ContactList::instance()->isMyId(100));
}

void TestContactList::listWithoutArraysHasDefaultGroup()
{
    ContactList *list = fixtures::loadFresh(fixtures::parse(R"({"users":"none"})"), 100);
    QCOMPARE(idsOf(list->groups()), QList<int>{0});
    QVERIFY(list->users().isEmpty());
    QVERIFY(list->chats().isEmpty());
}

void TestContactList::chatOnlyUserJoinsEveryWaitingChat()
{
    ContactList *list = fixtures::loadFresh(fixtures::readJson("contact_list.json"), 100);
    QSignalSpy requests(list, &ContactList::requestContactForChat);
    QSignalSpy added(list, &ContactList::sgUserAdded);

    auto *stranger = new ZD_User(fixtures::parse(R"({"id":42,"name":"Stranger"})"));
    list->resolvePendingChatMember(stranger);

    for (int chatId : {20, 23}) {
        ZD_Chat *chat = list->findChat(chatId);
        QCOMPARE(chat->members().last(), stranger);
        QCOMPARE(chat->memberStates().value(stranger), QStringLiteral("in"));
    }
    QVERIFY(!list->pendingChatMembers().contains(42));
    QVERIFY(list->pendingChatMembers().contains(43));
    QCOMPARE(list->findChatOnlyUser(42), stranger);
    QVERIFY(!list->findUser(42));
    QCOMPARE(requests.count(), 0);
    QCOMPARE(added.count(), 0);

    // A chat read later finds the chat-only user without asking again.
    list->addChat(new ZD_Chat(fixtures::parse(R"({"id":30,"name":"Later","users":[42]})")));
    QCOMPARE(list->findChat(30)->members(), ZDModelList{stranger});
    QCOMPARE(requests.count(), 0);
}

void TestContactList::deletedUserStaysKnown()
{
    ContactList *list = fixtures::loadFresh(fixtures::readJson("contact_list.json"), 100);
    ZD_User *anna = list->findUser(5);
    anna->setUnreadCount(4);
    QSignalSpy deleted(list, &ContactList::sgDeleteUser);
    QSignalSpy auths(list, &ContactList::sgUserAuthTypeChanged);
    QSignalSpy sums(list, &ContactList::sgUpdateUnread);

    list->deleteUser(anna);
    QCOMPARE(list->findUser(5), anna);
    QCOMPARE(anna->authType(), CLDeclarations::Deleted);
    QVERIFY(!list->findGroup(3)->members().contains(anna));
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(auths.count(), 1);
    list->countSumUnread();
    QCOMPARE(intsOf(sums), QList<int>{4});
}

void TestContactList::removedGroupHandsMembersToNoGroup()
{
    ContactList *list = fixtures::loadFresh(fixtures::readJson("contact_list.json"), 100);
    QPointer<ZD_Group> friends = list->findGroup(4);
    const QVector<ZD_User *> membersOfNoGroup = list->findGroup(0)->members();

    list->removeGroup(friends);
    QCOMPARE(list->findUser(6)->groupId(), 0);
    QCOMPARE(list->findUser(9)->groupId(), 0);
    QCOMPARE(list->findGroup(0)->members(), membersOfNoGroup);
    QVERIFY(!list->findGroup(4));
    QCOMPARE(idsOf(list->groups()), (QList<int>{0, 3}));

    // Its holders have until the event loop runs.
    QVERIFY(friends);
    QCOMPARE(friends->name(), QStringLiteral("Friends"));
    QSignalSpy names(list, &ContactList::sgItemNameChanged);
    friends->setName(QStringLiteral("Gone"));
    QCOMPARE(names.count(), 0);
    fixtures::flushDeletes();
    QVERIFY(!friends);
}

void TestContactList::removedChatLivesUntilEventLoop()
{
    ContactList *list = fixtures::loadFresh(fixtures::readJson("contact_list.json"), 100);
    list->findUser(5)->setUnreadCount(2);
    list->findChat(23)->setUnreadCount(3);
    QPointer<ZD_Chat> project = list->findChat(20);
    project->setUnreadCount(5);
    QSignalSpy sums(list, &ContactList::sgUpdateUnread);
    QSignalSpy unread(list, &ContactList::sgChatUnreadCountChanged);

    list->removeChat(project);
    QCOMPARE(intsOf(sums), QList<int>{5});
    QVERIFY(!list->findChat(20));
    QVERIFY(project);
    project->setUnreadCount(9);
    QCOMPARE(unread.count(), 0);
    fixtures::flushDeletes();
    QVERIFY(!project);
}

// Without dropping its waits, the member arriving after the chat is gone would be handed to a
// deleted chat.
void TestContactList::removedChatIsNotGivenLaterMembers()
{
    ContactList *list = fixtures::loadFresh(fixtures::readJson("contact_list.json"), 100);
    ZD_Chat *project = list->findChat(20);
    list->removeChat(project);
    fixtures::flushDeletes();

    QCOMPARE(list->pendingChatMembers().values(42), QList<ZD_Chat *>{list->findChat(23)});
    auto *stranger = new ZD_User(fixtures::parse(R"({"id":42})"));
    list->resolvePendingChatMember(stranger);
    QCOMPARE(list->findChat(23)->members().last(), stranger);
}

void TestContactList::aChatReadAgainWaitsAsItsListSays_data()
{
    QTest::addColumn<QList<QJsonArray>>("reads"); // the chat's "users", read one after another
    QTest::addColumn<int>("joins");               // how often 42 then joins the chat
    QTest::newRow("named in every read") << QList<QJsonArray>{{100, 42}, {100, 42}, {100, 42}} << 1;
    QTest::newRow("named twice in one list") << QList<QJsonArray>{{100, 42}, {100, 42, 42}} << 2;
    QTest::newRow("no longer named") << QList<QJsonArray>{{100, 42}, {100}} << 0;
}

// Every read of a chat's members is the whole list: the waits of the list before go with it, so
// a member the server sends later joins as often as the latest list names him.
void TestContactList::aChatReadAgainWaitsAsItsListSays()
{
    QFETCH(QList<QJsonArray>, reads);
    QFETCH(int, joins);
    ContactList *list = fixtures::loadFresh(fixtures::readJson("contact_list.json"), 100);
    ZD_Chat *project = list->findChat(20);
    for (const QJsonArray &users : reads)
        project->fromJson(QJsonObject{{"users", users}});
    QCOMPARE(list->pendingChatMembers().values(42).count(project), joins);
    auto *stranger = new ZD_User(fixtures::parse(R"({"id":42,"name":"Stranger"})"));
    list->resolvePendingChatMember(stranger);
    QCOMPARE(project->members().count(stranger), joins);
    // The other chat that waited for him still gets him.
    QCOMPARE(list->findChat(23)->members().count(stranger), 1);
}

void TestContactList::forwarding_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<int>("itemId");

    const QByteArray name = SIGNAL(sgItemNameChanged(ZDModelAbstract *, QString));
    const QByteArray time = SIGNAL(sgChatLastTimeMsgChanged(ZDBaseChat *, QDateTime));
    const QByteArray unread = SIGNAL(sgChatUnreadCountChanged(ZDBaseChat *, int));
    const QByteArray status = SIGNAL(sgUserStatusChanged(ZD_User *, CLDeclarations::Status));
    const QByteArray auth = SIGNAL(sgUserAuthTypeChanged(ZD_User *, CLDeclarations::AuthType));
    const QDateTime t(QDate(2023, 1, 1), QTime(1, 1));

    QTest::newRow("user name") << Change([](ContactList *l) { l->findUser(6)->setName("B"); })
                               << name << 6;
    QTest::newRow("user time") << Change([t](ContactList *l) {
        l->findUser(6)->setLastMessageTime(t);
    }) << time << 6;
    QTest::newRow("user unread") << Change([](ContactList *l) { l->findUser(6)->setUnreadCount(1); })
                                 << unread << 6;
    QTest::newRow("user status") << Change([](ContactList *l) {
        l->findUser(6)->setStatus(CLDeclarations::Online);
    }) << status << 6;
    QTest::newRow("user auth") << Change([](ContactList *l) {
        l->findUser(6)->setAuthType(CLDeclarations::Authed);
    }) << auth << 6;
    QTest::newRow("chat name") << Change([](ContactList *l) { l->findChat(24)->setName("E"); })
                               << name << 24;
    QTest::newRow("chat time") << Change([t](ContactList *l) {
        l->findChat(24)->setLastMessageTime(t);
    }) << time << 24;
    QTest::newRow("chat unread") << Change([](ContactList *l) { l->findChat(24)->setUnreadCount(2); })
                                 << unread << 24;
    QTest::newRow("group name") << Change([](ContactList *l) { l->findGroup(3)->setName("W"); })
                                << name << 3;
    QTest::newRow("chat-only user not forwarded") << Change([](ContactList *l) {
        l->resolvePendingChatMember(new ZD_User(fixtures::parse(R"({"id":42})")));
        l->findChatOnlyUser(42)->setName("S");
    }) << name << -1;
}

void TestContactList::forwarding()
{
    QFETCH(Change, change);
    QFETCH(QByteArray, signal);
    QFETCH(int, itemId);
    ContactList *list = fixtures::loadFresh(fixtures::readJson("contact_list.json"), 100);
    QSignalSpy spy(list, signal.constData());
    QVERIFY(spy.isValid());

    change(list);
    if (itemId < 0) {
        QCOMPARE(spy.count(), 0);
        return;
    }
    QCOMPARE(spy.count(), 1);
    const auto *item = qvariant_cast<QObject *>(spy.at(0).at(0));
    QVERIFY(item);
    QCOMPARE(static_cast<const ZDModelAbstract *>(item)->id(), itemId);
}

void TestContactList::findItem_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");

    QTest::newRow("contact") << 5 << 0 << "Anna";
    QTest::newRow("chat") << 20 << 1 << "Project";
    QTest::newRow("chat id as contact") << 20 << 0 << QString();
    QTest::newRow("contact id as chat") << 5 << 1 << QString();
    QTest::newRow("other kind") << 5 << 2 << QString();
    QTest::newRow("unknown") << 77 << 0 << QString();
}

void TestContactList::findItem()
{
    QFETCH(int, id);
    QFETCH(int, kind);
    ContactList *list = fixtures::loadFresh(fixtures::readJson("contact_list.json"), 100);
    ZDBaseChat *item = list->findItem(id, kind);
    QTEST(item ? item->name() : QString(), "name");
}

void TestContactList::duplicateIdsFindTheFirst()
{
    ContactList *list = fixtures::loadFresh(fixtures::parse("{}"), 100);
    auto *first = new ZD_User(fixtures::parse(R"({"id":5,"name":"First","auth":"authed"})"));
    auto *second = new ZD_User(fixtures::parse(R"({"id":5,"name":"Second","auth":"authed"})"));
    list->addUser(first);
    QCOMPARE(list->findUser(5), first);
    list->addUser(second);
    QCOMPARE(list->users(), (ContactList::Users{first, second}));
    QCOMPARE(list->findUser(5), first);

    // An id change is seen by the next lookup.
    first->setId(6);
    QCOMPARE(list->findUser(5), second);
    QCOMPARE(list->findUser(6), first);
}

void TestContactList::unreadSum()
{
    ContactList *list = fixtures::loadFresh(fixtures::readJson("contact_list.json"), 100);
    list->findUser(100)->setUnreadCount(1);
    list->findUser(9)->setUnreadCount(2);
    list->findChat(24)->setUnreadCount(4);
    auto *stranger = new ZD_User(fixtures::parse(R"({"id":42})"));
    stranger->setUnreadCount(100);
    list->resolvePendingChatMember(stranger);
    QSignalSpy sums(list, &ContactList::sgUpdateUnread);

    list->countSumUnread();
    list->countSumUnread();
    QCOMPARE(intsOf(sums), (QList<int>{7, 7}));
}

// A list for another account: everyone is told first, the old items stay usable until the event
// loop runs and are deleted then.
void TestContactList::otherAccountListReplacesEverythingLater()
{
    ContactList *list = fixtures::loadFresh(fixtures::readJson("contact_list.json"), 100);
    QList<QPointer<QObject>> old;
    for (ZD_User *user : list->users())
        old << user;
    for (ZD_Group *group : list->groups())
        old << group;
    for (ZD_Chat *chat : list->chats())
        old << chat;
    list->resolvePendingChatMember(new ZD_User(fixtures::parse(R"({"id":42})")));
    old << list->findChatOnlyUser(42);
    QPointer<ZD_User> anna = list->findUser(5);
    anna->addNewKey(1, QByteArray(32, 'a'));

    int usersWhenAnnounced = -1;
    connect(list, &ContactList::sgAboutToClear, this,
            [&] { usersWhenAnnounced = list->users().size(); });
    QSignalSpy names(list, &ContactList::sgItemNameChanged);

    ServerParameters::instance()->setMyUserId(200);
    list->loadContactList(fixtures::readJson("contact_list.json"));
    disconnect(list, &ContactList::sgAboutToClear, this, nullptr);

    QCOMPARE(usersWhenAnnounced, 6);
    QVERIFY(list->isMyId(200));
    QVERIFY(!ContactList::currentUser());
    QVERIFY(list->findUser(5) != anna);
    QCOMPARE(list->findUser(5)->lastKeyVersion(), 0);
    QVERIFY(!list->findChatOnlyUser(42));
    for (const QPointer<QObject> &item : old)
        QVERIFY(item);
    QCOMPARE(anna->lastKey(), QByteArray(32, 'a'));
    anna->setName(QStringLiteral("stale"));
    QCOMPARE(names.count(), 0);

    fixtures::flushDeletes();
    for (const QPointer<QObject> &item : old)
        QVERIFY(!item);
    QCOMPARE(list->users().size(), 6);
}

// Reconnect or PIN unlock: the same account's list again keeps every item that is still listed,
// with its keys.
void TestContactList::sameAccountListUpdatesInPlace()
{
    ContactList *list = fixtures::loadFresh(fixtures::readJson("contact_list.json"), 100);
    ZD_User *me = ContactList::currentUser();
    QPointer<ZD_User> anna = list->findUser(5);
    QPointer<ZD_User> boris = list->findUser(6);
    QPointer<ZD_Group> work = list->findGroup(3);
    QPointer<ZD_Chat> project = list->findChat(20);
    QPointer<ZD_Chat> empty = list->findChat(24);
    anna->addNewKey(3, QByteArray(32, 'a'));
    project->addNewKey(2, QByteArray(32, 'p'));

    QSignalSpy cleared(list, &ContactList::sgAboutToClear);
    QSignalSpy requests(list, &ContactList::requestContactForChat);
    QList<int> removedChats;
    bool listedWhenRemoved = false;
    connect(list, &ContactList::sgChatRemoved, this, [&](ZD_Chat *chat) {
        removedChats << chat->id();
        listedWhenRemoved = list->findChat(chat->id()) == chat;
    });

    list->loadContactList(fixtures::parse(reloadedList));
    disconnect(list, &ContactList::sgChatRemoved, this, nullptr);

    QCOMPARE(cleared.count(), 0);
    QCOMPARE(ContactList::currentUser(), me);
    QCOMPARE(list->findUser(5), anna.data());
    QCOMPARE(anna->name(), QStringLiteral("Anna K"));
    QCOMPARE(anna->lastKey(), QByteArray(32, 'a'));
    QCOMPARE(anna->groupId(), 4);
    QVERIFY(list->findGroup(4)->members().contains(anna));

    QCOMPARE(list->findUser(6), boris.data());
    QCOMPARE(boris->authType(), CLDeclarations::Deleted);
    QVERIFY(!list->findGroup(4)->members().contains(boris));

    QCOMPARE(idsOf(list->users()), (QList<int>{100, 5, 6, 7, 8, 9, 10}));
    QCOMPARE(list->findUser(10)->groupId(), 0);
    QVERIFY(list->findGroup(0)->members().contains(list->findUser(10)));

    QCOMPARE(idsOf(list->groups()), (QList<int>{0, 4}));
    QCOMPARE(idsOf(list->chats()), (QList<int>{20, 23, 25}));
    QCOMPARE(list->findChat(20), project.data());
    QCOMPARE(project->lastKey(), QByteArray(32, 'p'));
    QCOMPARE(idsOf(project->members()), (QList<int>{100, 5}));
    QCOMPARE(removedChats, QList<int>{24});
    QVERIFY(listedWhenRemoved);
    // Waits are read anew: 42 and 43 are asked for again, once each.
    QCOMPARE(intsOf(requests), (QList<int>{42, 43}));
    QCOMPARE(list->pendingChatMembers().values(42).size(), 2);

    QVERIFY(work && empty);
    fixtures::flushDeletes();
    QVERIFY(!work && !empty);
    QVERIFY(anna && boris && project);
}

void TestContactList::logOutForgetsAccountAndKeys()
{
    ContactList *list = fixtures::loadFresh(fixtures::readJson("contact_list.json"), 100);
    ServerParameters *parameters = ServerParameters::instance();
    parameters->setPrivateKey("-----BEGIN RSA PRIVATE KEY-----\n");
    parameters->setPrivateKeyKey(QByteArray(32, 'k'));
    QPointer<ZD_User> me = ContactList::currentUser();
    me->addNewKey(1, QByteArray(32, 'm'));
    QSignalSpy cleared(list, &ContactList::sgAboutToClear);

    list->clearAtLogout();
    QCOMPARE(cleared.count(), 1);
    QVERIFY(parameters->privateKey().isEmpty());
    QVERIFY(parameters->privateKeyKey().isEmpty());
    QVERIFY(!ContactList::currentUser());
    QVERIFY(list->isMyId(-1));
    QVERIFY(list->users().isEmpty() && list->groups().isEmpty() && list->chats().isEmpty());
    QVERIFY(list->pendingChatMembers().isEmpty());
    QVERIFY(me);
    fixtures::flushDeletes();
    QVERIFY(!me);

    // The same account logging in again gets a whole new list.
    list->loadContactList(fixtures::readJson("contact_list.json"));
    QCOMPARE(cleared.count(), 2);
    QCOMPARE(list->findUser(100)->lastKeyVersion(), 0);
}

QTEST_GUILESS_MAIN(TestContactList)
#include "tst_contactlist.moc"
