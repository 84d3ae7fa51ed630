#pragma once

#include "app/StringValue.h"
#include "ou/BaseObject.h"

namespace logic {
namespace ou {

// A department: a node of the unit tree, with its users, its own security groups, the groups
// that link it and its administrators.
class OrganizationalUnit : public BaseObject {
    Q_OBJECT
    Q_PROPERTY(StringValue guid READ guid WRITE setGuid NOTIFY guidChanged)
    Q_PROPERTY(int priority READ priority WRITE setPriority NOTIFY priorityChanged)
    Q_PROPERTY(QString path READ path CONSTANT)
public:
    Q_INVOKABLE explicit OrganizationalUnit(QObject *parent = nullptr);

    StringValue guid() const { return m_guid; }
    int priority() const { return m_priority; }
    QString path() const;

    OrganizationalUnit *child(int position) const;
    int childCount() const { return children.size(); }
    int columnCount() const { return 1; }
    int row() const;
    int indexOfChild(OrganizationalUnit *unit) const { return children.indexOf(unit); }
    bool containsText(const QString &text) const;
    // True when `unit` is this unit or lies below it.
    bool isAncestorOf(const OrganizationalUnit *unit) const;

    void appendChild(OrganizationalUnit *unit, bool recursive);
    void removeChild(OrganizationalUnit *unit, bool recursive);
    void removeChild(int position);
    void appendGroup(SecurityGroup *group, bool recursive);
    void removeGroup(SecurityGroup *group, bool recursive);
    void appendUser(User *user, bool recursive);
    void removeUser(User *user, bool recursive);
    void appendLinkedGroup(SecurityGroup *group, bool recursive);
    void removeLinkedGroup(SecurityGroup *group, bool recursive);
    void appendAdmin(User *user, bool recursive);
    void removeAdmin(User *user, bool recursive);
    // Deletes every unit below, and the users and groups they own.
    void clearTree();

    OrganizationalUnit *clone() const;
    // The one link the models hand out for this unit.
    LinkUnit *link();

    void fromJson(const QJsonValue &json) override;
    QJsonValue toJson() const override;

    UnitList children;
    UserList users;
    GroupList groups;
    GroupList linkedGroups;
    UserList admins;

public slots:
    bool isValid() const override { return true; }
    void setOwner(logic::ou::LinkUnit *link, bool recursive = true) override;
    void setOwner(logic::ou::OrganizationalUnit *unit, bool recursive = true) override;
    void unsetOwner(bool recursive = true) override;
    void setGuid(const StringValue &guid);
    void setPriority(int priority);

signals:
    void guidChanged(const StringValue &guid);
    void priorityChanged(int priority);

private:
    StringValue m_guid;
    int m_priority = 0;
    LinkUnit *m_link = nullptr;
};

} // namespace ou
} // namespace logic
