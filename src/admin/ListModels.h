#pragma once

#include "ou/CacheLists.h"
#include "ou/OuLists.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QVariantList>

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

// What the organisation's flat list models share: bounds checks and role names.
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

    logic::ou::Storage *storage;

private:
    // Every data() call asks it: the sorting proxies ask for each comparison.
    mutable QHash<int, QByteArray> roles;
};

// Every security group of the organisation; a created group enters here, a deleted one leaves.
class GroupModel : public OuListModel {
    Q_OBJECT
public:
    GroupModel(logic::ou::Storage *storage, QObject *parent);

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    void append(SecurityGroup *group);
    void update(SecurityGroup *group);
    void remove(SecurityGroup *group);

protected:
    int count() const override;
    QVariant value(int row, int role) const override;
    QHash<int, QByteArray> ownRoles() const override;

private:
    logic::ou::GroupList *list;
};

// Every user of the organisation.
class UserModel : public OuListModel {
    Q_OBJECT
public:
    UserModel(logic::ou::Storage *storage, QObject *parent);

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    void append(User *user);
    void update(User *user);
    void remove(User *user);

protected:
    int count() const override;
    QVariant value(int row, int role) const override;
    QHash<int, QByteArray> ownRoles() const override;

private:
    logic::ou::UserList *list;
};

// The security groups a unit owns.
class GroupInUnitModel : public OuListModel {
    Q_OBJECT
public:
    GroupInUnitModel(logic::ou::Storage *storage, QObject *parent);
    void setUnit(OrganizationalUnit *unit);
    void clear() override;

protected:
    int count() const override;
    QVariant value(int row, int role) const override;
    QHash<int, QByteArray> ownRoles() const override;

private:
    logic::ou::GroupList *list = nullptr;
};

// The security groups a user belongs to.
class GroupInUserModel : public OuListModel {
    Q_OBJECT
public:
    GroupInUserModel(logic::ou::Storage *storage, QObject *parent);
    void setUser(User *user);
    void clear() override;

protected:
    int count() const override;
    QVariant value(int row, int role) const override;
    QHash<int, QByteArray> ownRoles() const override;

private:
    logic::ou::GroupList *list = nullptr;
};

// The users of a unit.
class UserInUnitModel : public OuListModel {
    Q_OBJECT
public:
    UserInUnitModel(logic::ou::Storage *storage, QObject *parent);
    void setUnit(OrganizationalUnit *unit);
    void clear() override;

protected:
    int count() const override;
    QVariant value(int row, int role) const override;
    QHash<int, QByteArray> ownRoles() const override;

private:
    logic::ou::UserList *list = nullptr;
};

// The units a user administers.
class UnitWhenAdminModel : public OuListModel {
    Q_OBJECT
public:
    UnitWhenAdminModel(logic::ou::Storage *storage, QObject *parent);
    void setUser(User *user);
    void clear() override;

protected:
    int count() const override;
    QVariant value(int row, int role) const override;
    QHash<int, QByteArray> ownRoles() const override;

private:
    logic::ou::LinkUnitList *list = nullptr;
};

// A unit's administrators with the page's pending changes.
class AdminUserModel : public OuListModel {
    Q_OBJECT
public:
    AdminUserModel(logic::ou::Storage *storage, QObject *parent);
    void setUnit(OrganizationalUnit *unit);
    void clear() override;

    Q_INVOKABLE void append(logic::ou::User *user);
    Q_INVOKABLE void remove(logic::ou::User *user);
    Q_INVOKABLE void append(const QVariantList &list);
    Q_INVOKABLE void remove(const QVariantList &list);
    Q_INVOKABLE logic::ou::CacheUserList *list() const { return cache; }
    // Whether a save has anything to send for this list.
    Q_INVOKABLE bool hasChanges() const { return cache && cache->hasChanges(); }

protected:
    int count() const override;
    QVariant value(int row, int role) const override;
    QHash<int, QByteArray> ownRoles() const override;

private:
    QPointer<logic::ou::CacheUserList> cache;
};

// The groups a group can see, with the page's pending changes.
class DiscoverableGroupModel : public OuListModel {
    Q_OBJECT
    Q_PROPERTY(logic::ou::CacheLinkGroupList *list READ list CONSTANT)
public:
    DiscoverableGroupModel(logic::ou::Storage *storage, QObject *parent);
    void setGroup(SecurityGroup *group);
    void clear() override;
    logic::ou::CacheLinkGroupList *list() const { return cache; }

    Q_INVOKABLE void append(logic::ou::LinkGroup *group);
    Q_INVOKABLE void remove(logic::ou::LinkGroup *group);
    Q_INVOKABLE void appendGroups(const QVariantList &list);
    Q_INVOKABLE void removeGroups(const QVariantList &list);
    Q_INVOKABLE bool hasChanges() const { return cache && cache->hasChanges(); }

protected:
    int count() const override;
    QVariant value(int row, int role) const override;
    QHash<int, QByteArray> ownRoles() const override;

private:
    QPointer<logic::ou::CacheLinkGroupList> cache;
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
