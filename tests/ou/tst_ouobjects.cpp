/*
 * Checks how units, groups, users and invitations read and write JSON, when their setters signal,
 * and how the links between them stay in step on both sides. Qt Test runs the private slots one by
 * one, and a slot whose name ends in _data first fills a table that the slot of the same name then
 * runs through row by row. The tests build their own objects and share no state, so none relies on
 * another having run. Much of the input is deliberately bad: wrong types, times out of range,
 * repeated entries and loops in the tree.
 */
#include "ou/CacheLists.h"
#include "ou/Invite.h"
#include "ou/LinkGroup.h"
#include "ou/LinkUnit.h"
#include "ou/LinkUser.h"
#include "ou/OrganizationalUnit.h"
#include "ou/SecurityGroup.h"
#include "ou/User.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace logic::ou;

namespace {
// Text that does not parse, or whose top level is not an object, comes back as an empty object
// without any error. A typo in a test's literal therefore behaves like {}.
QJsonObject object(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// Works for a list of pointers to anything with an id(). Order and repeats are kept, so comparing
// the result with a list of ids also checks the order and that nothing is listed twice.
template <typename List> QList<int> idsOf(const List &list)
{
    QList<int> ids;
    for (auto *entry : list)
        ids << entry->id();
    return ids;
}
} // namespace

// The test runner finds slots by name through the meta-object. A test and its _data partner must
// be renamed together, or the test runs without its table.
class TestOuObjects : public QObject {
    Q_OBJECT
private slots:
    void unitFromJson_data();
    void unitFromJson();
    void groupFromJson_data();
    void groupFromJson();
    void userFromJson_data();
    void userFromJson();
    void userFromJsonReplacesEveryField();
    void toJsonKeys();
    void notAnObjectChangesNothing();
    void settersNotifyOnlyOnChange();
    void ownerChanges();
    void graphOperationsKeepBothSides();
    void removingWhatIsNotListedChangesNothing();
    void linkFallbacks();
    void pathAndContainsText();
    void loopingOwnerChainsEnd();
    void clearTreeDeletesEachOnce();
    void childOutOfRange();
    void cloneSharesOwner();
    void cloneKeepsWhatWasRead();
    void cacheListLeavesSourceAlone();
    void inviteJson();
    void inviteTimesFromOutside_data();
    void inviteTimesFromOutside();
    void inviteSetters();
};

// Values in a row are matched to columns by position, while the test fetches them by column name
// and exact type. A new column needs a value in each row and a matching QFETCH.
void TestOuObjects::unitFromJson_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QString>("guid");
    QTest::addColumn<int>("priority");
    QTest::addColumn<int>("owner");

    QTest::newRow("full") << object(R"({"id":3,"name":"Продажи","editable":true,"guid":"g",
        "priority":2,"parent_ou_id":1})")
                          << 3 << "Продажи" << true << "g" << 2 << 1;
    // The owner falls back to -1 and not 0, so "no owner" stays distinct from the id 0 that a unit
    // has by default.
    QTest::newRow("empty: not editable, owner -1")
        << QJsonObject() << 0 << "" << false << "" << 0 << -1;
    // Text is not converted to a number here: "3" gives id 0, not 3, and "yes" does not count as
    // true. A null parent is treated like an absent one and gives -1.
    QTest::newRow("mistyped") << object(R"({"id":"3","name":7,"editable":"yes",
        "priority":"2","parent_ou_id":null})")
                              << 0 << "" << false << "" << 0 << -1;
}

void TestOuObjects::unitFromJson()
{
    QFETCH(QJsonObject, json);
    OrganizationalUnit unit;
    // The spies are attached before the read, so a signal sent during fromJson would be counted.
    QSignalSpy names(&unit, &logic::KorvainObject::nameChanged);
    QSignalSpy owners(&unit, &BaseObject::ownerChanged);
    unit.fromJson(json);
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(bool, editable);
    QFETCH(QString, guid);
    QFETCH(int, priority);
    QFETCH(int, owner);
    QCOMPARE(unit.id(), id);
    QCOMPARE(unit.name().value(), name);
    QCOMPARE(unit.isEditable(), editable);
    QCOMPARE(unit.guid().value(), guid);
    QCOMPARE(unit.priority(), priority);
    QCOMPARE(unit.owner()->id(), owner);
    // Reading stores only the owner's id in the link; no unit object is attached to it.
    QVERIFY(!unit.owner()->object());
    // Reading is silent: neither the name nor the owner signals, even in the row where both get
    // new values.
    QCOMPARE(names.count() + owners.count(), 0);
}

void TestOuObjects::groupFromJson_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QList<int>>("users");
    QTest::addColumn<QList<int>>("units");
    QTest::addColumn<QList<int>>("visible");
    QTest::addColumn<bool>("editable");

    // Repeats collapse to the first occurrence and the order stays: [5,5,7] gives links 5 and 7.
    QTest::newRow("repeated ids give one link each")
        << object(R"({"linked_users_ids":[5,5,7],"linked_org_units_ids":[1],
            "discoverable_sec_group_ids":[2,2],"editable":true})")
        << QList<int>{5, 7} << QList<int>{1} << QList<int>{2} << true;
    QTest::newRow("absent lists are empty, not editable")
        << QJsonObject() << QList<int>{} << QList<int>{} << QList<int>{} << false;
    // An object in place of an array reads as an empty list, but a bad element inside a real array
    // is kept as a link with id -1, so ["x",3] gives -1 and 3.
    QTest::newRow("not arrays, odd elements")
        << object(R"({"linked_users_ids":{"a":1},"linked_org_units_ids":["x",3]})") << QList<int>{}
        << QList<int>{-1, 3} << QList<int>{} << false;
}

void TestOuObjects::groupFromJson()
{
    QFETCH(QJsonObject, json);
    QFETCH(QList<int>, users);
    QFETCH(QList<int>, units);
    QFETCH(QList<int>, visible);
    QFETCH(bool, editable);
    SecurityGroup group;
    group.fromJson(object(R"({"linked_users_ids":[9]})")); // replaced, not merged
    group.fromJson(json);
    QCOMPARE(idsOf(group.linkedUsers), users);
    QCOMPARE(idsOf(group.linkedUnits), units);
    QCOMPARE(idsOf(group.discoverableGroups), visible);
    QCOMPARE(group.isEditable(), editable);
    // The links have the group as their parent, so Qt deletes them together with it. qAsConst
    // keeps the loop from detaching the shared list.
    for (LinkUser *link : qAsConst(group.linkedUsers))
        QCOMPARE(link->parent(), &group);
}

void TestOuObjects::userFromJson_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QList<int>>("adminUnits");
    QTest::addColumn<qint64>("lastOnline");

    // A user without the key is editable, the opposite of the default for units and groups.
    QTest::newRow("no editable: editable")
        << QJsonObject() << true << "" << QList<int>{} << qint64(0);
    QTest::newRow("e-mail lower-cased")
        << object(R"({"email":"Ann.Lee@Example.COM","editable":false,"last_online":1700000000,
            "admin_in_ou_ids":[4,4,6]})")
        << false << "ann.lee@example.com" << QList<int>{4, 6} << qint64(1700000000);
    // Letters past ASCII, before and after ASCII capitals, are lower-cased too.
    QTest::newRow("Cyrillic e-mail lower-cased")
        << object(R"({"email":"ПЁТР@Почта.РФ"})") << true << "пётр@почта.рф" << QList<int>{}
        << qint64(0);
    QTest::newRow("ASCII capitals, then Cyrillic")
        << object(R"({"email":"Ivan.Petrov@ПОЧТА.рф"})") << true << "ivan.petrov@почта.рф"
        << QList<int>{} << qint64(0);
    // A mistyped flag takes the same default as a missing one: "no" gives true here, not false.
    QTest::newRow("already lower case, wrong types ignored")
        << object(R"({"email":"a@b.c","editable":"no","admin_in_ou_ids":7,"last_online":"x"})")
        << true << "a@b.c" << QList<int>{} << qint64(0);
    // A time no clock holds reads as none.
    const auto seen = [](const char *lastOnline) {
        // The argument is pasted in as raw JSON, so a row can pass a number such as 1e19 or, with
        // its own quotes, a string.
        return object(
            (QByteArray(R"({"email":"a@b.c","last_online":)") + lastOnline + "}").constData());
    };
    QTest::newRow("last online past 64 bits")
        << seen("1e19") << true << "a@b.c" << QList<int>{} << qint64(0);
    QTest::newRow("last online before 64 bits")
        << seen("-1e19") << true << "a@b.c" << QList<int>{} << qint64(0);
    // 2^63 is one more than the largest qint64. That largest value rounds to the same number as a
    // double, so a "not greater than the maximum" test on doubles would let this one through.
    QTest::newRow("last online at 2^63")
        << seen("9223372036854775808") << true << "a@b.c" << QList<int>{} << qint64(0);
    // 1e17 seconds fits in 64 bits, but the 1e20 milliseconds it makes do not, so a range check on
    // the seconds alone is not enough.
    QTest::newRow("last online whose milliseconds overflow")
        << seen("1e17") << true << "a@b.c" << QList<int>{} << qint64(0);
    // The fraction is rounded, not cut off: .75 carries ...000 up to ...001.
    QTest::newRow("last online with a fraction, rounded")
        << seen("1700000000.75") << true << "a@b.c" << QList<int>{} << qint64(1700000001);
    // Digits in a string are accepted for this field, unlike the id and priority of a unit, where
    // text gives 0.
    QTest::newRow("last online as text")
        << seen(R"("1700000000")") << true << "a@b.c" << QList<int>{} << qint64(1700000000);
}

void TestOuObjects::userFromJson()
{
    QFETCH(QJsonObject, json);
    User user;
    user.fromJson(json);
    QFETCH(bool, editable);
    QFETCH(QString, email);
    QFETCH(QList<int>, adminUnits);
    QFETCH(qint64, lastOnline);
    QCOMPARE(user.isEditable(), editable);
    QCOMPARE(user.email().value(), email);
    QCOMPARE(idsOf(user.adminUnits), adminUnits);
    QCOMPARE(user.lastOnline().toSecsSinceEpoch(), lastOnline);
    // The comparison of seconds cannot see the time zone, so the local time spec is checked on its
    // own.
    QCOMPARE(user.lastOnline().timeSpec(), Qt::LocalTime);
    // Without ou_id in the row, toInt falls back to -1, the id an unset owner link reports.
    QCOMPARE(user.owner()->id(), json.value("ou_id").toInt(-1));
}

// A second read replaces every field: a key the new object lacks takes its default again.
void TestOuObjects::userFromJsonReplacesEveryField()
{
    User user;
    // Each value differs from its default, editable included, so a field that survives the second
    // read shows up below.
    user.fromJson(object(R"({"id":8,"login":"ann","name":"Анна","email":"A@B.C",
        "is_enabled":true,"is_admin":true,"max_space":10,"used_space":3,"company":"K",
        "position":"P","department":"D","ou_id":5,"partner_id":9,"last_online":5,
        "admin_in_ou_ids":[1],"editable":false})"));
    user.fromJson(QJsonObject());
    QCOMPARE(user.toJson().toObject(),
             object(R"({"id":0,"login":"","name":"","email":"","is_enabled":false,
                 "is_admin":false,"max_space":0,"used_space":0,"company":"","position":"",
                 "department":"","ou_id":-1})"));
    // The partner, the editable flag, the admin units and the last online time are not part of
    // toJson, so the comparison above cannot cover them.
    QCOMPARE(user.partner(), 0);
    QVERIFY(user.isEditable());
    QVERIFY(user.adminUnits.isEmpty());
    QCOMPARE(user.lastOnline().toSecsSinceEpoch(), qint64(0));
}

// Exactly these keys go out; the owner id is the owner's when resolved, else the link's own.
void TestOuObjects::toJsonKeys()
{
    OrganizationalUnit unit;
    // Whole objects are compared, so an extra key fails as well as a missing one. The owner's key
    // differs by type: parent_ou_id for a unit, owner_ou_id for a group, ou_id for a user.
    QCOMPARE(unit.toJson().toObject(),
             object(R"({"id":0,"name":"","guid":"","priority":0,"parent_ou_id":-1})"));

    OrganizationalUnit owner;
    owner.setId(12);
    SecurityGroup group;
    group.fromJson(object(R"({"id":4,"name":"G","guid":"x","owner_ou_id":3,"editable":true,
        "linked_users_ids":[1]})"));
    // The editable flag and the linked users were read but are not sent back.
    QCOMPARE(group.toJson().toObject(),
             object(R"({"id":4,"name":"G","guid":"x","owner_ou_id":3})"));
    // The link's own id was 3; once a unit with id 12 is attached, 12 goes out.
    group.setOwner(&owner, false);
    QCOMPARE(group.toJson().toObject().value("owner_ou_id").toInt(), 12);

    User user;
    user.fromJson(object(R"({"id":8,"login":"ann","name":"Анна","email":"A@B.C",
        "is_enabled":true,"is_admin":true,"max_space":10,"used_space":3,"company":"K",
        "position":"P","department":"D","ou_id":5,"partner_id":9,"last_online":5,
        "admin_in_ou_ids":[1]})"));
    // The password is set so that the comparison below proves it stays out of the JSON. The
    // partner, the last online time and the admin units stay out too, and the e-mail leaves in
    // lower case.
    user.setPassword(PasswordValue(QStringLiteral("Secret-pass1")));
    QCOMPARE(user.toJson().toObject(),
             object(R"({"id":8,"login":"ann","name":"Анна","email":"a@b.c","is_enabled":true,
                 "is_admin":true,"max_space":10,"used_space":3,"company":"K","position":"P",
                 "department":"D","ou_id":5})"));
}

// A value that is not an object leaves the user as it was. That differs from an empty object,
// which is a valid read and resets the fields to their defaults.
void TestOuObjects::notAnObjectChangesNothing()
{
    User user;
    user.fromJson(object(R"({"id":8,"login":"ann"})"));
    user.fromJson(QJsonArray{1, 2});
    user.fromJson(QJsonValue(5));
    QCOMPARE(user.id(), 8);
    QCOMPARE(user.login().value(), QStringLiteral("ann"));
}

void TestOuObjects::settersNotifyOnlyOnChange()
{
    User user;
    QSignalSpy emails(&user, &User::emailChanged);
    user.setEmail(EmailValue(QStringLiteral("ann@x.org")));
    // Equal to the stored address once lower-cased, so it is no change and sends no second signal.
    user.setEmail(EmailValue(QStringLiteral("ANN@X.org")));
    QCOMPARE(emails.count(), 1);
    QCOMPARE(user.email().value(), QStringLiteral("ann@x.org"));

    OrganizationalUnit unit;
    QSignalSpy priorities(&unit, &OrganizationalUnit::priorityChanged);
    // 0 is already the priority of a new unit.
    unit.setPriority(0);
    QCOMPARE(priorities.count(), 0);
    unit.setPriority(3);
    QCOMPARE(priorities.count(), 1);
    // The first argument of the first signal: it carries the new value.
    QCOMPARE(priorities.at(0).at(0).toInt(), 3);

    QSignalSpy passwords(&user, &User::passwordChanged);
    user.setPassword(PasswordValue(QString(), true)); // as constructed
    QCOMPARE(passwords.count(), 0);
    user.setPassword(PasswordValue(QString(), false)); // the flag counts too
    QCOMPARE(passwords.count(), 1);

    QSignalSpy names(&unit, &logic::KorvainObject::nameChanged);
    unit.setName(NotEmptyString(QStringLiteral("A")));
    // Only the text decides whether a name changed. The second argument differs here, yet no
    // signal follows.
    unit.setName(NotEmptyString(QStringLiteral("A"), 5));
    QCOMPARE(names.count(), 1);
}

void TestOuObjects::ownerChanges()
{
    OrganizationalUnit a, b;
    a.setId(1);
    auto *child = new OrganizationalUnit;
    QSignalSpy owners(child, &BaseObject::ownerChanged);
    // With true, the unit's own list is updated along with the child's link, and the unit also
    // becomes the child's parent.
    child->setOwner(&a, true);
    QCOMPARE(a.children, UnitList{child});
    QCOMPARE(child->parent(), &a);
    QCOMPARE(child->owner()->id(), 1);
    child->setOwner(&a, true); // already
    QCOMPARE(owners.count(), 1);

    // A null unit drops the unit and keeps the id.
    child->setOwner(static_cast<OrganizationalUnit *>(nullptr), false);
    QVERIFY(!child->owner()->object());
    QCOMPARE(child->owner()->id(), 1);

    // Without an owner, unsetOwner still tells and sets -1.
    User user;
    QSignalSpy userOwners(&user, &BaseObject::ownerChanged);
    // The user never had an owner, so the id is -1 before and after, and the signal still comes
    // once.
    user.unsetOwner(true);
    QCOMPARE(userOwners.count(), 1);
    QCOMPARE(user.owner()->id(), -1);

    // The content of a shared link is taken over; the shared link itself never moves.
    LinkUnit *shared = b.link();
    user.setOwner(shared, true);
    QCOMPARE(user.ownerUnit(), &b);
    QCOMPARE(b.users, UserList{&user});
    // The user moves on to another unit through its own link. If it had kept the shared link
    // instead, this call would have redirected b's link to a.
    user.setOwner(&a, false);
    QCOMPARE(shared->object(), &b);
    // Deleted by hand so that it is freed whether or not it still has a parent. A QObject leaves
    // its parent's list of children when it dies, so it is not deleted twice.
    delete child;
}

// With true as the second argument, a change made on one side must appear on the other. The calls
// alternate between the two sides, so both directions are covered.
void TestOuObjects::graphOperationsKeepBothSides()
{
    OrganizationalUnit unit;
    unit.setId(3);
    User user;
    user.setId(7);
    SecurityGroup group, other;
    group.setId(1);
    other.setId(2);

    unit.appendAdmin(&user, true);
    QCOMPARE(idsOf(user.adminUnits), QList<int>{3});
    // Adding the same user again does not list it twice.
    unit.appendAdmin(&user, true);
    QCOMPARE(unit.admins.size(), 1);
    user.removeAdminUnit(&unit, true);
    QVERIFY(unit.admins.isEmpty());

    group.appendLinkedUser(&user, true);
    QCOMPARE(user.groups, GroupList{&group});
    group.appendDiscoverable(&other, true);
    QCOMPARE(other.discoverableBy, GroupList{&group});
    other.removeDiscoverableBy(&group, true);
    QVERIFY(group.discoverableGroups.isEmpty());
    group.appendLinkedUnit(&unit, true);
    QCOMPARE(unit.linkedGroups, GroupList{&group});
    // Matched by id: an unresolved entry with the same id stands for the unit.
    group.linkedUnits = LinkUnitList{new LinkUnit(3, &group)};
    // The list holds a bare link with id 3, and the unit's id is 3, so nothing is added and the
    // size stays 1.
    group.appendLinkedUnit(&unit, false);
    QCOMPARE(group.linkedUnits.size(), 1);
    // Null is accepted and takes nothing out of the way of the next call, which removes the real
    // entry.
    group.removeLinkedUnit(nullptr, true);
    // Removal matches by id too: the entry made from the number 3 goes, and the group also leaves
    // the unit's linkedGroups.
    group.removeLinkedUnit(&unit, true);
    QVERIFY(group.linkedUnits.isEmpty());
    QVERIFY(unit.linkedGroups.isEmpty());
}

// A unit that does not list an object leaves that object's owner alone when told to drop it.
void TestOuObjects::removingWhatIsNotListedChangesNothing()
{
    OrganizationalUnit owner, other;
    owner.setId(1);
    other.setId(2);
    SecurityGroup group;
    User user;
    group.setOwner(&owner, true);
    user.setOwner(&owner, true);
    // The spies start after the owners are set, so those first changes are not counted.
    QSignalSpy groupMoved(&group, &BaseObject::ownerChanged);
    QSignalSpy userMoved(&user, &BaseObject::ownerChanged);
    // Clearing the owner without first looking in its own list would let this unit cut the group
    // loose from a different one.
    other.removeGroup(&group, true);
    other.removeUser(&user, true);
    other.removeGroup(nullptr, true);
    QCOMPARE(group.ownerUnit(), &owner);
    QCOMPARE(user.ownerUnit(), &owner);
    QCOMPARE(groupMoved.count() + userMoved.count(), 0);
    QCOMPARE(owner.groups, GroupList{&group});
    QCOMPARE(owner.users, UserList{&user});
}

void TestOuObjects::linkFallbacks()
{
    LinkUnit unit(7, nullptr);
    // A link without an object builds its name from its kind and its id.
    QCOMPARE(unit.name().value(), QStringLiteral("unit 7"));
    QCOMPARE(unit.path(), QString());
    QVERIFY(!unit.isEditable());
    // The new unit has the link as its parent, so it is freed with the link although the append
    // does nothing with it.
    unit.appendChild(new OrganizationalUnit(&unit), true); // no unit: nothing
    LinkUser user(12, nullptr);
    QCOMPARE(user.login().value(), QStringLiteral("user 12"));
    QCOMPARE(user.name().value(), QStringLiteral("user 12"));
    // The cast picks the constructor that takes a group. A null group gives the id -1, which also
    // ends up in the name.
    LinkGroup group(static_cast<SecurityGroup *>(nullptr));
    QCOMPARE(group.id(), -1);
    QCOMPARE(group.name().value(), QStringLiteral("group -1"));
    SecurityGroup named;
    named.setId(4);
    named.setName(NotEmptyString(QStringLiteral("Совет")));
    LinkGroup *link = named.link();
    QCOMPARE(link, named.link()); // one per object
    QCOMPARE(link->name().value(), QStringLiteral("Совет"));
    // The link asks its object for the id instead of keeping a copy, so it follows the change from
    // 4 to 5.
    named.setId(5);
    QCOMPARE(link->id(), 5);
}

void TestOuObjects::pathAndContainsText()
{
    OrganizationalUnit root;
    auto *sales = new OrganizationalUnit;
    sales->setName(NotEmptyString(QStringLiteral("Sales")));
    sales->setOwner(&root, true);
    auto *north = new OrganizationalUnit;
    north->setName(NotEmptyString(QStringLiteral("North")));
    north->setOwner(sales, true);
    // The root has no name, which leaves the empty piece before the first slash.
    QCOMPARE(north->path(), QStringLiteral("/Sales/North"));
    QCOMPARE(root.path(), QString());
    // The search ignores case and goes down the tree: "nor" is found in the child North. It does
    // not go up, so North does not match "sal". Empty text matches.
    QVERIFY(sales->containsText(QStringLiteral("nor")));
    QVERIFY(!north->containsText(QStringLiteral("sal")));
    QVERIFY(north->containsText(QString()));
    QCOMPARE(north->row(), 0);
    // A unit without an owner has no list to be counted in and reports row 0.
    QCOMPARE(OrganizationalUnit().row(), 0);
}

// Owner chains from a hostile server may loop; every walk still ends.
void TestOuObjects::loopingOwnerChainsEnd()
{
    OrganizationalUnit a, b;
    a.setName(NotEmptyString(QStringLiteral("A")));
    b.setName(NotEmptyString(QStringLiteral("B")));
    a.setId(1);
    b.setId(2);
    // The links and lists are set directly, bypassing setOwner, to make each unit both owner and
    // child of the other.
    a.owner()->setObject(&b);
    b.owner()->setObject(&a);
    a.children.append(&b);
    b.children.append(&a);
    // The walk climbs from A to B, meets A again and stops, so each name appears once. There is no
    // leading slash, as the chain has no unnamed root.
    QCOMPARE(a.path(), QStringLiteral("B/A"));
    QVERIFY(!a.containsText(QStringLiteral("zzz")));
    QVERIFY(a.containsText(QStringLiteral("b")));
    QVERIFY(a.isAncestorOf(&b));
    // Both units are on the stack and list each other, so the loop is opened before they are
    // destroyed.
    a.children.clear();
    b.children.clear();
}

void TestOuObjects::clearTreeDeletesEachOnce()
{
    OrganizationalUnit root;
    // A QPointer turns null when its object dies, which is how the deletions are checked below.
    // The objects are on the heap because clearTree deletes them.
    QPointer<OrganizationalUnit> a = new OrganizationalUnit;
    QPointer<OrganizationalUnit> b = new OrganizationalUnit;
    QPointer<User> user = new User;
    QPointer<SecurityGroup> group = new SecurityGroup;
    a->setOwner(&root, true);
    b->setOwner(a.data(), true);
    // Bad data: the same user in two units, a child listed twice, a loop back up.
    a->users.append(user);
    b->users.append(user);
    b->children.append(a);
    b->groups.append(group);
    root.linkedGroups.append(group);
    // The user is reachable through both units, and a is reachable from the root and again through
    // b. Each must be remembered once met, or it would be deleted a second time.
    root.clearTree();
    QVERIFY(!a && !b && !user && !group);
    QVERIFY(root.children.isEmpty());
    // The entry remains but its group is gone, so only the size may be looked at; the pointer must
    // not be followed.
    QCOMPARE(root.linkedGroups.size(), 1); // left as it is
}

void TestOuObjects::childOutOfRange()
{
    OrganizationalUnit unit;
    // Has to be set before the call that logs. It also makes the message compulsory: the test
    // fails if it does not come.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("bad index .*-1"));
    QVERIFY(!unit.child(-1));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("bad index .*0"));
    // The unit is empty, so childCount() is 0, the first index past the end.
    QVERIFY(!unit.child(unit.childCount()));
    QCOMPARE(unit.indexOfChild(&unit), -1);
}

void TestOuObjects::cloneSharesOwner()
{
    SecurityGroup group;
    group.fromJson(object(R"({"id":4,"name":"G","editable":true,"linked_users_ids":[1]})"));
    group.setPriority(5);
    SecurityGroup *copy = group.clone();
    // The copy is a child of its source and is freed with it, so the test does not delete it.
    QCOMPARE(copy->parent(), &group);
    // Pointers are compared: both groups use the very same owner link, so a change made to that
    // link is seen by both.
    QCOMPARE(copy->owner(), group.owner());
    QCOMPARE(copy->linkedUsers, group.linkedUsers);
    // A group's priority is not copied: the source has 5, the copy the default 0.
    QCOMPARE(copy->priority(), 0);
    QVERIFY(copy->isEditable());

    User user;
    user.setEditable(false);
    user.setLogin(LatinValue(QStringLiteral("ann")));
    User *userCopy = user.clone();
    // A user's clone comes out editable even though its source is not, unlike the clone of a unit
    // or a group.
    QVERIFY(userCopy->isEditable());
    QCOMPARE(userCopy->login().value(), QStringLiteral("ann"));
}

// A unit's or group's clone carries every field read, the editable flag included, and its owner.
void TestOuObjects::cloneKeepsWhatWasRead()
{
    OrganizationalUnit unit;
    unit.fromJson(object(R"({"id":3,"name":"Продажи","editable":false,"guid":"g","priority":2,
        "parent_ou_id":1})"));
    OrganizationalUnit *unitCopy = unit.clone();
    QCOMPARE(unitCopy->toJson(), unit.toJson());
    // toJson leaves the flag out, so it needs its own check. It is false in the source because a
    // copy that simply took true would otherwise pass unnoticed.
    QVERIFY(!unitCopy->isEditable());
    QCOMPARE(unitCopy->owner(), unit.owner());

    SecurityGroup group;
    group.fromJson(object(R"({"id":4,"name":"G","editable":false,"guid":"x","owner_ou_id":3})"));
    SecurityGroup *groupCopy = group.clone();
    QCOMPARE(groupCopy->toJson(), group.toJson());
    QVERIFY(!groupCopy->isEditable());
    QCOMPARE(groupCopy->owner(), group.owner());
}

void TestOuObjects::cacheListLeavesSourceAlone()
{
    User u1, u2, u3, u4, u5;
    UserList source{&u1, &u2, &u3};
    QPointer<CacheUserList> cache = new CacheUserList(&source, nullptr);
    cache->removed << &u2;
    cache->added << &u4 << &u5;
    QVERIFY(cache->hasChanges());
    // Deleting the cache with changes still pending must not apply them: u2 stays in the source,
    // and u4 and u5 do not enter it.
    delete cache.data();
    QCOMPARE(source, (UserList{&u1, &u2, &u3}));
}

void TestOuObjects::inviteJson()
{
    logic::Invite invite;
    // Without a unit the ou_id key is absent altogether, not sent as -1.
    QCOMPARE(invite.toJson().toObject(),
             object(R"({"id":0,"description":"","code":"","email":"","state":""})"));
    OrganizationalUnit unit;
    unit.setId(12);
    invite.setUnit(&unit);
    QVERIFY(invite.isResolve());
    QCOMPARE(invite.toJson().toObject().value("ou_id").toInt(), 12);
    invite.setUnit(nullptr);
    QVERIFY(!invite.toJson().toObject().contains("ou_id"));

    invite.setId(9);
    invite.fromJson(object(R"({"ou_id":3,"code":"C","email":"X@Y.Z","ttl":0,
        "created_time":100})"));
    // The JSON has no id and the invitation keeps its 9, whereas a user read from an object
    // without one goes back to 0.
    QCOMPARE(invite.id(), 9);
    QCOMPARE(invite.unitId(), 3);
    QCOMPARE(invite.email().value(), QStringLiteral("x@y.z"));
    // QDateTime compares instants, so a local time equals a UTC one here. The time spec therefore
    // gets its own check below.
    QCOMPARE(invite.ttl(), QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    QCOMPARE(invite.ttl().timeSpec(), Qt::LocalTime);
    QCOMPARE(invite.created().toSecsSinceEpoch(), 100);
}

void TestOuObjects::inviteTimesFromOutside_data()
{
    QTest::addColumn<QByteArray>("seconds");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("a time") << QByteArray("1800000000") << qint64(1800000000);
    QTest::newRow("as text") << QByteArray(R"("1800000000")") << qint64(1800000000);
    QTest::newRow("past 64 bits") << QByteArray("1e19") << qint64(0);
    QTest::newRow("before 64 bits") << QByteArray("-1e19") << qint64(0);
    QTest::newRow("milliseconds overflow") << QByteArray("1e17") << qint64(0);
    // A boolean is neither a number nor text with digits, so it reads as the epoch.
    QTest::newRow("no number") << QByteArray("true") << qint64(0);
}

// Both times of an invitation from the server: one no clock holds reads as none (the epoch).
void TestOuObjects::inviteTimesFromOutside()
{
    QFETCH(QByteArray, seconds);
    QFETCH(qint64, expected);
    logic::Invite invite;
    // The value goes in as raw JSON under both keys, so one row tests the two times against the
    // same expected result.
    const QByteArray json = "{\"ttl\":" + seconds + ",\"created_time\":" + seconds + "}";
    invite.fromJson(object(json.constData()));
    QCOMPARE(invite.ttl().toSecsSinceEpoch(), expected);
    QCOMPARE(invite.created().toSecsSinceEpoch(), expected);
}

void TestOuObjects::inviteSetters()
{
    logic::Invite invite;
    QSignalSpy emails(&invite, &logic::Invite::emailChanged);
    invite.setEmail(EmailValue(QStringLiteral("a@b.c")));
    invite.setEmail(EmailValue(QStringLiteral("A@B.C")));
    QCOMPARE(emails.count(), 1);
    QSignalSpy created(&invite, &logic::Invite::createdChanged);
    const QDateTime instant = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    invite.setCreated(instant);
    // The same instant written with an offset of three hours (10800 seconds) is equal to the
    // stored one, so no second signal is sent.
    invite.setCreated(instant.toOffsetFromUtc(3 * 3600));
    QCOMPARE(created.count(), 1);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestOuObjects)
#include "tst_ouobjects.moc"
