/*
 * Keeps a security group's links to units, users and other groups in step with the other end. A
 * change made with recursive set edits the list here, then calls the matching method of the other
 * object with recursive false, which ends the exchange. A load runs in two steps: fromJson stores
 * bare ids as links, and Storage::reset later finds the objects behind them.
 */
#include "ou/SecurityGroup.h"

#include "ou/LinkGroup.h"
#include "ou/LinkListOps.h"
#include "ou/LinkUnit.h"
#include "ou/LinkUser.h"
#include "ou/OrganizationalUnit.h"
#include "ou/User.h"

#include <QJsonObject>

namespace logic {
namespace ou {

SecurityGroup::SecurityGroup(QObject *parent)
    : BaseObject(parent)
{
}

void SecurityGroup::appendLinkedUnit(OrganizationalUnit *unit, bool recursive)
{
    // recursive is tested last because the list must change even when it is false. A call with
    // true adds the unit here, then the unit adds this group with false and stops. If the helper
    // returns false, the other side is not called.
    if (unit && links::appendObject<LinkUnit>(linkedUnits, unit) && recursive)
        unit->appendLinkedGroup(this, false);
}

void SecurityGroup::removeLinkedUnit(OrganizationalUnit *unit, bool recursive)
{
    if (unit && links::removeId(linkedUnits, unit->id()) && recursive)
        unit->removeLinkedGroup(this, false);
}

void SecurityGroup::appendLinkedUser(User *user, bool recursive)
{
    if (user && links::appendObject<LinkUser>(linkedUsers, user) && recursive)
        user->appendGroup(this, false);
}

void SecurityGroup::removeLinkedUser(User *user, bool recursive)
{
    if (user && links::removeId(linkedUsers, user->id()) && recursive)
        user->removeGroup(this, false);
}

void SecurityGroup::appendDiscoverable(SecurityGroup *group, bool recursive)
{
    if (group && links::appendObject<LinkGroup>(discoverableGroups, group) && recursive)
        group->appendDiscoverableBy(this, false);
}

void SecurityGroup::removeDiscoverable(SecurityGroup *group, bool recursive)
{
    if (group && links::removeId(discoverableGroups, group->id()) && recursive)
        group->removeDiscoverableBy(this, false);
}

void SecurityGroup::appendDiscoverableBy(SecurityGroup *group, bool recursive)
{
    // This list holds plain group pointers and is not read by fromJson; it is filled from the
    // other end, when some group makes this one discoverable.
    if (links::appendOnce(discoverableBy, group) && recursive)
        group->appendDiscoverable(this, false);
}

void SecurityGroup::removeDiscoverableBy(SecurityGroup *group, bool recursive)
{
    if (links::removeOnce(discoverableBy, group) && recursive)
        group->removeDiscoverable(this, false);
}

LinkGroup *SecurityGroup::link()
{
    if (!m_link)
        m_link = new LinkGroup(this);
    return m_link;
}

void SecurityGroup::fromJson(const QJsonValue &json)
{
    // Anything but an object leaves the group as it was.
    if (!json.isObject())
        return;
    const QJsonObject o = json.toObject();
    readCommon(o, QLatin1String("owner_ou_id"));
    m_guid = StringValue(o.value(QLatin1String("guid")).toString());
    links::readIds<LinkUser>(linkedUsers, o.value(QLatin1String("linked_users_ids")), this);
    links::readIds<LinkUnit>(linkedUnits, o.value(QLatin1String("linked_org_units_ids")), this);
    links::readIds<LinkGroup>(discoverableGroups,
                              o.value(QLatin1String("discoverable_sec_group_ids")), this);
}

QJsonValue SecurityGroup::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), m_id},
                       {QStringLiteral("name"), m_name.value()},
                       {QStringLiteral("guid"), m_guid.value()},
                       {QStringLiteral("owner_ou_id"), ownerId()}};
}

void SecurityGroup::setOwner(LinkUnit *link, bool recursive)
{
    changeOwner(link, recursive, Kind::Group);
}

void SecurityGroup::setOwner(OrganizationalUnit *unit, bool recursive)
{
    changeOwner(unit, recursive, Kind::Group);
}

void SecurityGroup::unsetOwner(bool recursive)
{
    dropOwner(recursive, Kind::Group);
}

SecurityGroup *SecurityGroup::clone()
{
    auto *copy = new SecurityGroup(this);
    copy->copyCommon(*this);
    copy->m_guid = m_guid;
    // Only pointers are copied, so both groups share the link objects, while adding or removing
    // entries in one list leaves the other alone. The append methods are bypassed, so the units,
    // users and groups do not learn of the copy.
    copy->linkedUnits = linkedUnits;
    copy->linkedUsers = linkedUsers;
    copy->discoverableGroups = discoverableGroups;
    copy->discoverableBy = discoverableBy;
    return copy;
}

void SecurityGroup::setGuid(const StringValue &guid)
{
    // An equal value emits nothing, which keeps two properties bound to each other from notifying
    // forever.
    if (m_guid == guid)
        return;
    m_guid = guid;
    emit guidChanged(m_guid);
}

void SecurityGroup::setPriority(int priority)
{
    if (m_priority == priority)
        return;
    m_priority = priority;
    emit priorityChanged(m_priority);
}

} // namespace ou
} // namespace logic

#include "moc_SecurityGroup.cpp"
