/*
 * Turns changes to the organisation into "admin." requests and reads their replies. Each command
 * names its method, builds its arguments in onSerialize from the objects as they are at that
 * moment, and tells through isSameArgs whether another command counts as the same request. The
 * load command builds fresh objects from its reply, and the creation commands pass theirs to
 * adoptCreatedId. Owners are sent as ids, with 0 for none.
 */
#include "ou/OuCommands.h"

#include "ou/CacheLists.h"
#include "ou/LinkGroup.h"
#include "ou/LinkUnit.h"
#include "ou/LinkUser.h"
#include "ou/OrganizationalUnit.h"
#include "ou/SecurityGroup.h"
#include "ou/Storage.h"
#include "ou/User.h"

#include <QJsonArray>
#include <QJsonObject>

namespace command {
namespace ou {

namespace {

const QString idKey = QStringLiteral("id");
// Means the owner in creations of groups and users and in moves, but the unit being changed in
// ChangeUserToUnitAsAdmin.
const QString ouIdKey = QStringLiteral("ou_id");

// The same object is the same request; objects of other classes never are.
template <typename Class> bool sameTarget(const Class *self, const ICommandHandler *other)
{
    // The cast gives null for another class or a null pointer. Two commands without a target are
    // not the same either, since there is no id to compare.
    const auto *that = dynamic_cast<const Class *>(other);
    return that && self->target() && that->target() && self->target()->id() == that->target()->id();
}

template <typename List> QJsonArray idsOf(const List &list)
{
    QJsonArray ids;
    // A null entry is sent as -1, so the array is as long as the list.
    for (auto *entry : list)
        ids.append(entry ? entry->id() : -1);
    return ids;
}

QJsonObject withPassword(const User *user)
{
    // An empty password inserts nothing, so a change that leaves the password alone does not send
    // an empty one from here.
    QJsonObject json = user->toJson().toObject();
    // Only the credential goes out, never the typed text.
    if (!user->password().isEmpty())
        json.insert(QStringLiteral("password"), user->password().toJsonValue());
    return json;
}

template <typename List, typename Object>
void readList(const QJsonValue &value, List &list, QObject *parent)
{
    // A value of another type adds nothing and is not an error.
    if (!value.isArray())
        return;
    const QJsonArray elements = value.toArray();
    list.reserve(list.size() + elements.size());
    for (const QJsonValue &element : elements) {
        // An element that is not an object turns into an empty one and is skipped by the next
        // test.
        const QJsonObject json = element.toObject();
        if (json.isEmpty())
            continue;
        auto *object = new Object(parent);
        object->fromJson(json);
        // Deleting a rejected object also takes it out of its parent's children, which GetAllList
        // relies on when it looks for an empty holder. Units are never rejected, as their isValid
        // is always true.
        if (object->isValid())
            list.append(object);
        else
            delete object;
    }
}

} // namespace

GetAllList::GetAllList(QObject *parent)
    : CommandHandler(QStringLiteral("admin.getAllList"))
    , parent(parent)
{
}

bool GetAllList::isSameArgs(const ICommandHandler *other) const
{
    // The request has no arguments, so any two loads are the same.
    return dynamic_cast<const GetAllList *>(other) != nullptr;
}

QJsonValue GetAllList::onSerialize() const
{
    return QJsonObject();
}

GetAllList::ParseResult GetAllList::onDeserialize(const QJsonValue &payload) const
{
    const QJsonObject json = payload.toObject();
    // All three keys must be present, or the whole reply fails. A key whose value is not an array
    // passes this test and gives an empty list.
    if (!payload.isObject() || !json.contains(QLatin1String("users")) ||
        !json.contains(QLatin1String("org_units")) || !json.contains(QLatin1String("sec_groups")))
        return fail(QString());
    // Without a parent nothing would own the holder and the objects in it.
    if (!parent)
        return fail(QString());
    // The tuple order is units, groups, users, which differs from the order of reading below. The
    // indexes must match it.
    AllLists lists;
    // The objects of one load live under one holder, which the storage frees as a whole.
    auto *holder = new logic::ou::LoadedObjects(parent);
    readList<logic::ou::UserList, User>(json.value(QLatin1String("users")), std::get<2>(lists),
                                        holder);
    readList<logic::ou::UnitList, OrganizationalUnit>(json.value(QLatin1String("org_units")),
                                                      std::get<0>(lists), holder);
    readList<logic::ou::GroupList, SecurityGroup>(json.value(QLatin1String("sec_groups")),
                                                  std::get<1>(lists), holder);
    // The test covers all three lists at once: a reply in which every entry was rejected also ends
    // here.
    if (holder->children().isEmpty())
        delete holder; // an empty organisation leaves nothing behind
    return done(std::move(lists));
}

// Creations: the same name (login for users) is the same request: the object has no id yet.
CreateUnit::CreateUnit(OrganizationalUnit *unit)
    : ObjectCommand(QStringLiteral("admin.CreateOrgUnit"), unit)
{
}

bool CreateUnit::isSameArgs(const ICommandHandler *other) const
{
    // The owner is not compared, so two new units called Sales count as one request even under
    // different owners.
    const auto *that = dynamic_cast<const CreateUnit *>(other);
    return that && that->object && object && that->object->name() == object->name();
}

QJsonValue CreateUnit::onSerialize() const
{
    // The key here is parent_ou_id, as in the unit's own JSON, while groups and users send ou_id.
    const int owner = object->ownerUnit() ? object->ownerUnit()->id() : 0;
    return QJsonObject{{QStringLiteral("name"), object->name().value()},
                       {QStringLiteral("parent_ou_id"), owner}};
}

CreateUnit::ParseResult CreateUnit::onDeserialize(const QJsonValue &payload) const
{
    // The object is tested because it may be gone by the time of the reply; the label, such as
    // "unit Sales", is then empty.
    return adoptCreatedId(payload, object ? QStringLiteral("unit ") + object->name().value()
                                          : QString());
}

CreateGroup::CreateGroup(SecurityGroup *group)
    : ObjectCommand(QStringLiteral("admin.CreateSecGroup"), group)
{
}

bool CreateGroup::isSameArgs(const ICommandHandler *other) const
{
    const auto *that = dynamic_cast<const CreateGroup *>(other);
    return that && that->object && object && that->object->name() == object->name();
}

QJsonValue CreateGroup::onSerialize() const
{
    // Starts from the group's own JSON; insert replaces an ou_id that is already in it.
    QJsonObject json = object->toJson().toObject();
    json.insert(ouIdKey, object->ownerUnit() ? object->ownerUnit()->id() : 0);
    return json;
}

CreateGroup::ParseResult CreateGroup::onDeserialize(const QJsonValue &payload) const
{
    return adoptCreatedId(payload, object ? QStringLiteral("group ") + object->name().value()
                                          : QString());
}

CreateUser::CreateUser(User *user)
    : ObjectCommand(QStringLiteral("admin.CreateUser"), user)
{
}

bool CreateUser::isSameArgs(const ICommandHandler *other) const
{
    const auto *that = dynamic_cast<const CreateUser *>(other);
    // Logins are compared and not names, so two people with the same name can be created side by
    // side.
    return that && that->object && object && that->object->login() == object->login();
}

QJsonValue CreateUser::onSerialize() const
{
    // A creation and a later ChangeUser build the user's fields the same way; only the creation
    // adds the owner here.
    QJsonObject json = withPassword(object);
    json.insert(ouIdKey, object->ownerUnit() ? object->ownerUnit()->id() : 0);
    return json;
}

CreateUser::ParseResult CreateUser::onDeserialize(const QJsonValue &payload) const
{
    return adoptCreatedId(payload, object ? QStringLiteral("user ") + object->login().value()
                                          : QString());
}

// Changes, deletions and moves: the same object (by id) is the same request.
#define KORVAIN_SAME_TARGET(Class)                                                                 \
    bool Class::isSameArgs(const ICommandHandler *other) const                                     \
    {                                                                                              \
        return sameTarget(this, other);                                                            \
    }

ChangeUnit::ChangeUnit(OrganizationalUnit *unit)
    : ObjectCommand(QStringLiteral("admin.ChangeOrgUnit"), unit)
{
}
KORVAIN_SAME_TARGET(ChangeUnit)
QJsonValue ChangeUnit::onSerialize() const
{
    // Only the name can be changed this way. The guid and the priority are not sent, and a new
    // owner goes through MoveUnit.
    return QJsonObject{{idKey, object->id()}, {QStringLiteral("name"), object->name().value()}};
}

DeleteUnit::DeleteUnit(OrganizationalUnit *unit)
    : ObjectCommand(QStringLiteral("admin.DeleteOrgUnit"), unit)
{
}
KORVAIN_SAME_TARGET(DeleteUnit)
QJsonValue DeleteUnit::onSerialize() const
{
    return QJsonObject{{idKey, object->id()}};
}

ChangeGroup::ChangeGroup(SecurityGroup *group)
    : ObjectCommand(QStringLiteral("admin.ChangeSecGroup"), group)
{
}
KORVAIN_SAME_TARGET(ChangeGroup)
QJsonValue ChangeGroup::onSerialize() const
{
    // Sends the group's JSON as it stands; MoveGroup is the request that reports a new owner.
    return object->toJson();
}

DeleteGroup::DeleteGroup(SecurityGroup *group)
    : ObjectCommand(QStringLiteral("admin.DeleteSecGroup"), group)
{
}
KORVAIN_SAME_TARGET(DeleteGroup)
QJsonValue DeleteGroup::onSerialize() const
{
    return QJsonObject{{idKey, object->id()}};
}

MoveGroup::MoveGroup(SecurityGroup *group)
    : ObjectCommand(QStringLiteral("admin.MoveSecGroup"), group)
{
}
KORVAIN_SAME_TARGET(MoveGroup)
QJsonValue MoveGroup::onSerialize() const
{
    // The target is the group's current owner, so the new owner must be set before the request is
    // serialised.
    return QJsonObject{{idKey, object->id()},
                       {ouIdKey, object->ownerUnit() ? object->ownerUnit()->id() : 0}};
}

ChangeUser::ChangeUser(User *user)
    : ObjectCommand(QStringLiteral("admin.ChangeUser"), user)
{
}
KORVAIN_SAME_TARGET(ChangeUser)
QJsonValue ChangeUser::onSerialize() const
{
    return withPassword(object);
}

DeleteUser::DeleteUser(User *user)
    : ObjectCommand(QStringLiteral("admin.DeleteUser"), user)
{
}
KORVAIN_SAME_TARGET(DeleteUser)
QJsonValue DeleteUser::onSerialize() const
{
    return QJsonObject{{idKey, object->id()}};
}

MoveUser::MoveUser(User *user)
    : ObjectCommand(QStringLiteral("admin.MoveUser"), user)
{
}
KORVAIN_SAME_TARGET(MoveUser)
QJsonValue MoveUser::onSerialize() const
{
    // As with groups, the user must already have the new owner at this point.
    return QJsonObject{{idKey, object->id()},
                       {ouIdKey, object->ownerUnit() ? object->ownerUnit()->id() : 0}};
}

// Takes the new owner as an argument, so the unit can stay in its old place in the tree until the
// reply arrives.
MoveUnit::MoveUnit(OrganizationalUnit *unit, OrganizationalUnit *owner)
    : CommandHandler(QStringLiteral("admin.MoveOrgUnit"))
    , unit(unit)
    , owner(owner)
{
}

bool MoveUnit::isSameArgs(const ICommandHandler *other) const
{
    const auto *that = dynamic_cast<const MoveUnit *>(other);
    // Only the unit counts: moving unit 4 under 7 and moving it under 9 are the same request.
    return that && that->unit && unit && that->unit->id() == unit->id();
}

QJsonValue MoveUnit::onSerialize() const
{
    // A null owner sends 0, which stands for no owner.
    return QJsonObject{{idKey, unit->id()}, {ouIdKey, owner ? owner->id() : 0}};
}

MoveUnit::ParseResult MoveUnit::onDeserialize(const QJsonValue &) const
{
    // The reply's content is not read. The pair given at construction is handed on, so the
    // receiver knows which unit goes where.
    return done(UnitMove(unit.data(), owner.data()));
}

ChangeUserToUnitAsAdmin::ChangeUserToUnitAsAdmin(OrganizationalUnit *unit,
                                                 logic::ou::CacheUserList *changes)
    : LinkCommand(QStringLiteral("admin.BulkChangeUserToOrgUnitAsAdminLink"), unit, changes)
{
}
KORVAIN_SAME_TARGET(ChangeUserToUnitAsAdmin)
QJsonValue ChangeUserToUnitAsAdmin::onSerialize() const
{
    // With 3 and 5 in the source list, links::addPending of 8 and links::removePending of 5 give
    // link_uids [8] and unlink_uids [5]. Adding 5 again empties unlink_uids.
    return QJsonObject{{ouIdKey, object->id()},
                       {QStringLiteral("link_uids"), idsOf(changes->added)},
                       {QStringLiteral("unlink_uids"), idsOf(changes->removed)}};
}

ChangeUserToGroupLink::ChangeUserToGroupLink(SecurityGroup *group,
                                             logic::ou::CacheLinkUserList *changes)
    : LinkCommand(QStringLiteral("admin.BulkChangeUserToSecGroupLink"), group, changes)
{
}
bool ChangeUserToGroupLink::isSameArgs(const ICommandHandler *other) const
{
    // Only one at a time, whatever group it is for.
    return dynamic_cast<const ChangeUserToGroupLink *>(other) != nullptr;
}
QJsonValue ChangeUserToGroupLink::onSerialize() const
{
    // The lists hold links, so the ids sent are those of the users when resolved, else the stored
    // ones.
    return QJsonObject{{QStringLiteral("sg_id"), object->id()},
                       {QStringLiteral("link_uids"), idsOf(changes->added)},
                       {QStringLiteral("unlink_uids"), idsOf(changes->removed)}};
}

ChangeUnitToGroupLink::ChangeUnitToGroupLink(SecurityGroup *group,
                                             logic::ou::CacheLinkUnitList *changes)
    : LinkCommand(QStringLiteral("admin.BulkChangeOrgUnitToSecGroupLink"), group, changes)
{
}
KORVAIN_SAME_TARGET(ChangeUnitToGroupLink)
QJsonValue ChangeUnitToGroupLink::onSerialize() const
{
    // The ids are those of units, hence other key names than in the two user requests.
    return QJsonObject{{QStringLiteral("sg_id"), object->id()},
                       {QStringLiteral("link_ouids"), idsOf(changes->added)},
                       {QStringLiteral("unlink_ouids"), idsOf(changes->removed)}};
}

ChangeGroupDiscoverable::ChangeGroupDiscoverable(SecurityGroup *group,
                                                 logic::ou::CacheLinkGroupList *changes)
    : LinkCommand(QStringLiteral("admin.BulkChangeSecGroupDiscoverable"), group, changes)
{
}
KORVAIN_SAME_TARGET(ChangeGroupDiscoverable)
QJsonValue ChangeGroupDiscoverable::onSerialize() const
{
    // The group being changed goes under to_id, and the pending lists go under set_ids and
    // unset_ids instead of the link keys.
    return QJsonObject{{QStringLiteral("to_id"), object->id()},
                       {QStringLiteral("set_ids"), idsOf(changes->added)},
                       {QStringLiteral("unset_ids"), idsOf(changes->removed)}};
}

#undef KORVAIN_SAME_TARGET

} // namespace ou
} // namespace command
