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

using logic::ou::links::indexOfId;

namespace {

constexpr int R1 = Qt::UserRole + 1;

// Pending-change rules. Entries are matched by id: the link roles hand out one link per
// object, and a page may hold another link to the same object.
template <typename Cache, typename Entry> bool pendingAppend(Cache *cache, Entry *entry)
{
    if (!cache || !entry)
        return false;
    const int id = entry->id();
    const int removed = indexOfId(cache->removed, id);
    if (removed >= 0) {
        cache->removed.removeAt(removed);
        return true;
    }
    if (indexOfId(cache->added, id) < 0 && indexOfId(*cache->source, id) < 0) {
        cache->added.append(entry);
        return true;
    }
    return false;
}

// The source's own entry is what goes into the removed list.
template <typename Cache, typename Entry> bool pendingRemove(Cache *cache, Entry *entry)
{
    if (!cache || !entry)
        return false;
    const int id = entry->id();
    const int added = indexOfId(cache->added, id);
    if (added >= 0) {
        cache->added.removeAt(added);
        return true;
    }
    const int source = indexOfId(*cache->source, id);
    if (indexOfId(cache->removed, id) < 0 && source >= 0) {
        cache->removed.append(cache->source->at(source));
        return true;
    }
    return false;
}

template <typename Cache> int pendingCount(const Cache *cache)
{
    return cache ? cache->source->size() + cache->added.size() - cache->removed.size() : 0;
}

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
    return cache->added.value(row - kept);
}

template <typename T> T *objectOf(const QVariant &value)
{
    return qobject_cast<T *>(value.value<QObject *>());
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

QVariant OuListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.column() != 0 ||
        index.row() >= count())
        return {};
    if (roles.isEmpty())
        roles = ownRoles();
    if (!roles.contains(role))
        return {};
    return value(index.row(), role);
}

QHash<int, QByteArray> OuListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    const QHash<int, QByteArray> own = ownRoles();
    for (auto it = own.cbegin(); it != own.cend(); ++it)
        names.insert(it.key(), it.value());
    return names;
}

// ---- GroupModel

GroupModel::GroupModel(logic::ou::Storage *storage, QObject *parent)
    : OuListModel(storage, parent)
    , list(&storage->groups())
{
}

int GroupModel::count() const
{
    return list->size();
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
    default:
        return group->isEditable();
    }
}

Qt::ItemFlags GroupModel::flags(const QModelIndex &index) const
{
    // The root takes no flags: views and the item-model checks rely on that.
    return index.isValid() ? QAbstractListModel::flags(index) | Qt::ItemIsEditable
                           : Qt::NoItemFlags;
}

bool GroupModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= list->size() || role != R1 || !list->at(index.row()))
        return false;
    list->at(index.row())->setName(NotEmptyString(value.toString()));
    emit dataChanged(index, index, {role});
    return true;
}

void GroupModel::append(SecurityGroup *group)
{
    if (!group || list->contains(group))
        return;
    beginInsertRows({}, list->size(), list->size());
    list->append(group);
    endInsertRows();
}

void GroupModel::update(SecurityGroup *group)
{
    const int row = list->indexOf(group);
    if (row >= 0)
        emit dataChanged(index(row), index(row), {});
}

void GroupModel::remove(SecurityGroup *group)
{
    const int row = list->indexOf(group);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    list->removeAt(row);
    endRemoveRows();
}

// ---- UserModel

UserModel::UserModel(logic::ou::Storage *storage, QObject *parent)
    : OuListModel(storage, parent)
    , list(&storage->users())
{
}

int UserModel::count() const
{
    return list->size();
}

QHash<int, QByteArray> UserModel::ownRoles() const
{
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

Qt::ItemFlags UserModel::flags(const QModelIndex &index) const
{
    // The root takes no flags: views and the item-model checks rely on that.
    return index.isValid() ? QAbstractListModel::flags(index) | Qt::ItemIsEditable
                           : Qt::NoItemFlags;
}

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

void UserModel::append(User *user)
{
    if (!user || list->contains(user))
        return;
    beginInsertRows({}, list->size(), list->size());
    list->append(user);
    endInsertRows();
}

void UserModel::update(User *user)
{
    const int row = list->indexOf(user);
    if (row >= 0)
        emit dataChanged(index(row), index(row), {});
}

void UserModel::remove(User *user)
{
    const int row = list->indexOf(user);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    list->removeAt(row);
    endRemoveRows();
}

// ---- read-only lists inside one object

#define KORVAIN_SET_LIST(Model, Setter, Type, field)                                               \
    void Model::Setter(Type *object)                                                               \
    {                                                                                              \
        beginResetModel();                                                                         \
        list = object ? &object->field : nullptr;                                                  \
        endResetModel();                                                                           \
    }                                                                                              \
    void Model::clear()                                                                            \
    {                                                                                              \
        beginResetModel();                                                                         \
        list = nullptr;                                                                            \
        endResetModel();                                                                           \
    }                                                                                              \
    int Model::count() const                                                                       \
    {                                                                                              \
        return list ? list->size() : 0;                                                            \
    }

GroupInUnitModel::GroupInUnitModel(logic::ou::Storage *storage, QObject *parent)
    : OuListModel(storage, parent)
{
}
KORVAIN_SET_LIST(GroupInUnitModel, setUnit, OrganizationalUnit, groups)

GroupInUserModel::GroupInUserModel(logic::ou::Storage *storage, QObject *parent)
    : OuListModel(storage, parent)
{
}
KORVAIN_SET_LIST(GroupInUserModel, setUser, User, groups)

UserInUnitModel::UserInUnitModel(logic::ou::Storage *storage, QObject *parent)
    : OuListModel(storage, parent)
{
}
KORVAIN_SET_LIST(UserInUnitModel, setUnit, OrganizationalUnit, users)

UnitWhenAdminModel::UnitWhenAdminModel(logic::ou::Storage *storage, QObject *parent)
    : OuListModel(storage, parent)
{
}
KORVAIN_SET_LIST(UnitWhenAdminModel, setUser, User, adminUnits)
#undef KORVAIN_SET_LIST

namespace {
QVariant groupValue(SecurityGroup *group, int role)
{
    if (!group)
        return {};
    return role == R1 ? QVariant(group->name().value()) : QVariant::fromValue(group);
}

QVariant userValue(User *user, int role)
{
    if (!user)
        return {};
    if (role == R1)
        return user->login().value();
    if (role == R1 + 1)
        return user->name().value();
    return QVariant::fromValue(user);
}
} // namespace

QHash<int, QByteArray> GroupInUnitModel::ownRoles() const
{
    return {{R1, "name"}, {R1 + 1, "group"}};
}
QVariant GroupInUnitModel::value(int row, int role) const
{
    return groupValue(list->at(row), role);
}

QHash<int, QByteArray> GroupInUserModel::ownRoles() const
{
    return {{R1, "name"}, {R1 + 1, "group"}};
}
QVariant GroupInUserModel::value(int row, int role) const
{
    return groupValue(list->at(row), role);
}

QHash<int, QByteArray> UserInUnitModel::ownRoles() const
{
    return {{R1, "login"}, {R1 + 1, "name"}, {R1 + 2, "user"}};
}
QVariant UserInUnitModel::value(int row, int role) const
{
    return userValue(list->at(row), role);
}

QHash<int, QByteArray> UnitWhenAdminModel::ownRoles() const
{
    return {{R1, "name"}, {R1 + 1, "unit"}};
}
QVariant UnitWhenAdminModel::value(int row, int role) const
{
    LinkUnit *link = list->at(row);
    OrganizationalUnit *unit = link ? link->object() : nullptr;
    if (!unit)
        return {};
    return role == R1 ? QVariant(unit->name().value()) : QVariant::fromValue(unit);
}

// ---- AdminUserModel

AdminUserModel::AdminUserModel(logic::ou::Storage *storage, QObject *parent)
    : OuListModel(storage, parent)
{
}

void AdminUserModel::setUnit(OrganizationalUnit *unit)
{
    beginResetModel();
    delete cache.data();
    cache = unit ? new logic::ou::CacheUserList(&unit->admins, this) : nullptr;
    endResetModel();
}

void AdminUserModel::clear()
{
    setUnit(nullptr);
}

int AdminUserModel::count() const
{
    return pendingCount(cache.data());
}

QHash<int, QByteArray> AdminUserModel::ownRoles() const
{
    return {{R1, "login"}, {R1 + 1, "name"}, {R1 + 2, "user"}};
}

QVariant AdminUserModel::value(int row, int role) const
{
    return userValue(pendingAt(cache.data(), row), role);
}

// The views are told of every pending change, single ones included.
void AdminUserModel::append(User *user)
{
    if (!cache)
        return;
    beginResetModel();
    pendingAppend(cache.data(), user);
    endResetModel();
}

void AdminUserModel::remove(User *user)
{
    if (!cache)
        return;
    beginResetModel();
    pendingRemove(cache.data(), user);
    endResetModel();
}

void AdminUserModel::append(const QVariantList &list)
{
    if (!cache)
        return;
    beginResetModel();
    for (const QVariant &element : list) {
        LinkUser *link = objectOf<LinkUser>(element);
        if (link && link->object())
            pendingAppend(cache.data(), link->object());
    }
    endResetModel();
}

void AdminUserModel::remove(const QVariantList &list)
{
    if (!cache)
        return;
    beginResetModel();
    for (const QVariant &element : list)
        pendingRemove(cache.data(), objectOf<User>(element));
    endResetModel();
}

// ---- DiscoverableGroupModel

DiscoverableGroupModel::DiscoverableGroupModel(logic::ou::Storage *storage, QObject *parent)
    : OuListModel(storage, parent)
{
}

void DiscoverableGroupModel::setGroup(SecurityGroup *group)
{
    beginResetModel();
    delete cache.data();
    cache = group ? new logic::ou::CacheLinkGroupList(&group->discoverableGroups, this) : nullptr;
    endResetModel();
}

void DiscoverableGroupModel::clear()
{
    setGroup(nullptr);
}

int DiscoverableGroupModel::count() const
{
    return pendingCount(cache.data());
}

QHash<int, QByteArray> DiscoverableGroupModel::ownRoles() const
{
    return {{R1, "name"}, {R1 + 1, "group"}, {R1 + 2, "linkgroup"}};
}

QVariant DiscoverableGroupModel::value(int row, int role) const
{
    LinkGroup *link = pendingAt(cache.data(), row);
    if (!link)
        return {};
    return role == R1 ? QVariant(link->name().value()) : QVariant::fromValue(link);
}

void DiscoverableGroupModel::append(LinkGroup *group)
{
    if (!cache)
        return;
    beginResetModel();
    pendingAppend(cache.data(), group);
    endResetModel();
}

void DiscoverableGroupModel::remove(LinkGroup *group)
{
    if (!cache)
        return;
    beginResetModel();
    pendingRemove(cache.data(), group);
    endResetModel();
}

void DiscoverableGroupModel::appendGroups(const QVariantList &list)
{
    if (!cache)
        return;
    beginResetModel();
    for (const QVariant &element : list)
        pendingAppend(cache.data(), objectOf<LinkGroup>(element));
    endResetModel();
}

void DiscoverableGroupModel::removeGroups(const QVariantList &list)
{
    if (!cache)
        return;
    beginResetModel();
    for (const QVariant &element : list)
        pendingRemove(cache.data(), objectOf<LinkGroup>(element));
    endResetModel();
}

// ---- LinkItemModel

LinkItemModel::LinkItemModel(logic::ou::Storage *storage, QObject *parent)
    : OuListModel(storage, parent)
{
}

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

int LinkItemModel::unitRows() const
{
    return pendingCount(unitCache.data());
}

int LinkItemModel::count() const
{
    if (!unitCache || !userCache)
        return 0;
    return unitRows() + pendingCount(userCache.data());
}

QHash<int, QByteArray> LinkItemModel::ownRoles() const
{
    return {{R1, "name"}, {R1 + 1, "type"}, {R1 + 2, "user"}, {R1 + 3, "unit"}};
}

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

#define KORVAIN_LINK_EDIT(Method, Type, cacheMember, rule)                                         \
    void LinkItemModel::Method(Type *entry)                                                        \
    {                                                                                              \
        if (!unitCache || !userCache)                                                              \
            return;                                                                                \
        beginResetModel();                                                                         \
        rule(cacheMember.data(), entry);                                                           \
        endResetModel();                                                                           \
    }
KORVAIN_LINK_EDIT(append, LinkUser, userCache, pendingAppend)
KORVAIN_LINK_EDIT(append, LinkUnit, unitCache, pendingAppend)
KORVAIN_LINK_EDIT(remove, LinkUser, userCache, pendingRemove)
KORVAIN_LINK_EDIT(remove, LinkUnit, unitCache, pendingRemove)
#undef KORVAIN_LINK_EDIT

#define KORVAIN_LINK_LIST(Method, Type, cacheMember, rule)                                         \
    void LinkItemModel::Method(const QVariantList &list)                                           \
    {                                                                                              \
        if (!unitCache || !userCache)                                                              \
            return;                                                                                \
        beginResetModel();                                                                         \
        for (const QVariant &element : list)                                                       \
            rule(cacheMember.data(), objectOf<Type>(element));                                     \
        endResetModel();                                                                           \
    }
KORVAIN_LINK_LIST(appendUsers, LinkUser, userCache, pendingAppend)
KORVAIN_LINK_LIST(removeUsers, LinkUser, userCache, pendingRemove)
KORVAIN_LINK_LIST(appendUnits, LinkUnit, unitCache, pendingAppend)
KORVAIN_LINK_LIST(removeUnits, LinkUnit, unitCache, pendingRemove)
#undef KORVAIN_LINK_LIST

} // namespace ou
} // namespace presenter
