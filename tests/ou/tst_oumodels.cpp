/*
 * Tests the Qt item models and sort/filter proxies that a Presenter puts over the units, groups
 * and users held in a Storage. Each test starts with a fresh Storage and Presenter loaded from the
 * fixture, finds objects by id, edits them through a model, and compares rows, roles and signals
 * with literal expectations. Some models show a whole list or tree, while others are first pointed
 * at one unit, group or user and keep pending additions and removals beside it. Loading again
 * replaces the objects, so pointers and targets set before a load must be looked up anew after it.
 */
#include "OrganisationFixture.h"

#include "admin/Presenter.h"
#include "ou/CacheLists.h"
#include "ou/LinkGroup.h"
#include "ou/LinkUnit.h"
#include "ou/LinkUser.h"

#include <QtTest>

#include <QAbstractItemModelTester>

#include <numeric>

using namespace logic::ou;
using namespace presenter::ou;

namespace {
// Reads one role from column 0 of the rows directly under parent, without going deeper. Values
// pass through toString(), so numbers come out as text and an invalid value as an empty string.
QStringList column(const QAbstractItemModel *model, int role, const QModelIndex &parent = {})
{
    QStringList out;
    for (int r = 0; r < model->rowCount(parent); ++r)
        out << model->index(r, 0, parent).data(role).toString();
    return out;
}

// Wraps objects the way the link models' list calls take them. The variants hold plain QObject
// pointers, so the receiver has to cast to the concrete type itself.
QVariantList variants(const QList<QObject *> &objects)
{
    QVariantList list;
    for (QObject *o : objects)
        list << QVariant::fromValue(o);
    return list;
}
} // namespace

// QtTest calls the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row, with init() and cleanup() around each run.
class TestOuModels : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void testersThroughEveryChange();
    void roleNames_data();
    void roleNames();
    void unitTreeShape();
    void unitRoles();
    void moveIsOneMove();
    void unitListKeptInStep();
    void unitsOutsideTheTree();
    void linkRolesAreCached();
    void pendingRules_data();
    void pendingRules();
    void linkItemRows();
    void removeUsersById();
    void listModelEdits();
    void filters_data();
    void filters();
    void unitFilterKeepsAncestors();
    void filterSignals();
    void proxiesSortFromTheStart();
    void reloadResetsPerObjectModels();
    void proxiesKeepNameOrder();
    void reloadSortsByName_data();
    void reloadSortsByName();

private:
    // Created by init() and deleted by cleanup(), so no test sees another's edits.
    Storage *storage = nullptr;
    // A child of storage, which deletes it.
    Presenter *presenter = nullptr;
};

// The presenter is made before the load, so the organisation arrives while the models already
// exist, as it does on a later reload.
void TestOuModels::init()
{
    storage = new Storage;
    presenter = new Presenter(storage, storage);
    loadOrganisation(storage);
}

// Deleting the storage takes the presenter with it, so a separate delete of the presenter after
// this would free it twice.
void TestOuModels::cleanup()
{
    delete storage;
}

// Every model and proxy stays consistent through loads, appends, moves, removes and reloads.
void TestOuModels::testersThroughEveryChange()
{
    // Source models come with the proxies built on them, because a proxy can break its own index
    // mapping even when its source reports changes correctly.
    QList<QAbstractItemModel *> models{presenter->unitModel(),
                                       presenter->groupModel(),
                                       presenter->userModel(),
                                       presenter->adminUserModel(),
                                       presenter->discoverableGroupModel(),
                                       presenter->groupInUnitModel(),
                                       presenter->groupInUserModel(),
                                       presenter->userInUnitModel(),
                                       presenter->linkItemModel(),
                                       presenter->unitWhenAdminModel(),
                                       presenter->userProxyModel(),
                                       presenter->groupProxyModel(),
                                       presenter->groupVisibleProxyModel(),
                                       presenter->unitProxyModel(),
                                       presenter->adminUserProxyModel(),
                                       presenter->discoverableGroupProxyModel(),
                                       presenter->groupInUnitProxyModel(),
                                       presenter->groupInUserProxyModel(),
                                       presenter->userInUnitProxyModel(),
                                       presenter->linkItemProxyModel(),
                                       presenter->unitWhenAdminProxyModel()};
    QList<QAbstractItemModelTester *> testers;
    // A tester checks its model on each signal and, in QtTest mode, turns a broken rule into a
    // test failure. Parented to the model, it stays active until cleanup().
    for (QAbstractItemModel *model : models)
        testers << new QAbstractItemModelTester(
            model, QAbstractItemModelTester::FailureReportingMode::QtTest, model);

    // Ids are resolved inside the lambda, so calling it again after a reload picks up the new
    // objects instead of the ones the load replaced.
    auto pointAt = [this] {
        presenter->adminUserModel()->setUnit(storage->findUnit(2));
        presenter->discoverableGroupModel()->setGroup(storage->findGroup(10));
        presenter->groupInUnitModel()->setUnit(storage->findUnit(1));
        presenter->groupInUserModel()->setUser(storage->findUser(20));
        presenter->userInUnitModel()->setUnit(storage->findUnit(2));
        presenter->linkItemModel()->setGroup(storage->findGroup(10));
        presenter->unitWhenAdminModel()->setUser(storage->findUser(20));
    };
    pointAt();
    // With filters set, the edits below also make the proxies deal with rows that are hidden or
    // that start or stop matching.
    presenter->userProxyModel()->setFilter(QStringLiteral("i"));
    presenter->unitProxyModel()->setFilter(QStringLiteral("е"));

    // One unit goes through an insertion under unit 2, a move to unit 3, an update and a removal.
    // In between, unit 4 is moved with a null owner.
    auto *unit = new OrganizationalUnit;
    unit->setName(NotEmptyString(QStringLiteral("Юг")));
    unit->setOwner(storage->findUnit(2), false);
    presenter->unitModel()->append(unit);
    presenter->unitModel()->move(unit, storage->findUnit(3));
    presenter->unitModel()->move(storage->findUnit(4), nullptr);
    presenter->unitModel()->update(unit);
    presenter->unitModel()->remove(unit);

    auto *group = new SecurityGroup(storage);
    group->setName(NotEmptyString(QStringLiteral("Новые")));
    presenter->groupModel()->append(group);
    presenter->groupModel()->remove(storage->findGroup(11));
    // The login contains "i", so this user passes the filter set above and the user proxy has to
    // insert a row too.
    auto *user = new User(storage);
    user->setLogin(LatinValue(QStringLiteral("ivanenko")));
    presenter->userModel()->append(user);
    presenter->userModel()->remove(storage->findUser(22));

    presenter->adminUserModel()->append(storage->findUser(22));
    presenter->adminUserModel()->remove(storage->findUser(20));
    presenter->linkItemModel()->appendUnits(variants({storage->findUnit(3)->link()}));
    presenter->linkItemModel()->removeUsers(variants({storage->findUser(20)->link()}));
    presenter->discoverableGroupModel()->appendGroups(variants({storage->findGroup(12)->link()}));

    // This load meets models that hold pending edits. The second one meets models freshly pointed
    // at their objects, so both states go through a reset.
    loadOrganisation(storage); // reload
    pointAt();
    loadOrganisation(storage);
    QCOMPARE(presenter->unitModel()->rowCount(), 2);
    // pointAt() was not called after the last load, so the model has no unit and therefore no
    // rows.
    QCOMPARE(presenter->adminUserModel()->rowCount(), 0);
}

// Position in the list fixes the role number: entry i belongs to Qt::UserRole + 1 + i. In the unit
// tree, "linkunit" is third and so has role 259. Other tests use these numbers directly, so
// reordering a model's roles breaks them as well.
void TestOuModels::roleNames_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("names"); // from 257 on

    QTest::newRow("unit tree") << "unitModel"
                               << QStringList{"name", "unit", "linkunit", "isEditable",
                                              "isRemovable"};
    QTest::newRow("groups") << "groupModel"
                            << QStringList{"name", "group", "linkgroup", "isEditable"};
    QTest::newRow("users") << "userModel"
                           << QStringList{"login", "name",     "email",      "isEnable", "isAdmin",
                                          "user",  "linkuser", "isEditable", "showLogin"};
    QTest::newRow("admins") << "adminUserModel" << QStringList{"login", "name", "user"};
    QTest::newRow("unit users") << "userInUnitModel" << QStringList{"login", "name", "user"};
    QTest::newRow("unit groups") << "groupInUnitModel" << QStringList{"name", "group"};
    QTest::newRow("user groups") << "groupInUserModel" << QStringList{"name", "group"};
    QTest::newRow("administered") << "unitWhenAdminModel" << QStringList{"name", "unit"};
    QTest::newRow("visibility") << "discoverableGroupModel"
                                << QStringList{"name", "group", "linkgroup"};
    QTest::newRow("links") << "linkItemModel" << QStringList{"name", "type", "user", "unit"};
    // The proxy must pass on its source's names unchanged, since views bind to the proxy by role
    // name.
    QTest::newRow("user proxy: the model's")
        << "userProxyModel" << QStringList{"login", "name",     "email",      "isEnable", "isAdmin",
                                           "user",  "linkuser", "isEditable", "showLogin"};
}

// The model is fetched by property name, so a row also fails when the presenter lacks that
// property or it holds something other than an item model.
void TestOuModels::roleNames()
{
    QFETCH(QString, model);
    QFETCH(QStringList, names);
    auto *m = presenter->property(model.toLatin1()).value<QAbstractItemModel *>();
    QVERIFY(m);
    const QHash<int, QByteArray> roles = m->roleNames();
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(QString::fromLatin1(roles.value(Qt::UserRole + 1 + i)), names.at(i));
    // The number after the last name must be free, which catches a role added without extending
    // the table. With five names the roles are 257 to 261, and 262 must be absent.
    QVERIFY(!roles.contains(Qt::UserRole + 1 + names.size()));
    // Qt's standard names must survive beside the custom ones, which an override that drops the
    // base class's hash would lose.
    QCOMPARE(roles.value(Qt::DisplayRole), QByteArray("display"));
}

// The fixture tree has Компания, with Продажи and Склад under it and Север under Продажи, and then
// Бухгалтерия. The storage's root unit is no row itself: its children are the top level.
void TestOuModels::unitTreeShape()
{
    UnitModel *model = presenter->unitModel();
    QCOMPARE(column(model, UnitModel::NameRole), (QStringList{"Компания", "Бухгалтерия"}));
    const QModelIndex company = model->index(0, 0);
    QVERIFY(!model->parent(company).isValid());
    QCOMPARE(column(model, UnitModel::NameRole, company), (QStringList{"Продажи", "Склад"}));
    const QModelIndex north = model->index(0, 0, model->index(0, 0, company));
    QCOMPARE(north.data(UnitModel::NameRole).toString(), QStringLiteral("Север"));
    QCOMPARE(model->parent(north), model->index(0, 0, company));
    // The tree has one column, so asking for column 1 gives an invalid index.
    QVERIFY(!model->index(0, 1).isValid());
    QCOMPARE(model->columnCount(north), 1);
    // The count covers nested units too: two at the top, two below Компания and one below Продажи
    // make five, where rowCount() gives 2.
    QCOMPARE(presenter->unitCount(), 5);
}

// A unit is removable when it is editable and has neither child units nor users. The ids below
// each break at least one of these conditions.
void TestOuModels::unitRoles()
{
    UnitModel *model = presenter->unitModel();
    auto removable = [&](int id) {
        return model->indexOf(storage->findUnit(id)).data(UnitModel::RemovableRole).toBool();
    };
    QVERIFY(!removable(1)); // child units
    QVERIFY(!removable(2)); // a child and a user
    QVERIFY(!removable(3)); // a user
    QVERIFY(!removable(5)); // not editable
    // The user list is emptied behind the model's back. The role must follow at once, so it has to
    // be worked out on each read and not stored at load.
    storage->findUnit(3)->users.clear();
    QVERIFY(removable(3));
    // An invalid index and a role past the last one both give an invalid QVariant, and an invalid
    // index has no flags.
    QVERIFY(!model->data(QModelIndex(), UnitModel::NameRole).isValid());
    QVERIFY(!model->index(0, 0).data(UnitModel::RemovableRole + 1).isValid());
    QCOMPARE(model->flags(QModelIndex()), Qt::NoItemFlags);
}

// A move is announced as one move; a move to the owner the unit has changes nothing.
void TestOuModels::moveIsOneMove()
{
    UnitModel *model = presenter->unitModel();
    // Insertions and removals are watched as well, because a move reported as a removal plus an
    // insertion would cost views the selection and expansion of the moved branch.
    QSignalSpy moved(model, &QAbstractItemModel::rowsMoved);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    OrganizationalUnit *north = storage->findUnit(4);
    model->move(north, storage->findUnit(3));
    QCOMPARE(moved.count(), 1);
    QCOMPARE(inserted.count() + removed.count(), 0);
    QCOMPARE(model->parent(model->indexOf(north)), model->indexOf(storage->findUnit(3)));
    // The path is built from the owners, so it shows that the unit itself was re-owned and not
    // just its row.
    QCOMPARE(north->path(), QStringLiteral("/Компания/Склад/Север"));
    QVERIFY(storage->findUnit(2)->children.isEmpty());

    model->move(north, storage->findUnit(3));
    QCOMPARE(moved.count(), 1);
    // Nothing moves under its own descendant.
    model->move(storage->findUnit(1), north);
    // Unit 4 is now under unit 3, which is under unit 1, so this move would close a loop and cut
    // the branch off from the root. The model refuses it without a signal and leaves the owner
    // alone.
    QCOMPARE(moved.count(), 1);
    QCOMPARE(storage->findUnit(1)->ownerUnit(), storage->rootUnit());
}

// Appending to and removing from the tree model must also change the storage, so lookups by id and
// the unit count are checked next to the rows.
void TestOuModels::unitListKeptInStep()
{
    UnitModel *model = presenter->unitModel();
    auto *unit = new OrganizationalUnit;
    unit->setId(30);
    model->append(unit);
    QCOMPARE(storage->findUnit(30), unit);
    QCOMPARE(presenter->unitCount(), 6);
    // The unit had no owner, so append() gave it the root unit, which makes it the third top-level
    // row.
    QCOMPARE(unit->ownerUnit(), storage->rootUnit());
    QCOMPARE(model->rowCount(), 3);
    // The unit is already in the tree, so appending it again must add no row.
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    model->append(unit);
    QCOMPARE(inserted.count(), 0);
    model->remove(unit);
    QVERIFY(!storage->findUnit(30));
    // The expected message has to be registered before the call that logs it. The test also fails
    // if the message never comes, so this proves that the second removal is noticed.
    QTest::ignoreMessage(QtCriticalMsg, "can't find unit ");
    model->remove(unit);
}

// A unit whose owner the server never sent is in no tree: moving into it, out of it or under it
// tells the views only what they can see.
void TestOuModels::unitsOutsideTheTree()
{
    // Owner 77 does not exist, so unit 2 hangs nowhere, while units 1 and 3 are top-level rows.
    loadOrganisation(storage, R"({"org_units":[{"id":1,"name":"A","parent_ou_id":0},
        {"id":2,"name":"Orphan","parent_ou_id":77},{"id":3,"name":"B","parent_ou_id":0}],
        "sec_groups":[],"users":[]})");
    UnitModel *model = presenter->unitModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    OrganizationalUnit *orphan = storage->findUnit(2);
    QVERIFY(!model->indexOf(orphan).isValid());
    model->move(storage->findUnit(1), orphan);
    // Moving A under the orphan takes it out of the visible tree: two top-level rows become one,
    // leaving B.
    QCOMPARE(model->rowCount(), 1);
    model->move(orphan, storage->findUnit(3));
    // The orphan enters the tree under B as one row and brings A along, as the path below shows.
    QCOMPARE(model->rowCount(model->indexOf(storage->findUnit(3))), 1);
    QCOMPARE(storage->findUnit(1)->path(), QStringLiteral("/B/Orphan/A"));
    // The new unit's owner is itself outside the tree, so append() must not show a row: the top
    // level still holds B alone.
    auto *child = new OrganizationalUnit;
    child->setOwner(new OrganizationalUnit(storage), false);
    model->append(child);
    QCOMPARE(model->rowCount(), 1);
    model->remove(child);
}

// Reading a link role twice gives one link, which lives as long as its object.
void TestOuModels::linkRolesAreCached()
{
    const QModelIndex first = presenter->groupModel()->index(0);
    // Qt::UserRole + 3 is "linkgroup" for groups, and Qt::UserRole + 7 below is "linkuser" for
    // users.
    QObject *a = first.data(Qt::UserRole + 3).value<QObject *>();
    QCOMPARE(first.data(Qt::UserRole + 3).value<QObject *>(), a);
    const QModelIndex user = presenter->userModel()->index(0);
    QCOMPARE(user.data(Qt::UserRole + 7).value<QObject *>(),
             user.data(Qt::UserRole + 7).value<QObject *>());
    const QModelIndex unit = presenter->unitModel()->index(0, 0);
    QCOMPARE(unit.data(UnitModel::LinkUnitRole).value<QObject *>(),
             unit.data(UnitModel::LinkUnitRole).value<QObject *>());
    // Counted after the first reads, when the link already exists. A role that made a new link on
    // each read would leave the group with up to 100 more children.
    const int before = storage->findGroup(10)->children().size();
    for (int i = 0; i < 100; ++i)
        first.data(Qt::UserRole + 3);
    QCOMPARE(storage->findGroup(10)->children().size(), before);
}

// The rows column is what the model shows. The added and removed columns are the sizes of its two
// pending lists, which hold the difference from the unit's own administrators.
void TestOuModels::pendingRules_data()
{
    QTest::addColumn<QStringList>("steps"); // "+login" appends, "-login" removes
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("removed");

    // Unit 2's administrators: ivanov.
    QTest::newRow("add one") << QStringList{"+smith"} << QStringList{"ivanov", "smith"} << 1 << 0;
    QTest::newRow("add an admin: nothing")
        << QStringList{"+ivanov"} << QStringList{"ivanov"} << 0 << 0;
    QTest::newRow("remove hides") << QStringList{"-ivanov"} << QStringList{} << 0 << 1;
    // The second step puts ivanov in the removed list, and the third takes him out again without
    // listing him as added. Only smith stays pending, and ivanov is back in first place because
    // the unit's own entries come before additions.
    QTest::newRow("remove then add restores its place")
        << QStringList{"+smith", "-ivanov", "+ivanov"} << QStringList{"ivanov", "smith"} << 1 << 0;
    // smith was never an administrator of the unit, so dropping the addition must not leave a
    // pending removal behind.
    QTest::newRow("removing an addition forgets it")
        << QStringList{"+smith", "-smith"} << QStringList{"ivanov"} << 0 << 0;
    // The second removal finds ivanov already pending, so the list holds him once and not twice.
    QTest::newRow("remove twice") << QStringList{"-ivanov", "-ivanov"} << QStringList{} << 0 << 1;
    QTest::newRow("remove a stranger") << QStringList{"-lee"} << QStringList{"ivanov"} << 0 << 0;
}

// Plays the steps on unit 2, then compares the visible logins with the size of both pending lists.
void TestOuModels::pendingRules()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, rows);
    AdminUserModel *model = presenter->adminUserModel();
    model->append(storage->findUser(22)); // before setUnit: ignored
    QCOMPARE(model->rowCount(), 0);
    model->setUnit(storage->findUnit(2));
    // Gives null for an unknown login, so the logins in the table must exist in the fixture.
    auto byLogin = [this](const QString &login) {
        for (User *u : storage->users())
            if (u->login().value() == login)
                return u;
        return static_cast<User *>(nullptr);
    };
    for (const QString &step : steps) {
        User *user = byLogin(step.mid(1));
        // Additions are passed as link objects and removals as the users themselves, so the model
        // has to accept either kind of object.
        if (step.startsWith('+'))
            model->append(variants({user->link()}));
        else
            model->remove(variants({user}));
    }
    QCOMPARE(column(model, Qt::UserRole + 1), rows);
    QFETCH(int, added);
    QFETCH(int, removed);
    QCOMPARE(model->list()->added.size(), added);
    QCOMPARE(model->list()->removed.size(), removed);
    QCOMPARE(storage->findUnit(2)->admins.size(), 1); // the source is never touched
}

void TestOuModels::linkItemRows()
{
    LinkItemModel *model = presenter->linkItemModel();
    QCOMPARE(model->count(), 0);
    SecurityGroup *group = storage->findGroup(10);
    // Group 10 comes from the fixture with Продажи and ivanov linked. These links are added before
    // setGroup(), so they count as the group's own entries and not as pending ones.
    group->appendLinkedUnit(storage->findUnit(3), false);
    group->appendLinkedUser(storage->findUser(22), false);
    group->appendLinkedUser(storage->findUser(23), false);
    model->setGroup(group);
    // Units come before users, each kind in the order it was linked, and the type role reads 1 for
    // a unit and 0 for a user.
    QCOMPARE(column(model, Qt::UserRole + 1),
             (QStringList{"Продажи", "Склад", "ivanov", "smith", "lee"}));
    QCOMPARE(column(model, Qt::UserRole + 2), (QStringList{"1", "1", "0", "0", "0"}));
    // A unit row has no value for the user role and a user row none for the unit role, so a view
    // can tell them apart by that as well.
    QVERIFY(!model->index(0).data(Qt::UserRole + 3).isValid());
    QVERIFY(!model->index(2).data(Qt::UserRole + 4).isValid());
    QVERIFY(model->index(2).data(Qt::UserRole + 3).value<LinkUser *>());
}

// A link the page holds is matched by id against the group's own entries.
void TestOuModels::removeUsersById()
{
    LinkItemModel *model = presenter->linkItemModel();
    SecurityGroup *group = storage->findGroup(10);
    model->setGroup(group);
    // A separate link object that merely carries id 20. Comparing pointers would find nothing to
    // remove.
    LinkUser stranger(20, nullptr);
    model->removeUsers(variants({&stranger}));
    // The pending list holds the group's own link and not the one passed in, so nothing in it
    // points at the caller's object. The group had one unit and one user, which leaves one row.
    QCOMPARE(model->users()->removed, LinkUserList{group->linkedUsers.first()});
    QCOMPARE(model->count(), 1);
    // The user's own link is yet another object with id 20. It must cancel the removal and not
    // count as an addition, so both pending lists end up empty.
    model->appendUsers(variants({storage->findUser(20)->link()}));
    QVERIFY(model->users()->removed.isEmpty());
    QVERIFY(model->users()->added.isEmpty());
}

void TestOuModels::listModelEdits()
{
    UserModel *users = presenter->userModel();
    QSignalSpy changed(users, &QAbstractItemModel::dataChanged);
    // The address is stored in lower case, so the value read back differs from the one written.
    QVERIFY(users->setData(users->index(0), QStringLiteral("NEW@Mail.RU"), Qt::UserRole + 3));
    QCOMPARE(storage->users().first()->email().value(), QStringLiteral("new@mail.ru"));
    // The signal names just the role that changed, so views need not read the rest of the row
    // again.
    QCOMPARE(changed.last().at(2).value<QVector<int>>(), QVector<int>{Qt::UserRole + 3});
    // Qt::UserRole + 6 is the "user" object itself, which cannot be written. Row 99 below gives an
    // invalid index, which setData() must also turn down.
    QVERIFY(!users->setData(users->index(0), true, Qt::UserRole + 6));
    QVERIFY(!users->setData(users->index(99), true, Qt::UserRole + 4));
    QCOMPARE(users->flags(QModelIndex()), Qt::NoItemFlags);
    QVERIFY(users->flags(users->index(0)) & Qt::ItemIsEditable);

    GroupModel *groups = presenter->groupModel();
    QSignalSpy inserted(groups, &QAbstractItemModel::rowsInserted);
    // The group is already listed, so appending it must not create a second row.
    groups->append(storage->groups().first());
    QCOMPARE(inserted.count(), 0);
    // This group is in no list. Updating or removing it must do nothing, and in particular must
    // not report a change for row -1.
    SecurityGroup stranger;
    QSignalSpy groupChanged(groups, &QAbstractItemModel::dataChanged);
    groups->update(&stranger);
    groups->remove(&stranger);
    QCOMPARE(groupChanged.count(), 0);
}

// The shown column holds role 257, which for users is the login even when the name is what
// matched: "IVAN" finds ivanov by login and petrov by the name Ivan Petrov.
void TestOuModels::filters_data()
{
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown"); // role 257, sorted

    QTest::newRow("user: name or login, any case") << "userProxyModel"
                                                   << "IVAN" << QStringList{"ivanov", "petrov"};
    QTest::newRow("user: empty shows all") << "userProxyModel"
                                           << "" << QStringList{"smith", "petrov", "lee", "ivanov"};
    // A pattern may match anywhere in the name and in any case: "a?c" fits "ABC" in the first
    // group and "AzC" inside "xAzCx".
    QTest::newRow("group: wildcard ?") << "groupProxyModel"
                                       << "a?c" << QStringList{"ABC group", "xAzCx"};
    QTest::newRow("group: star") << "groupProxyModel"
                                 << "a*p" << QStringList{"ABC group"};
    // Not a valid pattern: taken as the text it is.
    QTest::newRow("bracket as text") << "userProxyModel"
                                     << "[" << QStringList{"lee"};
    QTest::newRow("cyrillic, any case") << "groupProxyModel"
                                        << "СКЛАД" << QStringList{"Склад: все"};
}

// Checks which rows pass a filter and not their order, so both lists are sorted before the
// comparison.
void TestOuModels::filters()
{
    QFETCH(QString, proxy);
    QFETCH(QString, filter);
    QFETCH(QStringList, shown);
    auto *model = presenter->property(proxy.toLatin1()).value<QSortFilterProxyModel *>();
    // Set through the property system, the way QML does it, so the proxy's filter property is
    // tested along with the matching.
    model->setProperty("filter", filter);
    QStringList names = column(model, Qt::UserRole + 1);
    QCOMPARE(names.size(), shown.size());
    std::sort(names.begin(), names.end());
    std::sort(shown.begin(), shown.end());
    QCOMPARE(names, shown);
}

void TestOuModels::unitFilterKeepsAncestors()
{
    UnitProxyModel *proxy = presenter->unitProxyModel();
    proxy->setFilter(QStringLiteral("СЕВ"));
    // Only Север matches "СЕВ". Its ancestors stay so that it can be reached, while Склад and
    // Бухгалтерия, which have no match below them, go.
    QCOMPARE(column(proxy, Qt::UserRole + 1), QStringList{"Компания"});
    const QModelIndex company = proxy->index(0, 0);
    QCOMPARE(column(proxy, Qt::UserRole + 1, company), QStringList{"Продажи"});
    QCOMPARE(column(proxy, Qt::UserRole + 1, proxy->index(0, 0, company)), QStringList{"Север"});
    proxy->setFilter(QStringLiteral("["));
    // The bracket is taken as plain text and no unit name contains it, so the tree is empty.
    QCOMPARE(proxy->rowCount(), 0);
    proxy->setFilter(QString());
    // The presenter's unit proxy sorts by name, so Бухгалтерия comes first here although the
    // source tree starts with Компания.
    QCOMPARE(column(proxy, Qt::UserRole + 1), (QStringList{"Бухгалтерия", "Компания"}));
}

void TestOuModels::filterSignals()
{
    GroupProxyModel *proxy = presenter->groupProxyModel();
    QSignalSpy filters(proxy, &GroupProxyModel::filterChanged);
    QSignalSpy counts(proxy, &presenter::BaseProxyModel::countChanged);
    // Setting the same text again must emit nothing, so two calls give one signal of each kind.
    // The count signal carries the new number of rows: "a" fits two of the three groups.
    proxy->setFilter(QStringLiteral("a"));
    proxy->setFilter(QStringLiteral("a"));
    QCOMPARE(filters.count(), 1);
    QCOMPARE(counts.count(), 1);
    QCOMPARE(counts.first().first().toInt(), 2);
    QCOMPARE(presenter->groupVisibleProxyModel()->rowCount(), 3); // independent
    proxy->reset();
    QCOMPARE(counts.count(), 2);
    // A row outside the proxy maps to -1.
    QCOMPARE(proxy->sourceRow(99), -1);
    QCOMPARE(presenter->userProxyModel()->sortRole(), Qt::UserRole + 2);
    // The sort role is given by name, and a name the source does not have results in -1.
    presenter->userProxyModel()->setSortRole(QByteArray("nothing"));
    QCOMPARE(presenter->userProxyModel()->sortRole(), -1);
}

// Made outside the presenter, each list's proxy sorts by its name role from the start; the unit
// tree's keeps the tree's order.
void TestOuModels::proxiesSortFromTheStart()
{
    auto sorted = [](QStringList names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    // Renamed before the proxy is attached, so the wanted order differs from the load order and an
    // unsorted proxy could not pass.
    storage->findGroup(12)->setName(NotEmptyString(QStringLiteral("AAA")));
    GroupProxyModel groups;
    groups.setSourceModel(presenter->groupModel());
    QCOMPARE(column(&groups, Qt::UserRole + 1), (QStringList{"AAA", "ABC group", "xAzCx"}));

    UserProxyModel users;
    users.setSourceModel(presenter->userModel());
    QCOMPARE(column(&users, Qt::UserRole + 2),
             (QStringList{"Anna Smith", "Ivan Petrov", "Li [Lee]", "Пётр Сидоров"}));

    SecurityGroup *group = storage->findGroup(10);
    group->appendLinkedUser(storage->findUser(22), false);
    presenter->linkItemModel()->setGroup(group);
    const QStringList linked = column(presenter->linkItemModel(), Qt::UserRole + 1);
    // Guards the comparison below: if the source were already in order, a proxy that does not sort
    // would pass too.
    QVERIFY(linked != sorted(linked));
    LinkItemProxyModel links;
    links.setSourceModel(presenter->linkItemModel());
    QCOMPARE(column(&links, Qt::UserRole + 1), sorted(linked));

    UnitProxyModel units;
    units.setSourceModel(presenter->unitModel());
    // Sorting by name would put Бухгалтерия first, so this order shows that the source's own is
    // kept.
    QCOMPARE(column(&units, Qt::UserRole + 1), (QStringList{"Компания", "Бухгалтерия"}));
}

// A reload frees the objects the per-object models point into: they let go at its start.
void TestOuModels::reloadResetsPerObjectModels()
{
    presenter->userInUnitModel()->setUnit(storage->findUnit(2));
    presenter->adminUserModel()->setUnit(storage->findUnit(2));
    presenter->linkItemModel()->setGroup(storage->findGroup(10));
    QCOMPARE(presenter->userInUnitModel()->rowCount(), 1);
    QSignalSpy reset(presenter->userInUnitModel(), &QAbstractItemModel::modelReset);
    // The first round empties models that show something and the later ones reset models that are
    // already empty. Repeating it also lets leftovers from each load add up for the count at the
    // end.
    for (int i = 0; i < 20; ++i) {
        loadOrganisation(storage);
        // The test never returns to the event loop by itself, so objects waiting for deferred
        // deletion are freed here. Without this they would still exist during the reads below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(presenter->userInUnitModel()->rowCount(), 0);
        QCOMPARE(presenter->adminUserModel()->rowCount(), 0);
        // With no group set, the pending user list is a null pointer and not an empty list.
        QVERIFY(!presenter->linkItemModel()->users());
        // Reads after the free: under ASan a dangling list would show here.
        column(presenter->userInUnitModel(), Qt::UserRole + 1);
        column(presenter->userModel(), Qt::UserRole + 1);
    }
    // Each load resets the model exactly once, even when it has no rows to drop.
    QCOMPARE(reset.count(), 20);
    // The terms are the root unit, 5 units, 3 groups, 4 users and the presenter, 14 in total. An
    // object kept from an earlier load would raise the number.
    QCOMPARE(storage->children().size(), 1 + 5 + 3 + 4 + 1); // root, a load, the presenter
}

// The user and group lists stay sorted by name through each kind of change their models report:
// an edit, an append, a removal and a reload.
void TestOuModels::proxiesKeepNameOrder()
{
    UserProxyModel *users = presenter->userProxyModel();
    GroupProxyModel *groups = presenter->groupProxyModel();
    const int userName = Qt::UserRole + 2;
    const int groupName = Qt::UserRole + 1;
    // Names compare by code unit, which puts Latin letters before Cyrillic ones.
    const QStringList loaded{"Anna Smith", "Ivan Petrov", "Li [Lee]", "Пётр Сидоров"};
    QCOMPARE(column(users, userName), loaded);
    QCOMPARE(column(groups, groupName), (QStringList{"ABC group", "xAzCx", "Склад: все"}));

    UserModel *userModel = presenter->userModel();
    // Source rows follow the storage's list and not the proxy's order, so the row is looked up
    // there.
    const int anna = storage->users().indexOf(storage->findUser(22));
    QVERIFY(userModel->setData(userModel->index(anna), QStringLiteral("Zed Zulu"), userName));
    // The renamed user moves from first place to third, so the proxy must sort again on a data
    // change and not just on insertions.
    QCOMPARE(column(users, userName),
             (QStringList{"Ivan Petrov", "Li [Lee]", "Zed Zulu", "Пётр Сидоров"}));
    QVERIFY(presenter->groupModel()->setData(presenter->groupModel()->index(0),
                                             QStringLiteral("Ярлык"), groupName));
    QCOMPARE(column(groups, groupName), (QStringList{"xAzCx", "Склад: все", "Ярлык"}));

    auto *bob = new User(storage);
    bob->fromJson(QJsonObject{{"id", 30}, {"login", "bob"}, {"name", "Bob Brown"}, {"ou_id", 3}});
    bob->setOwner(storage->findUnit(3), false);
    userModel->append(bob);
    QCOMPARE(column(users, userName),
             (QStringList{"Bob Brown", "Ivan Petrov", "Li [Lee]", "Zed Zulu", "Пётр Сидоров"}));
    // User 21 is Ivan Petrov. The rows that remain must keep their order.
    userModel->remove(storage->findUser(21));
    QCOMPARE(column(users, userName),
             (QStringList{"Bob Brown", "Li [Lee]", "Zed Zulu", "Пётр Сидоров"}));

    loadOrganisation(storage);
    // The load replaces the renamed and the added user alike, so the original names and order
    // return.
    QCOMPARE(column(users, userName), loaded);
    // A filter shows the rest in the same order.
    users->setFilter(QStringLiteral("e"));
    // The Latin "e" occurs in Petrov and Lee. Anna Smith and Пётр Сидоров have it in neither name
    // nor login.
    QCOMPARE(column(users, userName), (QStringList{"Ivan Petrov", "Li [Lee]"}));
}

void TestOuModels::reloadSortsByName_data()
{
    // Names in load order; the user list proxy shows them as QString's own comparison orders
    // them (code units, a start before its longer names), equal names in load order, and keeps
    // doing so as the case rule and the direction change.
    QTest::addColumn<QStringList>("names");

    // Expected order is An, Ann, Anna, Anna, Annabel, with the two equal names told apart by their
    // logins.
    QTest::newRow("starts of each other") << QStringList{"Anna", "Ann", "Annabel", "An", "Anna"};
    QTest::newRow("case") << QStringList{"bob", "Bob", "BOB", "b", "Bo", "bOb"};
    // By code unit the order is Ava, Zoe, éa, Ёж, Ёжик, Ешь, Яна: é comes after the plain Latin
    // letters, and Ё before the other Russian capitals, unlike in the alphabet.
    QTest::newRow("scripts") << QStringList{"Яна", "Zoe", "Ёж", "Ешь", "éa", "Ava", "Ёжик"};
    QTest::newRow("one name") << QStringList{"Иван", "Иван", "Иван", "Иван"};
    // More rows than are sorted by plain insertion, with long shared starts and repeats.
    QStringList many;
    // 7 beginnings and 6 endings give at most 42 different names, so 150 rows are sure to contain
    // repeats. The steps in the loop mix the parts so that the load order is not already sorted.
    const QStringList first{"Анна", "Анна-Мария", "Ann", "Иван", "Иванна", "Zoë", "zoe"};
    const QStringList last{"", " Иванова", " Иванов", " Smith", " Smithson", " Ива"};
    for (int i = 0; i < 150; ++i)
        many << first.at((i * 5) % first.size()) + last.at((i * 7 + i / 11) % last.size());
    QTest::newRow("many") << many;
}

// Compares the proxy with a reference built by a stable sort, once after the load and once after
// each change of sort settings.
void TestOuModels::reloadSortsByName()
{
    QFETCH(QStringList, names);
    // The login is "u" plus the load position, so rows with equal names can still be told apart
    // and their order checked.
    QJsonArray users;
    for (int i = 0; i < names.size(); ++i)
        users << QJsonObject{{"id", 100 + i},
                             {"login", QStringLiteral("u%1").arg(i)},
                             {"name", names.at(i)},
                             {"ou_id", 1}};
    const QJsonObject organisation{
        {"org_units", QJsonArray{QJsonObject{{"id", 1}, {"name", "Компания"}, {"parent_ou_id", 0}}}},
        {"sec_groups", QJsonArray()},
        {"users", users}};
    // A reload, as the proxies see one.
    loadOrganisation(storage, QJsonDocument(organisation).toJson());

    // Each sort starts from the rows as shown, so equal names keep the order they had.
    QVector<int> shown(names.size());
    std::iota(shown.begin(), shown.end(), 0);
    // Sorts the shown list in place, so each call builds on the one before. The calls must
    // therefore come in the same order as the changes made to the proxy.
    auto resort = [&](Qt::CaseSensitivity cs, bool descending) {
        // In the "case" row the first sort gives positions 2 4 1 3 5 0. Ignoring case then gives 3
        // 4 2 1 5 0, where the four spellings of "bob" keep their earlier order.
        std::stable_sort(shown.begin(), shown.end(), [&](int l, int r) {
            const int order = names.at(l).compare(names.at(r), cs);
            // Descending flips the comparison and not the finished list, so equal names are not
            // reversed: the "case" row continues with 2 1 5 0 4 3.
            return descending ? order > 0 : order < 0;
        });
        QStringList out;
        for (int i : qAsConst(shown))
            out << QStringLiteral("u%1").arg(i);
        return out;
    };
    UserProxyModel *proxy = presenter->userProxyModel();
    const int login = Qt::UserRole + 1;
    QCOMPARE(column(proxy, login), resort(Qt::CaseSensitive, false));
    // One setting changes at a time, with a comparison after each, because the order of equal
    // names depends on the steps taken and not just on the final settings.
    proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    QCOMPARE(column(proxy, login), resort(Qt::CaseInsensitive, false));
    proxy->setSortOrder(Qt::DescendingOrder);
    QCOMPARE(column(proxy, login), resort(Qt::CaseInsensitive, true));
    proxy->setSortCaseSensitivity(Qt::CaseSensitive);
    QCOMPARE(column(proxy, login), resort(Qt::CaseSensitive, true));
}

// Supplies main() with an application object. The test class is declared in this source file, so
// the moc output has to be included after it for the meta-object code to be built.
QTEST_MAIN(TestOuModels)
#include "tst_oumodels.moc"
