#pragma once

#include "ou/OuLists.h"

#include <QHash>
#include <QObject>
#include <QPointer>

namespace logic {
namespace ou {

class BaseObject;

// Holds the objects one "admin.getAllList" reply made, so that the load they belong to can be
// freed as one: a reload frees some twenty thousand objects.
class LoadedObjects : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

// The whole organisation an administrator works on: a root that stands for the organisation,
// and the flat lists of every unit, group and user of the last load, linked together.

class Storage : public QObject {
    Q_OBJECT
public:
    explicit Storage(QObject *parent = nullptr);
    ~Storage() override;

    OrganizationalUnit *rootUnit() const { return root; }
    UnitList &units() { return m_units; }
    GroupList &groups() { return m_groups; }
    UserList &users() { return m_users; }

    OrganizationalUnit *findUnit(int id) const;
    SecurityGroup *findGroup(int id) const;
    User *findUser(int id) const;

    void addUnit(OrganizationalUnit *unit);
    void addGroup(SecurityGroup *group);
    void addUser(User *user);

    // Takes the objects of one load over (the lists are left empty) and links them.
    void reset(UnitList &units, GroupList &groups, UserList &users);

signals:
    void beginResetData();
    void endResetData();
    void beginAddUnit();
    void beginAddGroup();
    void beginAddUser();
    void endAddUnit();
    void endAddGroup();
    void endAddUser();
    void beginChangeUnit();
    void beginChangeGroup();
    void beginChangeUser();
    void endChangeUnit();
    void endChangeGroup();
    void endChangeUser();
    void beginDeleteUnit();
    void beginDeleteGroup();
    void beginDeleteUser();
    void endDeleteUnit();
    void endDeleteGroup();
    void endDeleteUser();

private:
    // Every object of the previous load goes, those outside the tree too; later, because
    // a caller up the stack may still hold one.
    void dropPreviousLoad(const UnitList &units, const GroupList &groups, const UserList &users);
    static const GroupList &chainOf(OrganizationalUnit *unit,
                                    QHash<OrganizationalUnit *, GroupList> &chains);
    static void appendMissing(GroupList &into, const GroupList &from);

    OrganizationalUnit *root;
    QPointer<LoadedObjects> loaded; // what made the objects of the last load, when one did
    UnitList m_units;
    GroupList m_groups;
    UserList m_users;
};

} // namespace ou
} // namespace logic
