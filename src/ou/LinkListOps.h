#pragma once

#include "common/Helpers.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QObject>

#include <algorithm>
#include <vector>

// Small helpers over the organisation's lists: links matched by the effective id of each entry,
// plain object lists by pointer.
namespace logic {
namespace ou {
namespace links {

template <typename List> int indexOfId(const List &list, int id)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i) && list.at(i)->id() == id)
            return i;
    }
    return -1;
}

// Appends a link made from the object unless an entry with its id is there; true when added.
template <typename Link, typename List, typename T> bool appendObject(List &list, T *object)
{
    if (indexOfId(list, object->id()) >= 0)
        return false;
    list.append(new Link(object));
    return true;
}

template <typename List> bool removeId(List &list, int id)
{
    const int at = indexOfId(list, id);
    if (at < 0)
        return false;
    list.removeAt(at);
    return true;
}

// Adds `object` unless it is null or listed already; true when added.
template <typename List, typename T> bool appendOnce(List &list, T *object)
{
    if (!object || list.contains(object))
        return false;
    list.append(object);
    return true;
}

// Drops `object`; true when it was listed.
template <typename List, typename T> bool removeOnce(List &list, T *object)
{
    return object && list.removeOne(object);
}

// Pending-change rules over a cache list's `source`, `added` and `removed`. Entries are matched
// by id: the link roles hand out one link per object, and a page may hold another link to the
// same object. A removed entry comes back, else a new one is added once; true on a change.
template <typename Cache, typename Entry> bool addPending(Cache *cache, Entry *entry)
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

// An added entry is dropped, else the source's own entry goes into the removed list.
template <typename Cache, typename Entry> bool removePending(Cache *cache, Entry *entry)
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

// The list becomes the ids of the array, first occurrence kept, each a new link whose parent
// is `owner`; anything but an array leaves it empty.
template <typename Link, typename List>
void readIds(List &list, const QJsonValue &value, QObject *owner)
{
    list = List();
    if (!value.isArray())
        return;
    const QJsonArray array = value.toArray();
    std::vector<int> ids;
    ids.reserve(size_t(array.size()));
    for (const QJsonValue &element : array)
        ids.push_back(jsonNumberToInt(element, -1));
    // Repeats found through a sorted copy: a group may list hundreds of members, and a search of
    // the links made so far for each would grow with the square of that.
    std::vector<int> distinct(ids);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<bool> taken(distinct.size(), false);
    list.reserve(int(distinct.size()));
    for (const int id : ids) {
        const size_t at =
            size_t(std::lower_bound(distinct.cbegin(), distinct.cend(), id) - distinct.cbegin());
        if (taken[at])
            continue;
        taken[at] = true;
        list.append(new Link(id, owner));
    }
}

} // namespace links
} // namespace ou
} // namespace logic
