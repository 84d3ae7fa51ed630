#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QObject>

#include <algorithm>
#include <vector>

// Small helpers over lists of links, matched by the effective id of each entry.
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
        ids.push_back(element.toInt(-1));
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
