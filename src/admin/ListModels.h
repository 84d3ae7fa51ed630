#pragma once

#include "ou/CacheLists.h"
#include "ou/OuLists.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QVariantList>

#include <type_traits>

namespace logic {
namespace ou {
class Storage;
} // namespace ou
} // namespace logic

namespace presenter {
namespace ou {

using logic::ou::LinkGroup;
using logic::ou::LinkUnit;
using logic::ou::LinkUser;
using logic::ou::OrganizationalUnit;
using logic::ou::SecurityGroup;
using logic::ou::User;

// What the organisation's flat list models share: bounds checks, role names and the edits of
// pending changes.
class OuListModel : public QAbstractListModel {
    Q_OBJECT
public:
    OuListModel(logic::ou::Storage *storage, QObject *parent);

    int rowCount(const QModelIndex &parent = {}) const override;
    // What the base class gives, with one row count asked instead of two virtual hops: a sort
    // of the list asks for two indexes per comparison.
    QModelIndex index(int row, int column = 0, const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Connected to the storage's reset signals.
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }
    // Forgets the object shown: a reload frees it.
    virtual void clear() {}

protected:
    virtual int count() const = 0;
    virtual QVariant value(int row, int role) const = 0;
    virtual QHash<int, QByteArray> ownRoles() const = 0;
    // One pending change of a per-object list, or one for each element of a list from QML, whose
    // entry `pick` finds. Without a cache (no object set) nothing happens; otherwise the views
    // are reset, single changes included.
    template <typename Cache, typename Entry> void stage(Cache *cache, Entry *entry, bool add);
    template <typename Cache, typename Pick>
    void stageAll(Cache *cache, const QVariantList &list, bool add, Pick pick);

    logic::ou::Storage *storage;

private:
    // Every data() call asks it: the sorting proxies ask for each comparison.
    mutable QHash<int, QByteArray> roles;
};

// What a list of the organisation holds, GroupList -> SecurityGroup.
template <typename L> using ElementOf = std::remove_pointer_t<typename L::value_type>;

// One of the storage's own lists, whose entries a view may edit; the Director's confirmed changes
// enter here.
template <typename L> class StoredListModel : public OuListModel {
public:
    StoredListModel(logic::ou::Storage *storage, QObject *parent, L *list)
        : OuListModel(storage, parent)
        , list(list)
    {
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void append(ElementOf<L> *entry);
    void update(ElementOf<L> *entry);
    void remove(ElementOf<L> *entry);

protected:
    int count() const override;

    L *list;
};

// A read-only list that one object holds (a unit's groups, a user's units), shown until another
// object is set or the model is cleared.
template <typename L> class HeldListModel : public OuListModel {
public:
    using OuListModel::OuListModel;
    void clear() override;

protected:
    void show(L *held);
    int count() const override;
    QVariant value(int row, int role) const override;
    QHash<int, QByteArray> ownRoles() const override;

private:
    L *list = nullptr;
};

// A list of one object with the page's pending changes: the object's own list stays as it is
// until the server has confirmed them.
template <typename Cache> class PendingListModel : public OuListModel {
public:
    using OuListModel::OuListModel;
    void clear() override;

protected:
    // A new cache over `source`, or none; the changes made so far are dropped.
    void track(decltype(Cache::source) source);
    int count() const override;
    QVariant value(int row, int role) const override;
    QHash<int, QByteArray> ownRoles() const override;

    QPointer<Cache> cache;
};

// Compiled once, with the models.
extern template class StoredListModel<logic::ou::GroupList>;
extern template class StoredListModel<logic::ou::UserList>;
extern template class HeldListModel<logic::ou::GroupList>;
extern template class HeldListModel<logic::ou::UserList>;
extern template class HeldListModel<logic::ou::LinkUnitList>;
extern template class PendingListModel<logic::ou::CacheUserList>;
extern template class PendingListModel<logic::ou::CacheLinkGroupList>;

// Every security group of the organisation; a created group enters here, a deleted one leaves.
class GroupModel : public StoredListModel<logic::ou::GroupList> {
    Q_OBJECT
public:
    GroupModel(logic::ou::Storage *storage, QObject *parent);

    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

protected:
    QVariant value(int row, int role) const override;
    QHash<int, QByteArray> ownRoles() const override;
};

// Every user of the organisation.
class UserModel : public StoredListModel<logic::ou::UserList> {
    Q_OBJECT
public:
    UserModel(logic::ou::Storage *storage, QObject *parent);

    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

protected:
    QVariant value(int row, int role) const override;
    QHash<int, QByteArray> ownRoles() const override;
};

// The security groups a unit owns.
class GroupInUnitModel : public HeldListModel<logic::ou::GroupList> {
    Q_OBJECT
public:
    using HeldListModel::HeldListModel;
    void setUnit(OrganizationalUnit *unit);
};

// The security groups a user belongs to.
class GroupInUserModel : public HeldListModel<logic::ou::GroupList> {
    Q_OBJECT
public:
    using HeldListModel::HeldListModel;
    void setUser(User *user);
};

// The users of a unit.
class UserInUnitModel : public HeldListModel<logic::ou::UserList> {
    Q_OBJECT
public:
    using HeldListModel::HeldListModel;
    void setUnit(OrganizationalUnit *unit);
};

// The units a user administers.
class UnitWhenAdminModel : public HeldListModel<logic::ou::LinkUnitList> {
    Q_OBJECT
public:
    using HeldListModel::HeldListModel;
    void setUser(User *user);
};

// A unit's administrators with the page's pending changes.
class AdminUserModel : public PendingListModel<logic::ou::CacheUserList> {
    Q_OBJECT
public:
    using PendingListModel::PendingListModel;
    void setUnit(OrganizationalUnit *unit);

    Q_INVOKABLE void append(logic::ou::User *user);
    Q_INVOKABLE void remove(logic::ou::User *user);
    Q_INVOKABLE void append(const QVariantList &list);
    Q_INVOKABLE void remove(const QVariantList &list);
    Q_INVOKABLE logic::ou::CacheUserList *list() const { return cache; }
    // Whether a save has anything to send for this list.
    Q_INVOKABLE bool hasChanges() const { return cache && cache->hasChanges(); }
};

// The groups a group can see, with the page's pending changes.
class DiscoverableGroupModel : public PendingListModel<logic::ou::CacheLinkGroupList> {
    Q_OBJECT
    Q_PROPERTY(logic::ou::CacheLinkGroupList *list READ list CONSTANT)
public:
    using PendingListModel::PendingListModel;
    void setGroup(SecurityGroup *group);
    logic::ou::CacheLinkGroupList *list() const { return cache; }

    Q_INVOKABLE void append(logic::ou::LinkGroup *group);
    Q_INVOKABLE void remove(logic::ou::LinkGroup *group);
    Q_INVOKABLE void appendGroups(const QVariantList &list);
    Q_INVOKABLE void removeGroups(const QVariantList &list);
    Q_INVOKABLE bool hasChanges() const { return cache && cache->hasChanges(); }
};

// A group's linked units, then its linked users, with the page's pending changes.
class LinkItemModel : public OuListModel {
    Q_OBJECT
    Q_PROPERTY(logic::ou::CacheLinkUnitList *units READ units CONSTANT)
    Q_PROPERTY(logic::ou::CacheLinkUserList *users READ users CONSTANT)
public:
    enum Type { UserType = 0, UnitType = 1 };
    Q_ENUM(Type)

    LinkItemModel(logic::ou::Storage *storage, QObject *parent);
    void setGroup(SecurityGroup *group);
    void clear() override;
    logic::ou::CacheLinkUnitList *units() const { return unitCache; }
    logic::ou::CacheLinkUserList *users() const { return userCache; }

    Q_INVOKABLE int count() const override;
    Q_INVOKABLE void append(logic::ou::LinkUser *user);
    Q_INVOKABLE void append(logic::ou::LinkUnit *unit);
    Q_INVOKABLE void remove(logic::ou::LinkUser *user);
    Q_INVOKABLE void remove(logic::ou::LinkUnit *unit);
    Q_INVOKABLE void appendUsers(const QVariantList &list);
    Q_INVOKABLE void removeUsers(const QVariantList &list);
    Q_INVOKABLE void appendUnits(const QVariantList &list);
    Q_INVOKABLE void removeUnits(const QVariantList &list);
    Q_INVOKABLE bool hasChanges() const
    {
        return (unitCache && unitCache->hasChanges()) || (userCache && userCache->hasChanges());
    }

protected:
    QVariant value(int row, int role) const override;
    QHash<int, QByteArray> ownRoles() const override;

private:
    int unitRows() const;
    // Edits need both lists: they are there together once a group is set.
    bool grouped() const { return unitCache && userCache; }
    QPointer<logic::ou::CacheLinkUnitList> unitCache;
    QPointer<logic::ou::CacheLinkUserList> userCache;
};

// A placeholder nothing creates.
class SearchModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit SearchModel(QObject *parent = nullptr)
        : QAbstractListModel(parent)
    {
    }
    int rowCount(const QModelIndex & = {}) const override { return 0; }
    QVariant data(const QModelIndex &, int) const override { return {}; }
    QHash<int, QByteArray> roleNames() const override
    {
        QHash<int, QByteArray> names = QAbstractListModel::roleNames();
        names.insert(Qt::UserRole + 1, "name");
        return names;
    }
};

} // namespace ou
} // namespace presenter
