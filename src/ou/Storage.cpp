#include "ou/Storage.h"

#include "ou/LinkGroup.h"
#include "ou/LinkUnit.h"
#include "ou/LinkUser.h"
#include "ou/OrganizationalUnit.h"
#include "ou/SecurityGroup.h"
#include "ou/User.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <type_traits>
#include <vector>

namespace logic {
namespace ou {

namespace {

template <typename List> auto findById(const List &list, int id) -> typename List::value_type
{
    for (auto *object : list) {
        if (object && object->id() == id)
            return object;
    }
    return nullptr;
}

// First object of each id, as the linear lookups would find it; a load looks up every link.
// A sorted vector rather than a hash: one allocation instead of one node per object.
template <typename T> class IdIndex {
public:
    template <typename List> explicit IdIndex(const List &list)
    {
        entries.reserve(size_t(list.size()));
        for (T *object : list) {
            if (object)
                entries.push_back({object->id(), object});
        }
        // Stable: of equal ids the earliest in the list stays first, and unique keeps it.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry &a, const Entry &b) { return a.id < b.id; });
        entries.erase(std::unique(entries.begin(), entries.end(),
                                  [](const Entry &a, const Entry &b) { return a.id == b.id; }),
                      entries.end());
    }

    T *value(int id, T *fallback) const
    {
        const auto at = std::lower_bound(entries.cbegin(), entries.cend(), id,
                                         [](const Entry &e, int key) { return e.id < key; });
        return at != entries.cend() && at->id == id ? at->object : fallback;
    }

private:
    struct Entry {
        int id;
        T *object;
    };
    std::vector<Entry> entries;
};

template <typename List>
IdIndex<std::remove_pointer_t<typename List::value_type>> indexById(const List &list)
{
    return IdIndex<std::remove_pointer_t<typename List::value_type>>(list);
}

// Resolves each link of the list against the index; links that find nothing are taken out.
// Every link is looked at once, whatever is taken out before it.
template <typename Links, typename Index, typename Attach>
void resolveLinks(Links &list, const Index &index, Attach attach)
{
    Links kept;
    for (auto *link : qAsConst(list)) {
        auto *object = link ? index.value(link->id(), nullptr) : nullptr;
        if (!object)
            continue;
        link->setObject(object);
        kept.append(link);
        attach(link);
    }
    list = kept;
}

} // namespace

Storage::Storage(QObject *parent)
    : QObject(parent)
    , root(new OrganizationalUnit(this))
{
    root->setEditable(false);
}

Storage::~Storage() = default;

OrganizationalUnit *Storage::findUnit(int id) const
{
    return findById(m_units, id);
}

SecurityGroup *Storage::findGroup(int id) const
{
    return findById(m_groups, id);
}

User *Storage::findUser(int id) const
{
    return findById(m_users, id);
}

void Storage::addUnit(OrganizationalUnit *unit)
{
    if (unit && unit->ownerUnit())
        unit->ownerUnit()->appendChild(unit, false);
}

void Storage::addGroup(SecurityGroup *group)
{
    if (!group)
        return;
    if (OrganizationalUnit *up = group->ownerUnit())
        up->appendGroup(group, false);
    group->setParent(this);
}

void Storage::addUser(User *user)
{
    if (!user)
        return;
    if (OrganizationalUnit *up = user->ownerUnit())
        up->appendUser(user, false);
    user->setParent(this);
    user->setPassword(PasswordValue(QString(), true));
}

void Storage::dropPreviousLoad(const UnitList &units, const GroupList &groups,
                               const UserList &users)
{
    // The holder of the incoming load, when a reply made it: its objects need no look-up below.
    LoadedObjects *incoming = nullptr;
    for (QObject *first : {static_cast<QObject *>(units.value(0)),
                           static_cast<QObject *>(groups.value(0)),
                           static_cast<QObject *>(users.value(0))}) {
        if (first) {
            incoming = qobject_cast<LoadedObjects *>(first->parent());
            break;
        }
    }
    if (incoming && (incoming->parent() != this || incoming == loaded))
        incoming = nullptr;
    // Sorted pointer vectors rather than hash sets: some twenty thousand objects per load, and
    // a set would allocate a node for each.
    std::vector<QObject *> keep;
    auto keepForeign = [&](QObject *o) {
        if (o && (!incoming || o->parent() != incoming))
            keep.push_back(o);
    };
    for (auto *o : units)
        keepForeign(o);
    for (auto *o : groups)
        keepForeign(o);
    for (auto *o : users)
        keepForeign(o);
    keep.push_back(root);
    std::sort(keep.begin(), keep.end());
    auto kept = [&keep](QObject *o) { return std::binary_search(keep.cbegin(), keep.cend(), o); };

    // The previous holder goes whole; what it holds needs no move. What stays is taken out.
    LoadedObjects *previous = loaded.data();
    for (QObject *o : keep) {
        if (previous && o->parent() == previous)
            o->setParent(incoming ? static_cast<QObject *>(incoming) : this);
    }
    std::vector<QObject *> doomed;
    auto add = [&](QObject *o) {
        if (o && (!previous || o->parent() != previous) && !kept(o))
            doomed.push_back(o);
    };
    for (auto *o : qAsConst(m_units))
        add(o);
    for (auto *o : qAsConst(m_groups))
        add(o);
    for (auto *o : qAsConst(m_users))
        add(o);
    // What joined the tree after the load, and what was handed over without joining it.
    QList<OrganizationalUnit *> pending{root};
    QSet<OrganizationalUnit *> seen{root};
    while (!pending.isEmpty()) {
        OrganizationalUnit *unit = pending.takeFirst();
        add(unit);
        for (auto *c : qAsConst(unit->children)) {
            if (c && !seen.contains(c)) {
                seen.insert(c);
                pending.append(c);
            }
        }
        for (auto *u : qAsConst(unit->users))
            add(u);
        for (auto *g : qAsConst(unit->groups))
            add(g);
    }
    for (QObject *child : children()) {
        if (qobject_cast<BaseObject *>(child))
            add(child);
    }

    root->children.clear();
    root->users.clear();
    root->groups.clear();
    root->linkedGroups.clear();
    root->admins.clear();
    loaded = incoming;
    if (!doomed.empty()) {
        std::sort(doomed.begin(), doomed.end());
        doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
        if (!previous)
            previous = new LoadedObjects(this);
        // Moved over in the order they became children, so that each leaves the front of the
        // child list.
        std::vector<bool> moved(doomed.size(), false);
        for (QObject *child : children()) {
            const auto at = std::lower_bound(doomed.cbegin(), doomed.cend(), child);
            if (at != doomed.cend() && *at == child && !moved[size_t(at - doomed.cbegin())]) {
                moved[size_t(at - doomed.cbegin())] = true;
                child->setParent(previous);
            }
        }
        for (size_t i = 0; i < doomed.size(); ++i) {
            if (!moved[i])
                doomed[i]->setParent(previous);
        }
    }
    // One holder freed later rather than an event per object.
    if (previous)
        previous->deleteLater();
}

const GroupList &Storage::chainOf(OrganizationalUnit *unit,
                                  QHash<OrganizationalUnit *, GroupList> &chains)
{
    static const GroupList none;
    if (!unit)
        return none;
    auto found = chains.constFind(unit);
    if (found != chains.constEnd())
        return *found;
    // Walked upwards as far as no unit repeats; each unit's list is its own links followed by
    // what its owner's chain adds.
    QList<OrganizationalUnit *> path;
    QSet<OrganizationalUnit *> seen;
    for (OrganizationalUnit *up = unit; up && !seen.contains(up) && !chains.contains(up);
         up = up->ownerUnit()) {
        seen.insert(up);
        path.append(up);
    }
    OrganizationalUnit *top = path.last()->ownerUnit();
    GroupList above = top && chains.contains(top) ? chains.value(top) : GroupList();
    for (int i = path.size() - 1; i >= 0; --i) {
        GroupList own = path.at(i)->linkedGroups;
        appendMissing(own, above);
        chains.insert(path.at(i), own);
        above = own;
    }
    return *chains.constFind(unit);
}

void Storage::appendMissing(GroupList &into, const GroupList &from)
{
    into.reserve(into.size() + from.size());
    for (SecurityGroup *group : from) {
        if (!into.contains(group))
            into.append(group);
    }
}

void Storage::reset(UnitList &units, GroupList &groups, UserList &users)
{
    emit beginResetData();

    dropPreviousLoad(units, groups, users);
    m_units = units;
    m_groups = groups;
    m_users = users;
    units.clear();
    groups.clear();
    users.clear();

    const auto unitIndex = indexById(m_units);
    const auto groupIndex = indexById(m_groups);
    const auto userIndex = indexById(m_users);

    for (OrganizationalUnit *unit : qAsConst(m_units)) {
        LinkObject<OrganizationalUnit> &owner = unit->ownerLink();
        const int ownerId = owner.id();
        OrganizationalUnit *up = ownerId == 0 ? root : unitIndex.value(ownerId, nullptr);
        // A unit under itself or under one of its own descendants would make the tree loop.
        if (up && up != root && unit->isAncestorOf(up))
            up = nullptr;
        owner.setObjectOnly(up);
        if (up) {
            owner.setStoredId(up->id());
            up->appendChild(unit, false);
        }
    }

    for (SecurityGroup *group : qAsConst(m_groups)) {
        LinkObject<OrganizationalUnit> &owner = group->ownerLink();
        OrganizationalUnit *up = unitIndex.value(owner.id(), nullptr);
        owner.setObjectOnly(up);
        if (up)
            up->appendGroup(group, false);
        group->setEditable(up && up->isEditable());
        resolveLinks(group->linkedUnits, unitIndex,
                     [group](LinkUnit *link) { link->appendLinkedGroup(group, false); });
        resolveLinks(group->linkedUsers, userIndex,
                     [group](LinkUser *link) { link->appendGroup(group, false); });
        resolveLinks(group->discoverableGroups, groupIndex,
                     [group](LinkGroup *link) { link->appendDiscoverableBy(group, false); });
    }

    for (User *user : qAsConst(m_users)) {
        LinkObject<OrganizationalUnit> &owner = user->ownerLink();
        OrganizationalUnit *up = unitIndex.value(owner.id(), nullptr);
        owner.setObjectOnly(up);
        if (up)
            up->appendUser(user, false);
        user->setEditable(up && up->isEditable());
        resolveLinks(user->adminUnits, unitIndex,
                     [user](LinkUnit *link) { link->appendAdmin(user, false); });
    }

    // The groups linked along each unit's owner chain, read once per unit rather than once per
    // user below it; the chains are taken before any unit inherits.
    QHash<OrganizationalUnit *, GroupList> chains;
    chains.reserve(m_units.size());
    for (User *user : qAsConst(m_users))
        appendMissing(user->groups, chainOf(user->ownerUnit(), chains));
    for (OrganizationalUnit *unit : qAsConst(m_units))
        appendMissing(unit->linkedGroups, chainOf(unit->ownerUnit(), chains));

    emit endResetData();
}

} // namespace ou
} // namespace logic
