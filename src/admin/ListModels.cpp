/*
 * Gives the views flat lists over the organisation's objects. OuListModel checks index and role in
 * data() and then asks the subclass for value(), so the subclasses can rely on a row in range and
 * a role of their own. Stored lists edit the storage's list directly, held lists borrow a list
 * inside one object, and pending lists lay a cache of added and removed entries over such a list.
 * LinkItemModel joins two of these caches into one run of rows. Setting another object replaces
 * the caches and so drops pending changes.
 */
#include "admin/ListModels.h"

#include "app/EmailValue.h"
#include "app/LatinValue.h"
#include "ou/CacheLists.h"
#include "ou/LinkGroup.h"
#include "ou/LinkListOps.h"
#include "ou/LinkUnit.h"
#include "ou/LinkUser.h"
#include "ou/OrganizationalUnit.h"
#include "ou/SecurityGroup.h"
#include "ou/Storage.h"
#include "ou/User.h"

namespace presenter {
namespace ou {

using logic::ou::links::addPending;
using logic::ou::links::removePending;

namespace {

// First of the models' own roles. The value() functions work with the distance from it, so the
// numbers in ownRoles() and the switch cases must change together.
constexpr int R1 = Qt::UserRole + 1;

// The sum is right as long as removed holds just entries of the source and added holds none of
// them: 5 in the source, 2 added and 1 removed give 6 rows. No cache means no rows.
template <typename Cache> int pendingCount(const Cache *cache)
{
    return cache ? cache->source->size() + cache->added.size() - cache->removed.size() : 0;
}

// Rows run through the source entries that are not removed, in source order, and then through the
// added ones. With source A, B, C, removed B and added D, two are kept: row 1 passes A, skips B
// and gives C, and row 2 gives added entry 0, D. The source is scanned anew for each call.
template <typename Cache>
auto pendingAt(const Cache *cache, int row) ->
    typename std::remove_reference<decltype(cache->added)>::type::value_type
{
    if (!cache || row < 0)
        return nullptr;
    const int kept = cache->source->size() - cache->removed.size();
    if (row < kept) {
        int seen = 0;
        for (auto *entry : qAsConst(*cache->source)) {
            if (cache->removed.contains(entry))
                continue;
            if (seen++ == row)
                return entry;
        }
        return nullptr;
    }
    // value() gives a null pointer for a position past the end, where at() would not be allowed.
    return cache->added.value(row - kept);
}

// Gives null when the variant holds no QObject or one of another class.
template <typename T> T *objectOf(const QVariant &value)
{
    return qobject_cast<T *>(value.value<QObject *>());
}

// How the per-object lists show each kind of entry: the role names and what each role gives.
template <typename Entry> struct Rows;

template <> struct Rows<SecurityGroup> {
    static QHash<int, QByteArray> roles() { return {{R1, "name"}, {R1 + 1, "group"}}; }
    static QVariant value(SecurityGroup *group, int role)
    {
        if (!group)
            return {};
        // Anything but the name role means the object itself. That is enough because data() has
        // already turned away roles missing from roles().
        return role == R1 ? QVariant(group->name().value()) : QVariant::fromValue(group);
    }
};

template <> struct Rows<User> {
    static QHash<int, QByteArray> roles()
    {
        return {{R1, "login"}, {R1 + 1, "name"}, {R1 + 2, "user"}};
    }
    static QVariant value(User *user, int role)
    {
        if (!user)
            return {};
        if (role == R1)
            return user->login().value();
        if (role == R1 + 1)
            return user->name().value();
        return QVariant::fromValue(user);
    }
};

// The unit behind the link.
template <> struct Rows<LinkUnit> {
    static QHash<int, QByteArray> roles() { return {{R1, "name"}, {R1 + 1, "unit"}}; }
    static QVariant value(LinkUnit *link, int role)
    {
        // A link without its object still counts as a row, but gives empty values.
        OrganizationalUnit *unit = link ? link->object() : nullptr;
        if (!unit)
            return {};
        return role == R1 ? QVariant(unit->name().value()) : QVariant::fromValue(unit);
    }
};

// The link itself, under both object roles.
template <> struct Rows<LinkGroup> {
    static QHash<int, QByteArray> roles()
    {
        return {{R1, "name"}, {R1 + 1, "group"}, {R1 + 2, "linkgroup"}};
    }
    static QVariant value(LinkGroup *link, int role)
    {
        if (!link)
            return {};
        return role == R1 ? QVariant(link->name().value()) : QVariant::fromValue(link);
    }
};

// Takes the entry type from the cache's added list, so a cache selects its Rows specialisation by
// itself.
template <typename Cache> using RowsOf = Rows<ElementOf<decltype(Cache::added)>>;

template <typename Cache, typename Entry> void change(Cache *cache, Entry *entry, bool add)
{
    if (add)
        addPending(cache, entry);
    else
        removePending(cache, entry);
}

User *linkedUser(const QVariant &element)
{
    LinkUser *link = objectOf<LinkUser>(element);
    return link ? link->object() : nullptr;
}

} // namespace

OuListModel::OuListModel(logic::ou::Storage *storage, QObject *parent)
    : QAbstractListModel(parent)
    , storage(storage)
{
}

int OuListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QModelIndex OuListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column != 0 || parent.isValid() || row >= count())
        return {};
    return createIndex(row, column);
}

// The model check matters because a row number from another model, such as a proxy, would point to
// a different entry here. The row is checked against count() before value() uses it unchecked.
QVariant OuListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.column() != 0 ||
        index.row() >= count())
        return {};
    // Filled at the first call and then kept, so ownRoles() must give the same roles for the
    // model's whole life.
    if (roles.isEmpty())
        roles = ownRoles();
    if (!roles.contains(role))
        return {};
    return value(index.row(), role);
}

// Keeps the standard role names and adds the model's own. data() still answers just for the own
// ones, so the display role gives an empty value.
QHash<int, QByteArray> OuListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    const QHash<int, QByteArray> own = ownRoles();
    for (auto it = own.cbegin(); it != own.cend(); ++it)
        names.insert(it.key(), it.value());
    return names;
}

// The cache is changed between the two reset calls, so views drop their rows before the counts
// shift and read them again afterwards.
template <typename Cache, typename Entry>
void OuListModel::stage(Cache *cache, Entry *entry, bool add)
{
    if (!cache)
        return;
    beginResetModel();
    change(cache, entry, add);
    endResetModel();
}

// One reset surrounds the whole list, so the views reload once however many elements it has.
template <typename Cache, typename Pick>
void OuListModel::stageAll(Cache *cache, const QVariantList &list, bool add, Pick pick)
{
    if (!cache)
        return;
    beginResetModel();
    for (const QVariant &element : list)
        change(cache, pick(element), add);
    endResetModel();
}

// ---- the storage's own lists

template <typename L> int StoredListModel<L>::count() const
{
    return list->size();
}

template <typename L> Qt::ItemFlags StoredListModel<L>::flags(const QModelIndex &index) const
{
    // The root takes no flags: views and the item-model checks rely on that.
    return index.isValid() ? QAbstractListModel::flags(index) | Qt::ItemIsEditable
                           : Qt::NoItemFlags;
}

// Null and entries already present are ignored, which keeps each object to one row. The new row
// number is the old size: with 3 entries, row 3 is announced before the list grows.
template <typename L> void StoredListModel<L>::append(ElementOf<L> *entry)
{
    if (!entry || list->contains(entry))
        return;
    beginInsertRows({}, list->size(), list->size());
    list->append(entry);
    endInsertRows();
}

// The empty role list tells views that any role may have changed. An entry not in the list has row
// -1 and is passed over.
template <typename L> void StoredListModel<L>::update(ElementOf<L> *entry)
{
    const int row = list->indexOf(entry);
    if (row >= 0)
        emit dataChanged(index(row), index(row), {});
}

// Takes the pointer out of the list and does not delete the object. The row must be announced
// before the list shrinks.
template <typename L> void StoredListModel<L>::remove(ElementOf<L> *entry)
{
    const int row = list->indexOf(entry);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    list->removeAt(row);
    endRemoveRows();
}

// The member bodies are in this file, so a list type used elsewhere needs an instantiation here,
// matched by the extern declaration in the header.
template class StoredListModel<logic::ou::GroupList>;
template class StoredListModel<logic::ou::UserList>;

GroupModel::GroupModel(logic::ou::Storage *storage, QObject *parent)
    : StoredListModel(storage, parent, &storage->groups())
{
}

QHash<int, QByteArray> GroupModel::ownRoles() const
{
    return {{R1, "name"}, {R1 + 1, "group"}, {R1 + 2, "linkgroup"}, {R1 + 3, "isEditable"}};
}

QVariant GroupModel::value(int row, int role) const
{
    SecurityGroup *group = list->at(row);
    if (!group)
        return {};
    switch (role - R1) {
    case 0:
        return group->name().value();
    case 1:
        return QVariant::fromValue(group);
    case 2:
        return QVariant::fromValue(group->link());
    // Reached for offset 3, isEditable, as data() lets no other role through.
    default:
        return group->isEditable();
    }
}

// Just the name can be edited. The change goes straight into the group object, not into a pending
// cache, and dataChanged follows even when the name is the same.
bool GroupModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= list->size() || role != R1 || !list->at(index.row()))
        return false;
    list->at(index.row())->setName(NotEmptyString(value.toString()));
    emit dataChanged(index, index, {role});
    return true;
}

UserModel::UserModel(logic::ou::Storage *storage, QObject *parent)
    : StoredListModel(storage, parent, &storage->users())
{
}

QHash<int, QByteArray> UserModel::ownRoles() const
{
    // The first five offsets, 0 to 4, are the ones setData accepts, so a new read-only role must
    // come after them.
    return {{R1, "login"},        {R1 + 1, "name"},       {R1 + 2, "email"},
            {R1 + 3, "isEnable"}, {R1 + 4, "isAdmin"},    {R1 + 5, "user"},
            {R1 + 6, "linkuser"}, {R1 + 7, "isEditable"}, {R1 + 8, "showLogin"}};
}

QVariant UserModel::value(int row, int role) const
{
    User *user = list->at(row);
    if (!user)
        return {};
    switch (role - R1) {
    case 0:
        return user->login().value();
    case 1:
        return user->name().value();
    case 2:
        return user->email().value();
    case 3:
        return user->isEnable();
    case 4:
        return user->isAdmin();
    case 5:
        return QVariant::fromValue(user);
    case 6:
        return QVariant::fromValue(user->link());
    case 7:
        return user->isEditable();
    default:
        return user->showLogin();
    }
}

// Writes directly to the user object. The range check leaves offsets 0 to 4, so the default branch
// below can mean just isAdmin.
bool UserModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= list->size() || role < R1 || role > R1 + 4)
        return false;
    User *user = list->at(index.row());
    if (!user)
        return false;
    switch (role - R1) {
    case 0:
        user->setLogin(LatinValue(value.toString()));
        break;
    case 1:
        user->setName(NotEmptyString(value.toString()));
        break;
    case 2:
        user->setEmail(EmailValue(value.toString()));
        break;
    case 3:
        user->setEnable(value.toBool());
        break;
    default:
        user->setAdmin(value.toBool());
        break;
    }
    emit dataChanged(index, index, {role});
    return true;
}

// ---- read-only lists inside one object

template <typename L> void HeldListModel<L>::show(L *held)
{
    // The list is borrowed, not copied: it must outlive its display here, or clear() must be
    // called before its owner is freed.
    beginResetModel();
    list = held;
    endResetModel();
}

template <typename L> void HeldListModel<L>::clear()
{
    show(nullptr);
}

// Zero without a list makes data() stop at its row check, so value() does not reach a null list.
template <typename L> int HeldListModel<L>::count() const
{
    return list ? list->size() : 0;
}

template <typename L> QHash<int, QByteArray> HeldListModel<L>::ownRoles() const
{
    return Rows<ElementOf<L>>::roles();
}

template <typename L> QVariant HeldListModel<L>::value(int row, int role) const
{
    return Rows<ElementOf<L>>::value(list->at(row), role);
}

template class HeldListModel<logic::ou::GroupList>;
template class HeldListModel<logic::ou::UserList>;
template class HeldListModel<logic::ou::LinkUnitList>;

void GroupInUnitModel::setUnit(OrganizationalUnit *unit)
{
    // Points at the list inside the unit, so another unit needs another call; null empties the
    // model.
    show(unit ? &unit->groups : nullptr);
}

void GroupInUserModel::setUser(User *user)
{
    show(user ? &user->groups : nullptr);
}

void UserInUnitModel::setUnit(OrganizationalUnit *unit)
{
    show(unit ? &unit->users : nullptr);
}

void UnitWhenAdminModel::setUser(User *user)
{
    show(user ? &user->adminUnits : nullptr);
}

// ---- lists with pending changes

template <typename Cache> void PendingListModel<Cache>::track(decltype(Cache::source) source)
{
    beginResetModel();
    // The QPointer turns null by itself here. Pointers handed out earlier by list() are no longer
    // valid after this.
    delete cache.data();
    // The model is the parent, so the last cache is destroyed with it.
    cache = source ? new Cache(source, this) : nullptr;
    endResetModel();
}

template <typename Cache> void PendingListModel<Cache>::clear()
{
    track(nullptr);
}

template <typename Cache> int PendingListModel<Cache>::count() const
{
    return pendingCount(cache.data());
}

template <typename Cache> QHash<int, QByteArray> PendingListModel<Cache>::ownRoles() const
{
    return RowsOf<Cache>::roles();
}

// pendingAt may give null, which the Rows functions answer with an empty value.
template <typename Cache> QVariant PendingListModel<Cache>::value(int row, int role) const
{
    return RowsOf<Cache>::value(pendingAt(cache.data(), row), role);
}

template class PendingListModel<logic::ou::CacheUserList>;
template class PendingListModel<logic::ou::CacheLinkGroupList>;

void AdminUserModel::setUnit(OrganizationalUnit *unit)
{
    // Setting the same unit again also starts with a fresh cache, without the changes staged
    // before.
    track(unit ? &unit->admins : nullptr);
}

void AdminUserModel::append(User *user)
{
    stage(cache.data(), user, true);
}

void AdminUserModel::remove(User *user)
{
    stage(cache.data(), user, false);
}

// A picker hands over links; the list itself hands over users.
void AdminUserModel::append(const QVariantList &list)
{
    stageAll(cache.data(), list, true, linkedUser);
}

void AdminUserModel::remove(const QVariantList &list)
{
    // The rows of this model carry User objects, so no step through a link is needed here, unlike
    // in append.
    stageAll(cache.data(), list, false, objectOf<User>);
}

void DiscoverableGroupModel::setGroup(SecurityGroup *group)
{
    track(group ? &group->discoverableGroups : nullptr);
}

void DiscoverableGroupModel::append(LinkGroup *group)
{
    stage(cache.data(), group, true);
}

void DiscoverableGroupModel::remove(LinkGroup *group)
{
    stage(cache.data(), group, false);
}

void DiscoverableGroupModel::appendGroups(const QVariantList &list)
{
    stageAll(cache.data(), list, true, objectOf<LinkGroup>);
}

void DiscoverableGroupModel::removeGroups(const QVariantList &list)
{
    stageAll(cache.data(), list, false, objectOf<LinkGroup>);
}

// ---- LinkItemModel

LinkItemModel::LinkItemModel(logic::ou::Storage *storage, QObject *parent)
    : OuListModel(storage, parent)
{
}

// Both caches are replaced within one reset and are either both there or both null. grouped() and
// the row arithmetic build on that pair.
void LinkItemModel::setGroup(SecurityGroup *group)
{
    beginResetModel();
    delete userCache.data();
    delete unitCache.data();
    userCache = group ? new logic::ou::CacheLinkUserList(&group->linkedUsers, this) : nullptr;
    unitCache = group ? new logic::ou::CacheLinkUnitList(&group->linkedUnits, this) : nullptr;
    endResetModel();
}

void LinkItemModel::clear()
{
    setGroup(nullptr);
}

// Also the row at which the users begin.
int LinkItemModel::unitRows() const
{
    return pendingCount(unitCache.data());
}

int LinkItemModel::count() const
{
    if (!grouped())
        return 0;
    // Two units and three users give five rows.
    return unitRows() + pendingCount(userCache.data());
}

QHash<int, QByteArray> LinkItemModel::ownRoles() const
{
    return {{R1, "name"}, {R1 + 1, "type"}, {R1 + 2, "user"}, {R1 + 3, "unit"}};
}

// With 2 units, rows 0 and 1 are units and row 3 is user 3 - 2 = 1. The object roles give the link
// itself, not the object behind it.
QVariant LinkItemModel::value(int row, int role) const
{
    const int units = unitRows();
    if (row < units) {
        LinkUnit *link = pendingAt(unitCache.data(), row);
        if (!link)
            return {};
        switch (role - R1) {
        case 0:
            return link->name().value();
        case 1:
            return int(UnitType);
        case 3:
            return QVariant::fromValue(link);
        // The "user" role ends here on a unit row, as "unit" does on a user row, so a delegate has
        // to look at "type" first.
        default:
            return {};
        }
    }
    LinkUser *link = pendingAt(userCache.data(), row - units);
    if (!link)
        return {};
    switch (role - R1) {
    case 0:
        return link->login().value();
    case 1:
        return int(UserType);
    case 2:
        return QVariant::fromValue(link);
    default:
        return {};
    }
}

void LinkItemModel::append(LinkUser *user)
{
    if (grouped())
        stage(userCache.data(), user, true);
}

// When a unit is added, the user rows move down: with 2 units the first user is in row 2, with 3
// in row 3. The reset in stage() covers that shift.
void LinkItemModel::append(LinkUnit *unit)
{
    if (grouped())
        stage(unitCache.data(), unit, true);
}

void LinkItemModel::remove(LinkUser *user)
{
    if (grouped())
        stage(userCache.data(), user, false);
}

void LinkItemModel::remove(LinkUnit *unit)
{
    if (grouped())
        stage(unitCache.data(), unit, false);
}

// Each element has to hold a LinkUser; a plain User does not pass the cast in objectOf.
void LinkItemModel::appendUsers(const QVariantList &list)
{
    if (grouped())
        stageAll(userCache.data(), list, true, objectOf<LinkUser>);
}

void LinkItemModel::removeUsers(const QVariantList &list)
{
    if (grouped())
        stageAll(userCache.data(), list, false, objectOf<LinkUser>);
}

void LinkItemModel::appendUnits(const QVariantList &list)
{
    if (grouped())
        stageAll(unitCache.data(), list, true, objectOf<LinkUnit>);
}

// The user rows move up when units go, so row numbers a page has kept from before the call no
// longer fit.
void LinkItemModel::removeUnits(const QVariantList &list)
{
    if (grouped())
        stageAll(unitCache.data(), list, false, objectOf<LinkUnit>);
}

} // namespace ou
} // namespace presenter
