/*
 * Implements the three link classes as thin forwarders over the pointer in LinkObject. Reads
 * answer from the object when it is set, else with a substitute; changes are passed on, or dropped
 * when there is no object. A link made from an object is its QObject child, while one made from an
 * id belongs to the given parent and needs its object set later.
 */
#include "ou/LinkGroup.h"
#include "ou/LinkUnit.h"
#include "ou/LinkUser.h"
#include "ou/OrganizationalUnit.h"
#include "ou/SecurityGroup.h"
#include "ou/User.h"

namespace logic {
namespace ou {

namespace {
// Kind "user" with id 7 gives "user 7". A link that was given no id shows -1, the default in
// LinkObject.
NotEmptyString fallback(const char *kind, int id)
{
    return NotEmptyString(QStringLiteral("%1 %2").arg(QLatin1String(kind)).arg(id));
}
} // namespace

LinkUnit::LinkUnit(QObject *parent)
    : QObject(parent)
{
}

// Only the number is known here; the object stays null until setObject or setObjectOnly is called.
LinkUnit::LinkUnit(int id, QObject *parent)
    : QObject(parent)
    , LinkObject(id)
{
}

LinkUnit::LinkUnit(OrganizationalUnit *unit)
    : QObject(unit)
{
    // Also copies the id. If the unit has id 0 now and 12 later, id() answers 12 through the
    // object while storedId() still says 0.
    setObject(unit);
}

NotEmptyString LinkUnit::name() const
{
    return m_object ? m_object->name() : fallback("unit", m_id);
}

QString LinkUnit::path() const
{
    // Unlike name(), an unresolved link has no substitute text here, so an empty path can mean
    // that the unit is not known.
    return m_object ? m_object->path() : QString();
}

bool LinkUnit::isEditable() const
{
    return m_object && m_object->isEditable();
}

void LinkUnit::appendChild(OrganizationalUnit *unit, bool recursive)
{
    // A dropped call leaves no log entry or result; a caller that must know can ask hasObject()
    // first.
    if (m_object)
        m_object->appendChild(unit, recursive);
}

void LinkUnit::removeChild(OrganizationalUnit *unit, bool recursive)
{
    if (m_object)
        m_object->removeChild(unit, recursive);
}

void LinkUnit::appendGroup(SecurityGroup *group, bool recursive)
{
    if (m_object)
        m_object->appendGroup(group, recursive);
}

void LinkUnit::removeGroup(SecurityGroup *group, bool recursive)
{
    if (m_object)
        m_object->removeGroup(group, recursive);
}

void LinkUnit::appendUser(User *user, bool recursive)
{
    if (m_object)
        m_object->appendUser(user, recursive);
}

void LinkUnit::removeUser(User *user, bool recursive)
{
    if (m_object)
        m_object->removeUser(user, recursive);
}

void LinkUnit::appendLinkedGroup(SecurityGroup *group, bool recursive)
{
    if (m_object)
        m_object->appendLinkedGroup(group, recursive);
}

void LinkUnit::appendAdmin(User *user, bool recursive)
{
    if (m_object)
        m_object->appendAdmin(user, recursive);
}

LinkUser::LinkUser(QObject *parent)
    : QObject(parent)
{
}

LinkUser::LinkUser(int id, QObject *parent)
    : QObject(parent)
    , LinkObject(id)
{
}

LinkUser::LinkUser(User *user)
    : QObject(user)
{
    setObject(user);
}

LatinValue LinkUser::login() const
{
    // The fallback text passes through LatinValue, so it is subject to that type's rules.
    return m_object ? m_object->login() : LatinValue(fallback("user", m_id).value());
}

NotEmptyString LinkUser::name() const
{
    return m_object ? m_object->name() : fallback("user", m_id);
}

bool LinkUser::isEditable() const
{
    return m_object && m_object->isEditable();
}

void LinkUser::appendGroup(SecurityGroup *group, bool recursive)
{
    if (m_object)
        m_object->appendGroup(group, recursive);
}

LinkGroup::LinkGroup(QObject *parent)
    : QObject(parent)
{
}

LinkGroup::LinkGroup(int id, QObject *parent)
    : QObject(parent)
    , LinkObject(id)
{
}

LinkGroup::LinkGroup(SecurityGroup *group)
    : QObject(group)
{
    setObject(group);
}

NotEmptyString LinkGroup::name() const
{
    return m_object ? m_object->name() : fallback("group", m_id);
}

bool LinkGroup::isEditable() const
{
    return m_object && m_object->isEditable();
}

void LinkGroup::appendDiscoverable(SecurityGroup *group, bool recursive)
{
    if (m_object)
        m_object->appendDiscoverable(group, recursive);
}

void LinkGroup::appendDiscoverableBy(SecurityGroup *group, bool recursive)
{
    if (m_object)
        m_object->appendDiscoverableBy(group, recursive);
}

} // namespace ou
} // namespace logic

#include "moc_LinkGroup.cpp"
#include "moc_LinkUnit.cpp"
#include "moc_LinkUser.cpp"
