/*
 * Declares a group that holds links to units, users and other groups, and offers its guid and
 * priority as notifying properties. The lists are public, but going through the append and remove
 * methods with recursive set is what keeps both ends of a link in step.
 */
#pragma once

#include "app/StringValue.h"
#include "ou/BaseObject.h"

namespace logic {
namespace ou {

// A security group: the units and users it holds and the groups it can see.
class SecurityGroup : public BaseObject {
    Q_OBJECT
    Q_PROPERTY(StringValue guid READ guid WRITE setGuid NOTIFY guidChanged)
    Q_PROPERTY(int priority READ priority WRITE setPriority NOTIFY priorityChanged)
public:
    Q_INVOKABLE explicit SecurityGroup(QObject *parent = nullptr);

    StringValue guid() const { return m_guid; }
    int priority() const { return m_priority; }

    void appendLinkedUnit(OrganizationalUnit *unit, bool recursive);
    void removeLinkedUnit(OrganizationalUnit *unit, bool recursive);
    void appendLinkedUser(User *user, bool recursive);
    void removeLinkedUser(User *user, bool recursive);
    void appendDiscoverable(SecurityGroup *group, bool recursive);
    void removeDiscoverable(SecurityGroup *group, bool recursive);
    void appendDiscoverableBy(SecurityGroup *group, bool recursive);
    void removeDiscoverableBy(SecurityGroup *group, bool recursive);

    LinkGroup *link();

    void fromJson(const QJsonValue &json) override;
    QJsonValue toJson() const override;

    LinkUnitList linkedUnits;
    LinkUserList linkedUsers;
    LinkGroupList discoverableGroups;
    // The reverse of discoverableGroups: when A lists B there, B lists A here.
    GroupList discoverableBy;

public slots:
    bool isValid() const override { return true; }
    // A literal nullptr fits both overloads and does not compile; call unsetOwner to drop the
    // owner. The types are written in full because moc records parameter types by their text.
    void setOwner(logic::ou::LinkUnit *link, bool recursive = true) override;
    void setOwner(logic::ou::OrganizationalUnit *unit, bool recursive = true) override;
    void unsetOwner(bool recursive = true) override;
    virtual logic::ou::SecurityGroup *clone();
    void setGuid(const StringValue &guid);
    void setPriority(int priority);

signals:
    void guidChanged(const StringValue &guid);
    void priorityChanged(int priority);

private:
    StringValue m_guid;
    // Neither fromJson nor toJson touches it; it changes only through setPriority.
    int m_priority = 0;
    LinkGroup *m_link = nullptr;
};

} // namespace ou
} // namespace logic
