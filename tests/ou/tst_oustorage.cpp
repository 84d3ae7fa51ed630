/*
 * Feeds small JSON loads of units, groups and users to a Storage and checks the tree, the cross
 * links and the lifetimes it makes of them. The parse helper builds the objects under a chosen
 * parent, the reset helper hands the lists over, and idsOf reduces a result list to ids for
 * comparing. Each test has a Storage of its own, so nothing carries over between tests. The tests
 * about freeing watch objects through QPointer and deliver the deferred deletes by hand before
 * they look.
 */
#include "ou/LinkGroup.h"
#include "ou/LinkUnit.h"
#include "ou/LinkUser.h"
#include "ou/OrganizationalUnit.h"
#include "ou/SecurityGroup.h"
#include "ou/Storage.h"
#include "ou/User.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

using namespace logic::ou;

namespace {
// Malformed text gives a null document and so an empty object: a typo in a test's JSON shows up as
// missing objects, not as a parse error.
QJsonObject object(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// One load as the reply parser would hand it over.
struct Load {
    UnitList units;
    GroupList groups;
    UserList users;
};

// Keeps the order of the JSON, which later comparisons depend on. A missing key reads as an empty
// array, so "{}" gives three empty lists. The parent passed in becomes the owner of the objects
// and may be the Storage itself or a LoadedObjects holder.
Load parse(QObject *storage, const QJsonObject &json)
{
    Load load;
    for (const QJsonValue &v : json.value("org_units").toArray()) {
        auto *unit = new OrganizationalUnit(storage);
        unit->fromJson(v);
        load.units << unit;
    }
    for (const QJsonValue &v : json.value("sec_groups").toArray()) {
        auto *group = new SecurityGroup(storage);
        group->fromJson(v);
        load.groups << group;
    }
    for (const QJsonValue &v : json.value("users").toArray()) {
        auto *user = new User(storage);
        user->fromJson(v);
        load.users << user;
    }
    return load;
}

// The objects become direct children of the Storage here, without a holder; heldLoadsFreedWhole
// covers the other arrangement.
void reset(Storage *storage, const char *json)
{
    Load load = parse(storage, object(json));
    storage->reset(load.units, load.groups, load.users);
}

// Takes lists of objects and lists of links alike, as long as the entries have id(). The order is
// kept, so a comparison checks the sequence as well as the members.
template <typename List> QList<int> idsOf(const List &list)
{
    QList<int> ids;
    for (auto *entry : list)
        ids << entry->id();
    return ids;
}
} // namespace

class TestOuStorage : public QObject {
    Q_OBJECT
private slots:
    void treeAndOwners();
    void listsResolvedOrDropped();
    void groupsInherited();
    void duplicateIdsUseTheFirst();
    void emptyLoadStillSignals();
    void loopingOwnersStayOutOfTheTree();
    void previousLoadIsFreed();
    void heldLoadsFreedWhole();
    void deepChainLoads();
    void addUserEmptiesPassword();
};

void TestOuStorage::treeAndOwners()
{
    Storage storage;
    reset(&storage, R"({"org_units":[{"id":1,"name":"A","parent_ou_id":0,"editable":true},
        {"id":2,"name":"B","parent_ou_id":1},{"id":3,"name":"C","parent_ou_id":-1},
        {"id":4,"name":"D","parent_ou_id":77}],
        "sec_groups":[{"id":10,"owner_ou_id":0},{"id":11,"owner_ou_id":1}],
        "users":[{"id":20,"ou_id":0},{"id":21,"ou_id":1,"editable":true},
                 {"id":22,"ou_id":2,"editable":true},{"id":23}]})");
    OrganizationalUnit *root = storage.rootUnit();
    QCOMPARE(idsOf(root->children), QList<int>{1});
    QCOMPARE(idsOf(storage.findUnit(1)->children), QList<int>{2});
    // Units 3 and 4 are outside the tree but still counted and found by id; the root is not
    // counted.
    QCOMPARE(storage.units().size(), 4);
    QVERIFY(!storage.findUnit(3)->ownerUnit());
    // The owner link keeps the id it was given even though the load has no unit 77.
    QCOMPARE(storage.findUnit(4)->owner()->id(), 77);
    // Owner 0 is the root for units only.
    QVERIFY(root->groups.isEmpty() && root->users.isEmpty());
    QCOMPARE(idsOf(storage.findUnit(1)->groups), QList<int>{11});
    // Neither group says anything about editing in the JSON: 11 gets it from unit 1, while 10 has
    // no unit to get it from.
    QVERIFY(storage.findGroup(11)->isEditable());
    QVERIFY(!storage.findGroup(10)->isEditable());
    // Editable only where the unit is.
    QVERIFY(storage.findUser(21)->isEditable());
    // User 22 claims to be editable, but its unit 2 does not, and the unit decides.
    QVERIFY(!storage.findUser(22)->isEditable());
    QVERIFY(!storage.findUser(23)->isEditable());
    // The root adds no name of its own, so a path starts with a slash and the topmost unit.
    QCOMPARE(storage.findUnit(2)->path(), QStringLiteral("/A/B"));
}

void TestOuStorage::listsResolvedOrDropped()
{
    Storage storage;
    reset(&storage, R"({"org_units":[{"id":3,"parent_ou_id":0},{"id":4,"parent_ou_id":0}],
        "sec_groups":[{"id":10,"linked_org_units_ids":[3,99,4],"linked_users_ids":[20,98],
                       "discoverable_sec_group_ids":[11,97]},{"id":11}],
        "users":[{"id":20,"admin_in_ou_ids":[96,95,3]}]})");
    SecurityGroup *group = storage.findGroup(10);
    // 99 names no unit and is taken out from between 3 and 4 without disturbing their order.
    QCOMPARE(idsOf(group->linkedUnits), (QList<int>{3, 4}));
    QCOMPARE(group->linkedUnits.at(0)->object(), storage.findUnit(3));
    // The units' JSON mentions no groups: this side of the link is filled in from the group's
    // list.
    QCOMPARE(storage.findUnit(3)->linkedGroups, GroupList{group});
    QCOMPARE(storage.findUnit(4)->linkedGroups, GroupList{group});
    QCOMPARE(idsOf(group->linkedUsers), QList<int>{20});
    QVERIFY(storage.findUser(20)->groups.contains(group));
    QCOMPARE(storage.findGroup(11)->discoverableBy, GroupList{group});
    // Two neighbours that name nothing are both taken out.
    QCOMPARE(idsOf(storage.findUser(20)->adminUnits), QList<int>{3});
    QCOMPARE(storage.findUnit(3)->admins, UserList{storage.findUser(20)});
}

void TestOuStorage::groupsInherited()
{
    Storage storage;
    reset(&storage, R"({"org_units":[{"id":1,"parent_ou_id":0},{"id":2,"parent_ou_id":1}],
        "sec_groups":[{"id":10,"linked_org_units_ids":[1]}],
        "users":[{"id":20,"ou_id":2}]})");
    SecurityGroup *g = storage.findGroup(10);
    // Only unit 1 is linked in the JSON. Unit 2 gets the group from its owner and user 20 gets it
    // from unit 2; comparing whole lists also shows that it arrives just once.
    QCOMPARE(storage.findUnit(2)->linkedGroups, GroupList{g});
    QCOMPARE(storage.findUser(20)->groups, GroupList{g});
    QCOMPARE(storage.findUnit(1)->linkedGroups, GroupList{g});
}

void TestOuStorage::duplicateIdsUseTheFirst()
{
    Storage storage;
    reset(&storage, R"({"org_units":[{"id":1,"name":"first","parent_ou_id":0},
        {"id":1,"name":"second","parent_ou_id":0},{"id":2,"parent_ou_id":1}],
        "sec_groups":[],"users":[]})");
    QCOMPARE(storage.findUnit(1)->name().value(), QStringLiteral("first"));
    // Owners are resolved by the same rule as lookups, so unit 2 hangs under the unit that
    // findUnit(1) returns.
    QCOMPARE(storage.findUnit(2)->ownerUnit()->name().value(), QStringLiteral("first"));
}

void TestOuStorage::emptyLoadStillSignals()
{
    Storage storage;
    reset(&storage, R"({"org_units":[{"id":1,"parent_ou_id":0}],"sec_groups":[],"users":[]})");
    // The spies are made after the first reset, so they count the empty one alone.
    QSignalSpy begin(&storage, &Storage::beginResetData);
    QSignalSpy end(&storage, &Storage::endResetData);
    reset(&storage, "{}");
    QCOMPARE(begin.count(), 1);
    QCOMPARE(end.count(), 1);
    QVERIFY(storage.rootUnit()->children.isEmpty());
    QVERIFY(storage.units().isEmpty());
}

// A unit under itself, or two units under each other, never make the tree loop.
void TestOuStorage::loopingOwnersStayOutOfTheTree()
{
    Storage storage;
    reset(&storage, R"({"org_units":[{"id":1,"parent_ou_id":1},{"id":2,"parent_ou_id":3},
        {"id":3,"parent_ou_id":2},{"id":4,"parent_ou_id":0},{"id":5,"parent_ou_id":4}],
        "sec_groups":[{"id":9,"linked_org_units_ids":[1,2]}],
        "users":[{"id":20,"ou_id":2}]})");
    QVERIFY(storage.findUnit(1)->children.isEmpty());
    QVERIFY(!storage.findUnit(1)->ownerUnit());
    // One of the pair is refused, so the chain ends.
    const bool twoUnderThree = storage.findUnit(2)->ownerUnit() != nullptr;
    const bool threeUnderTwo = storage.findUnit(3)->ownerUnit() != nullptr;
    QVERIFY(!(twoUnderThree && threeUnderTwo));
    QCOMPARE(storage.findUnit(5)->ownerUnit(), storage.findUnit(4));
    // The group links unit 2 directly, so the user has it whichever link was refused.
    QVERIFY(storage.findUser(20)->groups.contains(storage.findGroup(9)));
}

// The objects of a load go once the next load has begun, the ones outside the tree too.
void TestOuStorage::previousLoadIsFreed()
{
    Storage storage;
    reset(&storage, R"({"org_units":[{"id":1,"parent_ou_id":0},{"id":2,"parent_ou_id":66}],
        "sec_groups":[{"id":10,"owner_ou_id":66}],"users":[{"id":20,"ou_id":66}]})");
    // A QPointer turns null when its object is destroyed. Owner 66 does not exist, which puts unit
    // 2, the group and the user outside the tree.
    QPointer<OrganizationalUnit> inTree = storage.findUnit(1);
    QPointer<OrganizationalUnit> outside = storage.findUnit(2);
    QPointer<SecurityGroup> group = storage.findGroup(10);
    QPointer<User> user = storage.findUser(20);
    // Has no parent until addUser takes it, so its end below shows that added users are freed with
    // the load they joined.
    QPointer<User> handedOver = new User;
    storage.addUser(handedOver);
    bool aliveAtBegin = false;
    // Runs inside the reset, the one moment to see that listeners of beginResetData still find the
    // old objects alive.
    connect(&storage, &Storage::beginResetData, this,
            [&] { aliveAtBegin = inTree && outside && group && user; });
    reset(&storage, "{}");
    QVERIFY(aliveAtBegin);
    // Objects given to deleteLater go only when this event is delivered, and no event loop runs
    // inside the test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!inTree && !outside && !group && !user && !handedOver);
    QCOMPARE(storage.children().size(), 1); // the root
}

// Loads made as the reply parser makes them, each under one holder: the previous holder goes
// whole, what the next load takes over from it stays, and what joined afterwards goes too.
void TestOuStorage::heldLoadsFreedWhole()
{
    Storage storage;
    Load first = parse(new LoadedObjects(&storage),
                       object(R"({"org_units":[{"id":1,"parent_ou_id":0},{"id":2,"parent_ou_id":1}],
        "sec_groups":[{"id":10,"owner_ou_id":1,"linked_users_ids":[20]}],
        "users":[{"id":20,"ou_id":2}]})"));
    storage.reset(first.units, first.groups, first.users);
    QPointer<OrganizationalUnit> unit = storage.findUnit(2);
    QPointer<SecurityGroup> group = storage.findGroup(10);
    QPointer<User> carried = storage.findUser(20);
    QPointer<User> added = new User;
    added->fromJson(object(R"({"id":22,"ou_id":1})"));
    storage.addUser(added);

    auto *holder = new LoadedObjects(&storage);
    Load second = parse(holder, object(R"({"org_units":[{"id":3,"parent_ou_id":0}],
        "users":[{"id":21,"ou_id":3}]})"));
    // Read again in place: the same object moves from unit 2 to unit 3, so pointers held to it
    // must stay valid.
    carried->fromJson(object(R"({"id":20,"ou_id":3})"));
    second.users.prepend(carried);
    storage.reset(second.units, second.groups, second.users);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(!unit && !group && !added);
    QVERIFY(carried);
    // It has to change parents, or it would be destroyed together with the first holder.
    QCOMPARE(carried->parent(), holder);
    QCOMPARE(carried->owner()->object(), storage.findUnit(3));
    QCOMPARE(storage.findUnit(3)->users, (UserList{carried, storage.findUser(21)}));
    QCOMPARE(storage.children(), (QObjectList{storage.rootUnit(), holder}));
}

// A chain of 600 units, each under the one before, with a group linked at the top: every walk
// over it is a loop, not a recursion.
void TestOuStorage::deepChainLoads()
{
    QJsonArray units;
    // Unit i names i - 1 as its owner, so unit 1 names 0 and hangs under the root.
    for (int i = 1; i <= 600; ++i)
        units << QJsonObject{{"id", i}, {"name", "u"}, {"parent_ou_id", i - 1}};
    Storage storage;
    Load load = parse(
        &storage,
        QJsonObject{{"org_units", units},
                    {"sec_groups",
                     QJsonArray{QJsonObject{{"id", 9}, {"linked_org_units_ids", QJsonArray{1}}}}},
                    {"users", QJsonArray{QJsonObject{{"id", 5}, {"ou_id", 600}}}}});
    storage.reset(load.units, load.groups, load.users);
    OrganizationalUnit *deepest = storage.findUnit(600);
    // One slash for each unit, from unit 1 down to unit 600.
    QCOMPARE(deepest->path().count(QLatin1Char('/')), 600);
    QVERIFY(storage.findUser(5)->groups.contains(storage.findGroup(9)));
    // The units are named "u" and the search is for "U", so the match ignores case, and it is
    // found below the root.
    QVERIFY(storage.rootUnit()->containsText(QStringLiteral("U")));
    QVERIFY(storage.findUnit(1)->isAncestorOf(deepest));
}

void TestOuStorage::addUserEmptiesPassword()
{
    Storage storage;
    auto *user = new User;
    user->setPassword(PasswordValue(QStringLiteral("Secret-pass1")));
    // Made after setPassword, so the one signal counted is the emptying by addUser.
    QSignalSpy passwords(user, &User::passwordChanged);
    storage.addUser(user);
    QCOMPARE(passwords.count(), 1);
    QVERIFY(user->password().isEmpty());
    QCOMPARE(user->parent(), &storage);
    // Adding the same user again finds the password already empty and must not signal a second
    // time.
    storage.addUser(user);
    QCOMPARE(passwords.count(), 1);
}

QTEST_GUILESS_MAIN(TestOuStorage)
#include "tst_oustorage.moc"
