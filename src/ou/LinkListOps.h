#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QObject>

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
    for (const QJsonValue &element : value.toArray()) {
        const int id = element.toInt(-1);
        if (indexOfId(list, id) < 0)
            list.append(new Link(id, owner));
    }
}

} // namespace links
} // namespace ou
} // namespace logic
