/*
 * Checks the unit, group, user and invitation commands without a server. The gate is given a
 * function that records each outgoing frame as text, and replies are made up in the tests and
 * passed to onResponse() under the action id that execute() returned. Data tables pair a command
 * or a reply with the expected frame, callback text or refusal. init() empties the record and
 * makes a new gate for every row, so rows can be read and run on their own.
 */
#include "core/web/CommandBuilder.h"
#include "core/web/NetworkGate.h"
#include "ou/CacheLists.h"
#include "ou/Invite.h"
#include "ou/InviteCommands.h"
#include "ou/LinkGroup.h"
#include "ou/LinkUnit.h"
#include "ou/LinkUser.h"
#include "ou/OrganizationalUnit.h"
#include "ou/OuCommands.h"
#include "ou/SecurityGroup.h"
#include "ou/User.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace logic::ou;

namespace {

// hashlib.sha512(pw + hashlib.sha256(pw + b"tnb62ue9rhzxwv5yjg").digest()).hexdigest()
// for pw = b"Secret-pass1"
const char SecretCredential[] =
    "fc670f4bdc248891e5cad514ea3779b14aa33dc363e7bae20f908a253fd13e66e6568e4d933c90cc10d2b31be975"
    "366965bcbb1a2302f885bcca5c1a4529c010";

// The objects a command is made over.
struct Fixture {
    // Each object gets a different id, so a frame built from the wrong object or field shows a
    // wrong number. No owner is set here; rows that need one call setOwner() themselves.
    Fixture()
    {
        owner.setId(5);
        owner.setName(NotEmptyString(QStringLiteral("Отдел продаж")));
        unit.setId(3);
        unit.setName(NotEmptyString(QStringLiteral("Склад")));
        group.setId(8);
        group.setName(NotEmptyString(QStringLiteral("Все")));
        group.setGuid(StringValue(QStringLiteral("g-8")));
        user.setId(7);
        user.setLogin(LatinValue(QStringLiteral("ivanov")));
        user.setName(NotEmptyString(QStringLiteral("Иван Иванов")));
        user.setEmail(EmailValue(QStringLiteral("Ivan@Example.org")));
        other.setId(9);
        invite.setCode(QStringLiteral("ABC"));
        invite.setEmail(EmailValue(QStringLiteral("New@Example.org")));
        invite.setId(4);
    }
    // "owner" serves as the parent unit in most rows and as a second, unrelated unit in the
    // duplicate checks.
    OrganizationalUnit owner, unit;
    SecurityGroup group;
    // "other" has only an id; the duplicate rows give it the login of "user" to make two users
    // that differ in nothing else that matters.
    User user, other;
    logic::Invite invite;
};

using Make = std::function<std::unique_ptr<ICommandHandler>(Fixture &)>;

// Returns the base pointer, so that lambdas building different commands all fit the one Make
// signature.
template <typename C, typename... A> std::unique_ptr<ICommandHandler> make(A &&...args)
{
    return std::make_unique<C>(std::forward<A>(args)...);
}

// QJsonObject keeps its keys sorted, so the text is the same whatever order a command inserts them
// in. Expected frames must therefore list their keys alphabetically, with no spaces:
// name={"actionId":1,"id":3}.
QString text(const QString &command, const QJsonObject &json)
{
    return command + QLatin1Char('=') +
           QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

} // namespace

// Needed before Make can be a column type in the data tables; the macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Make)

class TestOuCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void frames_data();
    void frames();
    void createReplies_data();
    void createReplies();
    void getAllListReplies_data();
    void getAllListReplies();
    void createInviteReplies_data();
    void createInviteReplies();
    void duplicates_data();
    void duplicates();
    void serverFailuresPassThrough();

private:
    // Every frame the gate has sent in the current row, oldest first, in the form made by text().
    QStringList sent;
    // Commands started through CommandBuilder are handed no gate, yet their frames must land in
    // "sent", so this one has to exist before a test body runs.
    std::unique_ptr<NetworkGate> gate;
};

void TestOuCommands::init()
{
    // The test object outlives a single row, so frames of the previous row would otherwise be
    // counted again.
    sent.clear();
    gate = std::make_unique<NetworkGate>(
        [this](const QString &command, const QJsonObject &json) { sent << text(command, json); });
}

void TestOuCommands::cleanup()
{
    gate.reset();
}

// A row stores a function, not a finished command. frames() calls it on a fresh Fixture, so
// whatever a lambda changes on the objects is gone by the next row.
void TestOuCommands::frames_data()
{
    QTest::addColumn<Make>("build");
    QTest::addColumn<QString>("frame");
    using namespace command::ou;
    using namespace command::invite;

    // The object passed in leaves no trace in the frame; getAllListReplies() shows its role as the
    // parent of what is loaded.
    QTest::newRow("load") << Make([](Fixture &f) { return make<GetAllList>(&f.owner); })
                          << R"(admin.getAllList={"actionId":1})";
    QTest::newRow("unit without owner: 0")
        << Make([](Fixture &f) { return make<CreateUnit>(&f.unit); })
        << R"(admin.CreateOrgUnit={"actionId":1,"name":"Склад","parent_ou_id":0})";
    QTest::newRow("unit under 5") << Make([](Fixture &f) {
        f.unit.setOwner(&f.owner, false);
        return make<CreateUnit>(&f.unit);
    }) << R"(admin.CreateOrgUnit={"actionId":1,"name":"Склад","parent_ou_id":5})";
    // Changing a unit sends no parent; a new parent goes out only with the move command.
    QTest::newRow("change unit") << Make([](Fixture &f) { return make<ChangeUnit>(&f.unit); })
                                 << R"(admin.ChangeOrgUnit={"actionId":1,"id":3,"name":"Склад"})";
    QTest::newRow("delete unit") << Make([](Fixture &f) { return make<DeleteUnit>(&f.unit); })
                                 << R"(admin.DeleteOrgUnit={"actionId":1,"id":3})";
    // MoveUnit takes the new owner as an argument, and null becomes 0. MoveGroup and MoveUser
    // below take none and send the owner already set on the object, so their rows call setOwner()
    // first.
    QTest::newRow("move unit to the top")
        << Make([](Fixture &f) { return make<MoveUnit>(&f.unit, nullptr); })
        << R"(admin.MoveOrgUnit={"actionId":1,"id":3,"ou_id":0})";
    QTest::newRow("move unit under 5")
        << Make([](Fixture &f) { return make<MoveUnit>(&f.unit, &f.owner); })
        << R"(admin.MoveOrgUnit={"actionId":1,"id":3,"ou_id":5})";
    // The group's own owner id stays -1 beside "ou_id" 0: the server reads both this way.
    QTest::newRow("create group without owner") << Make([](Fixture &f) {
        return make<CreateGroup>(&f.group);
    }) << R"(admin.CreateSecGroup={"actionId":1,"guid":"g-8","id":8,"name":"Все","ou_id":0,"owner_ou_id":-1})";
    QTest::newRow("create group under 5") << Make([](Fixture &f) {
        f.group.setOwner(&f.owner, false);
        return make<CreateGroup>(&f.group);
    }) << R"(admin.CreateSecGroup={"actionId":1,"guid":"g-8","id":8,"name":"Все","ou_id":5,"owner_ou_id":5})";
    // Unlike creation, a change sends no "ou_id" for a group, only the group's own owner id, which
    // is -1 while it has no owner.
    QTest::newRow("change group") << Make([](Fixture &f) {
        return make<ChangeGroup>(&f.group);
    }) << R"(admin.ChangeSecGroup={"actionId":1,"guid":"g-8","id":8,"name":"Все","owner_ou_id":-1})";
    QTest::newRow("delete group") << Make([](Fixture &f) { return make<DeleteGroup>(&f.group); })
                                  << R"(admin.DeleteSecGroup={"actionId":1,"id":8})";
    QTest::newRow("move group") << Make([](Fixture &f) {
        f.group.setOwner(&f.owner, false);
        return make<MoveGroup>(&f.group);
    }) << R"(admin.MoveSecGroup={"actionId":1,"id":8,"ou_id":5})";
    // With no password set the key is left out altogether, not sent empty. A missing owner is sent
    // as 0 here, while ChangeUser below sends -1 for it.
    QTest::newRow("create user without password") << Make([](Fixture &f) {
        return make<CreateUser>(&f.user);
    }) << R"(admin.CreateUser={"actionId":1,"company":"","department":"","email":"ivan@example.org","id":7,"is_admin":false,"is_enabled":true,"login":"ivanov","max_space":0,"name":"Иван Иванов","ou_id":0,"position":"","used_space":0})";
    // The frame must carry the 128 hex digits of the salted hash in place of the password; arg()
    // puts them in at %1.
    QTest::newRow("create user with password")
        << Make([](Fixture &f) {
               f.user.setPassword(PasswordValue(QStringLiteral("Secret-pass1")));
               f.user.setOwner(&f.owner, false);
               return make<CreateUser>(&f.user);
           })
        << QStringLiteral(
               R"(admin.CreateUser={"actionId":1,"company":"","department":"","email":"ivan@example.org","id":7,"is_admin":false,"is_enabled":true,"login":"ivanov","max_space":0,"name":"Иван Иванов","ou_id":5,"password":"%1","position":"","used_space":0})")
               .arg(QLatin1String(SecretCredential));
    QTest::newRow("change user with password")
        << Make([](Fixture &f) {
               f.user.setPassword(PasswordValue(QStringLiteral("Secret-pass1")));
               return make<ChangeUser>(&f.user);
           })
        << QStringLiteral(
               R"(admin.ChangeUser={"actionId":1,"company":"","department":"","email":"ivan@example.org","id":7,"is_admin":false,"is_enabled":true,"login":"ivanov","max_space":0,"name":"Иван Иванов","ou_id":-1,"password":"%1","position":"","used_space":0})")
               .arg(QLatin1String(SecretCredential));
    // Without a password the change says nothing about it, so a rename does not look like a
    // request for an empty password.
    QTest::newRow("change user without password") << Make([](Fixture &f) {
        return make<ChangeUser>(&f.user);
    }) << R"(admin.ChangeUser={"actionId":1,"company":"","department":"","email":"ivan@example.org","id":7,"is_admin":false,"is_enabled":true,"login":"ivanov","max_space":0,"name":"Иван Иванов","ou_id":-1,"position":"","used_space":0})";
    QTest::newRow("delete user") << Make([](Fixture &f) { return make<DeleteUser>(&f.user); })
                                 << R"(admin.DeleteUser={"actionId":1,"id":7})";
    QTest::newRow("move user") << Make([](Fixture &f) {
        f.user.setOwner(&f.owner, false);
        return make<MoveUser>(&f.user);
    }) << R"(admin.MoveUser={"actionId":1,"id":7,"ou_id":5})";
    // The cache holds the pending difference, not the full list. With nothing added, "link_uids"
    // is still sent, as an empty array.
    QTest::newRow("admins: removals only") << Make([](Fixture &f) {
        auto *cache = new CacheUserList(&f.unit.admins, &f.unit);
        cache->removed << &f.user;
        return make<ChangeUserToUnitAsAdmin>(&f.unit, cache);
    }) << R"(admin.BulkChangeUserToOrgUnitAsAdminLink={"actionId":1,"link_uids":[],"ou_id":3,"unlink_uids":[7]})";
    QTest::newRow("group users") << Make([](Fixture &f) {
        auto *cache = new CacheLinkUserList(&f.group.linkedUsers, &f.group);
        // A link needs no more than an id: 42 belongs to no user of the fixture and is sent all
        // the same, after 7, in the order added.
        cache->added << f.user.link() << new LinkUser(42, &f.group);
        return make<ChangeUserToGroupLink>(&f.group, cache);
    }) << R"(admin.BulkChangeUserToSecGroupLink={"actionId":1,"link_uids":[7,42],"sg_id":8,"unlink_uids":[]})";
    // The same difference scheme for units, under its own keys: unit 5 is linked and unit 3
    // unlinked in one request, with "sg_id" naming the group.
    QTest::newRow("group units") << Make([](Fixture &f) {
        auto *cache = new CacheLinkUnitList(&f.group.linkedUnits, &f.group);
        cache->added << f.owner.link();
        cache->removed << f.unit.link();
        return make<ChangeUnitToGroupLink>(&f.group, cache);
    }) << R"(admin.BulkChangeOrgUnitToSecGroupLink={"actionId":1,"link_ouids":[5],"sg_id":8,"unlink_ouids":[3]})";
    // "to_id" is the group being changed and "set_ids" the groups added to its list. The command
    // does not filter the group itself, so 8 stands in both places.
    QTest::newRow("group visibility") << Make([](Fixture &f) {
        auto *cache = new CacheLinkGroupList(&f.group.discoverableGroups, &f.group);
        cache->added << f.group.link();
        return make<ChangeGroupDiscoverable>(&f.group, cache);
    }) << R"(admin.BulkChangeSecGroupDiscoverable={"actionId":1,"set_ids":[8],"to_id":8,"unset_ids":[]})";
    // An invitation with no unit leaves "ou_id" out, where CreateUnit would send a parent of 0.
    QTest::newRow("invite without unit")
        << Make([](Fixture &f) { return make<CreateInvite>(&f.invite); })
        << R"(create_invite={"actionId":1,"ttl":0})";
    // The date set three days ahead is not passed on: the frame still has a "ttl" of 0.
    QTest::newRow("invite for a unit") << Make([](Fixture &f) {
        f.invite.setUnit(&f.owner);
        f.invite.setTtl(QDateTime::currentDateTime().addDays(3));
        return make<CreateInvite>(&f.invite);
    }) << R"(create_invite={"actionId":1,"ou_id":5,"ttl":0})";
    // Sending identifies the invitation by its code and carries no id, whereas deleting and
    // fetching use the id alone.
    QTest::newRow("send invite") << Make([](Fixture &f) {
        return make<SendInvite>(&f.invite);
    }) << R"(send_invite={"actionId":1,"code":"ABC","email":"new@example.org"})";
    QTest::newRow("delete invite") << Make([](Fixture &f) { return make<DeleteInvite>(&f.invite); })
                                   << R"(delete_invite={"actionId":1,"id":4})";
    // An edit sends the whole record, so fields that were never filled in go out as empty strings.
    QTest::newRow("edit invite") << Make([](Fixture &f) {
        return make<EditInvite>(&f.invite);
    }) << R"(edit_invite={"actionId":1,"code":"ABC","description":"","email":"new@example.org","id":4,"state":""})";
    QTest::newRow("get invite") << Make([](Fixture &f) { return make<GetInvite>(&f.invite); })
                                << R"(get_invite={"actionId":1,"id":4})";
    // The invitation given to the constructor contributes nothing to this frame.
    QTest::newRow("invite list") << Make([](Fixture &f) { return make<GetInviteList>(&f.invite); })
                                 << R"(get_invite_list={"actionId":1})";
}

void TestOuCommands::frames()
{
    QFETCH(Make, build);
    QFETCH(QString, frame);
    Fixture fixture;
    auto command = build(fixture);
    // Has to be read before execute(), which takes the command over. Every command in the table is
    // expected to report -1.
    QCOMPARE(command->timeout(), -1);
    gate->execute(std::move(command));
    // One command must give exactly one frame; the checks after this look at the first only.
    QCOMPARE(sent.size(), 1);
    // Action ids run on across the whole process.
    QCOMPARE(sent.first().replace(QRegularExpression(R"("actionId":\d+)"), R"("actionId":1)"),
             frame);
    // The typed password never goes out.
    QVERIFY(!sent.first().contains(QLatin1String("Secret-pass1")));
}

// One payload is tried on three create commands, and "outcome" lists the three results in the
// order in which createReplies() runs them.
void TestOuCommands::createReplies_data()
{
    QTest::addColumn<QJsonValue>("payload");
    QTest::addColumn<QStringList>("outcome"); // unit, group, user

    QTest::newRow("id 12") << QJsonValue(QJsonObject{{"id", 12}})
                           << QStringList{"done 12", "done 12", "done 12"};
    // The failure text names the object so that a user can tell which creation failed: by name for
    // a unit or a group, by login for a user.
    const QStringList refused{"fail 4 error index for unit Склад",
                              "fail 4 error index for group Все",
                              "fail 4 error index for user ivanov"};
    // An id counts only if it is a number above zero. 0, -3, the string "12" and a missing key all
    // end in the same refusal; the string is not converted.
    QTest::newRow("id 0") << QJsonValue(QJsonObject{{"id", 0}}) << refused;
    QTest::newRow("negative") << QJsonValue(QJsonObject{{"id", -3}}) << refused;
    QTest::newRow("string") << QJsonValue(QJsonObject{{"id", "12"}}) << refused;
    QTest::newRow("missing") << QJsonValue(QJsonObject{{"ok", true}}) << refused;
    const QString notObject = QStringLiteral("fail 4 it is not QJsonObject");
    // The type of the payload is checked before the id is looked for, so the text names no object
    // and is the same for all three commands.
    QTest::newRow("array") << QJsonValue(QJsonArray{12})
                           << QStringList{notObject, notObject, notObject};
}

void TestOuCommands::createReplies()
{
    QFETCH(QJsonValue, payload);
    QFETCH(QStringList, outcome);
    Fixture f;
    // The fixture's ids are cleared to give objects that have not been created yet, and so that
    // the check after a refusal has a known value to compare with.
    f.unit.setId(0);
    f.group.setId(0);
    f.user.setId(0);
    QStringList log;
    // Takes generic parameters because the done callback of each command receives a pointer to its
    // own type.
    auto run = [&](auto command, const QString &name, auto *object) {
        // The callback reads the id back from the object, so "done 12" shows that the id was
        // stored before the callback ran.
        command->setOnDone(
            [&log](auto value) { log << QStringLiteral("done %1").arg(value->id()); });
        command->setOnFail([&log](int kind, const QString &t) {
            log << QStringLiteral("fail %1 %2").arg(kind).arg(t);
        });
        // The reply below must repeat this action id along with the command name, or it would not
        // be matched to the waiting command.
        const int id = gate->execute(std::move(command));
        gate->onResponse(
            {{"command", name}, {"actionId", id}, {"status", "ok"}, {"payload", payload}});
        // Reads the log straight after onResponse(), so the callback has to run within that call.
        // A refused reply must leave the object without an id.
        if (!log.last().startsWith("done"))
            QCOMPARE(object->id(), 0);
    };
    // This order has to match the order of the strings in "outcome".
    run(std::make_unique<command::ou::CreateUnit>(&f.unit), "admin.CreateOrgUnit", &f.unit);
    run(std::make_unique<command::ou::CreateGroup>(&f.group), "admin.CreateSecGroup", &f.group);
    run(std::make_unique<command::ou::CreateUser>(&f.user), "admin.CreateUser", &f.user);
    QCOMPARE(log, outcome);
}

// The outcome gives the counts of units, groups and users, then the ids of users, units and
// groups. The two orders differ, so follow the code in getAllListReplies() when adding a row.
void TestOuCommands::getAllListReplies_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("outcome");

    // Entries without a usable id are dropped one by one and do not spoil the reply. Of the users
    // {} and 5 go, leaving 1 and 2; of the groups [1] goes, leaving 4. With unit 3 that makes "1 1
    // 2" and [1,2,3,4].
    QTest::newRow("three lists") << QByteArray(R"({"users":[{"id":1},{},5,{"id":2}],
        "org_units":[{"id":3}],"sec_groups":[[1],{"id":4}]})")
                                 << "done 1 1 2 [1,2,3,4]";
    // A key that is present but holds the wrong type counts as an empty list, while a missing key,
    // as in the next row, fails the whole reply.
    QTest::newRow("users not a list")
        << QByteArray(R"({"users":{},"org_units":[],"sec_groups":[]})") << "done 0 0 0 []";
    // The failure has kind 4 and no text, hence the space at the end of the expected string. The
    // user that could be read is not delivered either.
    QTest::newRow("no sec_groups")
        << QByteArray(R"({"users":[{"id":1}],"org_units":[]})") << "fail 4 ";
    QTest::newRow("not an object") << QByteArray("[1,2]") << "fail 4 ";
    QTest::newRow("null") << QByteArray("null") << "fail 4 ";
}

void TestOuCommands::getAllListReplies()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, outcome);
    // Loaded objects become children of this one, so its child list shows whether a refused reply
    // left anything behind, and whatever was loaded is deleted with it.
    QObject parent;
    auto command = std::make_unique<command::ou::GetAllList>(&parent);
    QString log;
    // The tuple holds units, groups and users at positions 0, 1 and 2.
    command->setOnDone([&](command::ou::AllLists lists) {
        QStringList ids;
        // Users are listed first, from position 2, so an object that landed in the wrong list
        // changes the order of the ids and not just the counts.
        for (auto *u : std::get<2>(lists))
            ids << QString::number(u->id());
        for (auto *u : std::get<0>(lists))
            ids << QString::number(u->id());
        for (auto *g : std::get<1>(lists))
            ids << QString::number(g->id());
        log = QStringLiteral("done %1 %2 %3 [%4]")
                  .arg(std::get<0>(lists).size())
                  .arg(std::get<1>(lists).size())
                  .arg(std::get<2>(lists).size())
                  .arg(ids.join(','));
    });
    command->setOnFail(
        [&](int kind, const QString &t) { log = QStringLiteral("fail %1 %2").arg(kind).arg(t); });
    const int id = gate->execute(std::move(command));
    // A bare value such as null is not accepted as a document by every Qt version, so the payload
    // is wrapped in an array and taken out again: null is parsed as [null] and element 0 is used.
    const QJsonValue value = QJsonDocument::fromJson("[" + payload + "]").array().at(0);
    gate->onResponse(
        {{"command", "admin.getAllList"}, {"actionId", id}, {"status", "ok"}, {"payload", value}});
    QCOMPARE(log, outcome);
    // Nothing is left behind by a refused reply, nor by one that names no object.
    if (outcome.startsWith("fail") || outcome.startsWith("done 0 0 0"))
        QVERIFY(parent.children().isEmpty());
}

// A "ttl" of -1 is a mark for createInviteReplies(), meaning that the invitation must keep the
// lifetime it had. Other values are seconds since the epoch.
void TestOuCommands::createInviteReplies_data()
{
    QTest::addColumn<QJsonValue>("payload");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("code");
    QTest::addColumn<qint64>("ttl");

    QTest::newRow("issued") << QJsonValue(
                                   QJsonObject{{"id", 7}, {"code", "K-1"}, {"ttl", 1800000000}})
                            << "done"
                            << "K-1" << qint64(1800000000);
    // An id is enough for success. The absent code is then stored as an empty string, replacing
    // the old one.
    QTest::newRow("id only") << QJsonValue(QJsonObject{{"id", 7}}) << "done"
                             << "" << qint64(0);
    // A lifetime no clock holds reads as none.
    QTest::newRow("ttl past 64 bits")
        << QJsonValue(QJsonObject{{"id", 7}, {"code", "K-2"}, {"ttl", 1e19}}) << "done"
        << "K-2" << qint64(0);
    // -1e17 seconds fits in 64 bits, whose limit is about 9.2e18, but the -1e20 milliseconds it
    // stands for do not. The 1e19 of the row above is already too large as seconds. In both rows
    // the code is still taken over.
    QTest::newRow("ttl whose milliseconds overflow")
        << QJsonValue(QJsonObject{{"id", 7}, {"code", "K-3"}, {"ttl", -1e17}}) << "done"
        << "K-3" << qint64(0);
    // A refused reply must change nothing, so "old" and the earlier lifetime are expected even
    // though this payload has a code.
    QTest::newRow("id 0") << QJsonValue(QJsonObject{{"id", 0}, {"code", "K"}})
                          << "fail 4 error index for invate "
                          << "old" << qint64(-1);
    QTest::newRow("string id") << QJsonValue(QJsonObject{{"id", "7"}})
                               << "fail 4 error index for invate "
                               << "old" << qint64(-1);
    QTest::newRow("array") << QJsonValue(QJsonArray()) << "fail 4 it is not QJsonObject"
                           << "old" << qint64(-1);
}

void TestOuCommands::createInviteReplies()
{
    QFETCH(QJsonValue, payload);
    QFETCH(QString, outcome);
    QFETCH(QString, code);
    QFETCH(qint64, ttl);
    logic::Invite invite;
    // A starting value that no reply contains, to tell an untouched code from one overwritten with
    // an empty string.
    invite.setCode(QStringLiteral("old"));
    // Taken before the command exists, as the value to compare with when the row says nothing may
    // change.
    const QDateTime before = invite.ttl();
    auto command = std::make_unique<command::invite::CreateInvite>(&invite);
    QString log;
    command->setOnDone([&](logic::Invite *) { log = "done"; });
    command->setOnFail(
        [&](int kind, const QString &t) { log = QStringLiteral("fail %1 %2").arg(kind).arg(t); });
    const int id = gate->execute(std::move(command));
    gate->onResponse(
        {{"command", "create_invite"}, {"actionId", id}, {"status", "ok"}, {"payload", payload}});
    QCOMPARE(log, outcome);
    QCOMPARE(invite.code(), code);
    // A lifetime of 0 is expected as the epoch itself, not as an invalid date.
    QCOMPARE(invite.ttl(), ttl < 0 ? before : QDateTime::fromSecsSinceEpoch(ttl));
}

// "refused" is true where the second command must be taken for a repeat of the first, which is
// still waiting for its reply. Both functions of a row get the same Fixture, so they can build
// commands over the same object or over two different ones.
void TestOuCommands::duplicates_data()
{
    QTest::addColumn<Make>("first");
    QTest::addColumn<Make>("second");
    QTest::addColumn<bool>("refused");
    using namespace command::ou;
    using namespace command::invite;

    // Two units of one name are two requests: only the same object is the same change.
    QTest::newRow("change: same name, other unit")
        << Make([](Fixture &f) { return make<ChangeUnit>(&f.unit); }) << Make([](Fixture &f) {
               f.owner.setName(f.unit.name());
               return make<ChangeUnit>(&f.owner);
           })
        << false;
    QTest::newRow("change: same unit")
        << Make([](Fixture &f) { return make<ChangeUnit>(&f.unit); })
        << Make([](Fixture &f) { return make<ChangeUnit>(&f.unit); }) << true;
    // Deleting goes by the object, as changing does: users 7 and 9 share a login here and still
    // make two requests.
    QTest::newRow("delete: same login, other user")
        << Make([](Fixture &f) { return make<DeleteUser>(&f.user); }) << Make([](Fixture &f) {
               f.other.setLogin(f.user.login());
               return make<DeleteUser>(&f.other);
           })
        << false;
    // The group has no owner in either command, so this row rests on the group being the same
    // object.
    QTest::newRow("move group: same group")
        << Make([](Fixture &f) { return make<MoveGroup>(&f.group); })
        << Make([](Fixture &f) { return make<MoveGroup>(&f.group); }) << true;
    // Before creation there is no id: the name or login decides.
    QTest::newRow("create: same name")
        << Make([](Fixture &f) { return make<CreateUnit>(&f.unit); }) << Make([](Fixture &f) {
               f.owner.setName(f.unit.name());
               return make<CreateUnit>(&f.owner);
           })
        << true;
    // The counterpart of the row above: the two units keep the names the fixture gave them, so
    // both requests go out.
    QTest::newRow("create: other name")
        << Make([](Fixture &f) { return make<CreateUnit>(&f.unit); })
        << Make([](Fixture &f) { return make<CreateUnit>(&f.owner); }) << false;
    // For a user the login decides. The second user has another id and no name, and is still taken
    // for the same creation.
    QTest::newRow("create user: same login")
        << Make([](Fixture &f) { return make<CreateUser>(&f.user); }) << Make([](Fixture &f) {
               f.other.setLogin(f.user.login());
               return make<CreateUser>(&f.other);
           })
        << true;
    // Which group is meant plays no part: a link change for group 99 is held back while one for
    // group 8 is running.
    QTest::newRow("group users: any group") << Make([](Fixture &f) {
        return make<ChangeUserToGroupLink>(&f.group,
                                           new CacheLinkUserList(&f.group.linkedUsers, &f.group));
    }) << Make([](Fixture &f) {
        auto *g = new SecurityGroup(&f.group);
        g->setId(99);
        return make<ChangeUserToGroupLink>(g, new CacheLinkUserList(&g->linkedUsers, g));
    }) << true;
    // The parents differ, and that is ignored: one load at a time is enough, whoever asks for it.
    QTest::newRow("load") << Make([](Fixture &f) { return make<GetAllList>(&f.unit); })
                          << Make([](Fixture &f) { return make<GetAllList>(&f.owner); }) << true;
    // Each request for an invitation stands for a new one, so even the same object may be used
    // twice in a row. Sending behaves the same way, while deleting and listing are held back as
    // repeats.
    QTest::newRow("create invite twice")
        << Make([](Fixture &f) { return make<CreateInvite>(&f.invite); })
        << Make([](Fixture &f) { return make<CreateInvite>(&f.invite); }) << false;
    QTest::newRow("send invite twice")
        << Make([](Fixture &f) { return make<SendInvite>(&f.invite); })
        << Make([](Fixture &f) { return make<SendInvite>(&f.invite); }) << false;
    QTest::newRow("delete invite twice")
        << Make([](Fixture &f) { return make<DeleteInvite>(&f.invite); })
        << Make([](Fixture &f) { return make<DeleteInvite>(&f.invite); }) << true;
    QTest::newRow("invite list twice")
        << Make([](Fixture &f) { return make<GetInviteList>(&f.invite); })
        << Make([](Fixture &f) { return make<GetInviteList>(&f.invite); }) << true;
}

void TestOuCommands::duplicates()
{
    QFETCH(Make, first);
    QFETCH(Make, second);
    QFETCH(bool, refused);
    Fixture fixture;
    std::unique_ptr<ICommandHandler> one = first(fixture);
    // No reply is ever given to this command, so it is still running when the second one starts.
    CommandBuilder(one).execute();
    std::unique_ptr<ICommandHandler> two = second(fixture);
    // Kept as a named object because alreadyRunning() is asked after execute().
    CommandBuilder builder(two);
    builder.execute();
    QCOMPARE(builder.alreadyRunning(), refused);
    // A refused command must not reach the wire at all: one frame when refused, two otherwise.
    QCOMPARE(sent.size(), refused ? 1 : 2);
}

// "failed", "error" and another command's reply reach the fail callback as the gate words them.
void TestOuCommands::serverFailuresPassThrough()
{
    Fixture f;
    QStringList log;
    // Builds a new command for every reply, since each is handed over to the gate, and answers it
    // at once. The log therefore keeps the order of the calls below.
    auto send = [&](const QJsonObject &reply) {
        auto command = std::make_unique<command::ou::DeleteUnit>(&f.unit);
        command->setOnDone([&](OrganizationalUnit *) { log << "done"; });
        command->setOnFail(
            [&](int kind, const QString &t) { log << QStringLiteral("%1 %2").arg(kind).arg(t); });
        QJsonObject json = reply;
        // Running the command yields the action id, so each reply is addressed to the right
        // command even where its command name is made to differ.
        json.insert("actionId", gate->execute(std::move(command)));
        gate->onResponse(json);
    };
    // A "failed" reply without any text arrives as kind 1 with an empty message, logged as "1 ".
    send({{"command", "admin.DeleteOrgUnit"}, {"status", "failed"}});
    // For "error" the code and the text are joined into one message, here "403: Нет прав", under
    // kind 2.
    send({{"command", "admin.DeleteOrgUnit"},
          {"status", "error"},
          {"error_code", "403"},
          {"error", "Нет прав"}});
    // The action id fits but the command name belongs to another request. An "ok" status does not
    // help: the callback gets kind 0 and no text.
    send({{"command", "admin.DeleteUser"}, {"status", "ok"}});
    // Deleting a unit needs nothing from the payload, so a string in place of an object still
    // counts as success.
    send({{"command", "admin.DeleteOrgUnit"}, {"status", "ok"}, {"payload", "anything"}});
    QCOMPARE(log, (QStringList{"1 ", "2 403: Нет прав", "0 ", "done"}));
}

// Runs on a plain QCoreApplication, so no display or platform plugin is needed.
QTEST_GUILESS_MAIN(TestOuCommands)
#include "tst_oucommands.moc"
