/*
 * Keeps one node of the unit tree and the lists that tie it to users and groups. Most relations
 * have two sides: with `recursive` true, a change to a list also tells the other object, which is
 * called with false so that the update does not bounce back. Walks up or down the tree remember
 * the units they have met, because the data may loop. Ownership itself is set and dropped by the
 * base class.
 */
#include "ou/OrganizationalUnit.h"

#include "common/Helpers.h"
#include "ou/LinkGroup.h"
#include "ou/LinkListOps.h"
#include "ou/LinkUnit.h"
#include "ou/LinkUser.h"
#include "ou/SecurityGroup.h"
#include "ou/User.h"

#include <QDebug>
#include <QJsonObject>
#include <QPointer>
#include <QSet>

namespace logic {
namespace ou {

OrganizationalUnit::OrganizationalUnit(QObject *parent)
    : BaseObject(parent)
{
    // A base class member, so it is assigned here and not in the initializer list.
    m_isEditable = true;
}

QString OrganizationalUnit::path() const
{
    // Owner chains come from the server; one that loops must still end.
    QString result = m_name.value();
    // Starts with this unit, so a loop back to it ends the walk. If A and B own each other, the
    // path of A is "B/A".
    QSet<const OrganizationalUnit *> seen{this};
    for (const OrganizationalUnit *up = ownerUnit(); up && !seen.contains(up);
         up = up->ownerUnit()) {
        seen.insert(up);
        // Names are put in front while climbing: Sales, owned by Europe, owned by Root, becomes
        // "Root/Europe/Sales".
        result.prepend(up->name().value() + QLatin1Char('/'));
    }
    return result;
}

OrganizationalUnit *OrganizationalUnit::child(int position) const
{
    if (position < 0 || position >= children.size()) {
        // A bad index is logged and answered with null, so callers must test the result.
        qCritical() << "logic::ou::OrganizationalUnit* logic::ou::OrganizationalUnit::child(int)"
                    << "bad index " << position;
        return nullptr;
    }
    return children.at(position);
}

int OrganizationalUnit::row() const
{
    const OrganizationalUnit *up = ownerUnit();
    // A unit with no owner is row 0. The result is -1 when the owner is set but does not list this
    // unit, as can happen after a one-sided change. The cast is needed because the list holds
    // non-const pointers.
    return up ? up->children.indexOf(const_cast<OrganizationalUnit *>(this)) : 0;
}

bool OrganizationalUnit::containsText(const QString &text) const
{
    // Searches this unit and all below it with its own stack instead of recursion, so a deep tree
    // cannot exhaust the call stack.
    QSet<const OrganizationalUnit *> seen;
    QList<const OrganizationalUnit *> stack{this};
    while (!stack.isEmpty()) {
        const OrganizationalUnit *unit = stack.takeLast();
        if (!unit || seen.contains(unit))
            continue;
        seen.insert(unit);
        if (unit->name().value().contains(text, Qt::CaseInsensitive))
            return true;
        // Pushed last to first, so that takeLast visits the first child first.
        for (int i = unit->children.size() - 1; i >= 0; --i)
            stack.append(unit->children.at(i));
    }
    return false;
}

bool OrganizationalUnit::isAncestorOf(const OrganizationalUnit *unit) const
{
    // Climbs from `unit` towards the root, which costs the depth of the tree and not its size. A
    // null unit gives false.
    QSet<const OrganizationalUnit *> seen;
    for (; unit && !seen.contains(unit); unit = unit->ownerUnit()) {
        if (unit == this)
            return true;
        seen.insert(unit);
    }
    return false;
}

void OrganizationalUnit::appendChild(OrganizationalUnit *unit, bool recursive)
{
    // appendOnce is false for null or a repeat, so the unit is not touched then. With `recursive`
    // false only this list changes, and the caller has to set the owner.
    if (links::appendOnce(children, unit) && recursive)
        unit->setOwner(this, false);
}

void OrganizationalUnit::removeChild(OrganizationalUnit *unit, bool recursive)
{
    // The owner is unset only if the unit was really listed here, so a unit that belongs elsewhere
    // keeps its owner.
    if (links::removeOnce(children, unit) && recursive)
        unit->unsetOwner(false);
}

void OrganizationalUnit::removeChild(int position)
{
    // Removes the list entry only; the unit's owner stays as it was. Positions out of range are
    // ignored.
    if (position >= 0 && position < children.size())
        children.removeAt(position);
}

void OrganizationalUnit::appendGroup(SecurityGroup *group, bool recursive)
{
    if (links::appendOnce(groups, group) && recursive)
        group->setOwner(this, false);
}

void OrganizationalUnit::removeGroup(SecurityGroup *group, bool recursive)
{
    if (links::removeOnce(groups, group) && recursive)
        group->unsetOwner(false);
}

void OrganizationalUnit::appendUser(User *user, bool recursive)
{
    if (links::appendOnce(users, user) && recursive)
        user->setOwner(this, false);
}

void OrganizationalUnit::removeUser(User *user, bool recursive)
{
    if (links::removeOnce(users, user) && recursive)
        user->unsetOwner(false);
}

void OrganizationalUnit::appendLinkedGroup(SecurityGroup *group, bool recursive)
{
    // A link is not ownership: the group keeps its owner and records this unit among its linked
    // units.
    if (links::appendOnce(linkedGroups, group) && recursive)
        group->appendLinkedUnit(this, false);
}

void OrganizationalUnit::removeLinkedGroup(SecurityGroup *group, bool recursive)
{
    if (links::removeOnce(linkedGroups, group) && recursive)
        group->removeLinkedUnit(this, false);
}

void OrganizationalUnit::appendAdmin(User *user, bool recursive)
{
    if (links::appendOnce(admins, user) && recursive)
        user->appendAdminUnit(this, false);
}

void OrganizationalUnit::removeAdmin(User *user, bool recursive)
{
    if (links::removeOnce(admins, user) && recursive)
        user->removeAdminUnit(this, false);
}

void OrganizationalUnit::clearTree()
{
    // Collected first, each once, so that a looping or shared entry is never deleted twice.
    QSet<QObject *> seen{this};
    // QPointer turns null when its object is deleted, so an entry that already went with its
    // QObject parent is skipped by deleting null.
    QVector<QPointer<QObject>> doomed;
    QList<OrganizationalUnit *> pending{this};
    while (!pending.isEmpty()) {
        OrganizationalUnit *unit = pending.takeFirst();
        for (OrganizationalUnit *c : qAsConst(unit->children)) {
            if (c && !seen.contains(c)) {
                seen.insert(c);
                pending.append(c);
            }
        }
        for (User *u : qAsConst(unit->users)) {
            if (u && !seen.contains(u)) {
                seen.insert(u);
                doomed.append(u);
            }
        }
        for (SecurityGroup *g : qAsConst(unit->groups)) {
            if (g && !seen.contains(g)) {
                seen.insert(g);
                doomed.append(g);
            }
        }
        // This unit itself survives, with empty lists. Others are added after their own users and
        // groups, so the reverse loop deletes the unit first and then whatever did not go with it.
        if (unit != this)
            doomed.append(unit);
        // Emptied before anything is deleted, so no unit of the tree still lists a dead child,
        // user or group.
        unit->children.clear();
        unit->users.clear();
        unit->groups.clear();
    }
    // Deepest first: a unit may be the QObject parent of the units below it.
    for (int i = doomed.size() - 1; i >= 0; --i)
        delete doomed.at(i).data();
}

OrganizationalUnit *OrganizationalUnit::clone() const
{
    // The copy is a QObject child of the original. Its lists hold the same pointers, not copies of
    // the entries, so calling clearTree on the copy would delete the original's objects.
    auto *copy = new OrganizationalUnit(const_cast<OrganizationalUnit *>(this));
    copy->copyCommon(*this);
    copy->m_guid = m_guid;
    copy->m_priority = m_priority;
    copy->children = children;
    copy->users = users;
    copy->groups = groups;
    copy->linkedGroups = linkedGroups;
    copy->admins = admins;
    return copy;
}

LinkUnit *OrganizationalUnit::link()
{
    // Made on first use and owned by this unit, so repeated calls give the same pointer.
    if (!m_link)
        m_link = new LinkUnit(this);
    return m_link;
}

void OrganizationalUnit::fromJson(const QJsonValue &json)
{
    // Anything but an object leaves the unit unchanged.
    if (!json.isObject())
        return;
    const QJsonObject o = json.toObject();
    readCommon(o, QLatin1String("parent_ou_id"));
    // Fields are written directly, so loading emits neither guidChanged nor priorityChanged.
    m_guid = StringValue(o.value(QLatin1String("guid")).toString());
    m_priority = jsonNumberToInt(o.value(QLatin1String("priority")));
}

QJsonValue OrganizationalUnit::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), m_id},
                       {QStringLiteral("name"), m_name.value()},
                       {QStringLiteral("guid"), m_guid.value()},
                       {QStringLiteral("priority"), m_priority},
                       {QStringLiteral("parent_ou_id"), ownerId()}};
}

void OrganizationalUnit::setOwner(LinkUnit *link, bool recursive)
{
    // The link and unit overloads both end in changeOwner, so the steps are kept in one place.
    changeOwner(link, recursive, Kind::Unit);
}

void OrganizationalUnit::setOwner(OrganizationalUnit *unit, bool recursive)
{
    changeOwner(unit, recursive, Kind::Unit);
}

void OrganizationalUnit::unsetOwner(bool recursive)
{
    dropOwner(recursive, Kind::Unit);
}

void OrganizationalUnit::setGuid(const StringValue &guid)
{
    // Setting an equal value emits nothing, which keeps a two-way QML binding from looping.
    if (m_guid == guid)
        return;
    m_guid = guid;
    emit guidChanged(m_guid);
}

void OrganizationalUnit::setPriority(int priority)
{
    if (m_priority == priority)
        return;
    m_priority = priority;
    emit priorityChanged(m_priority);
}

} // namespace ou
} // namespace logic

#include "moc_OrganizationalUnit.cpp"
