/*
 * Holds changes to a list that are waiting for the server's confirmation, next to a pointer to the
 * list they are meant for. An editor collects entries in the two pending lists, a command carries
 * them to the server, and on success they are applied to the source and cleared. The template
 * holds the data; a small QObject class per list type adds parent ownership and lets callers watch
 * the object through a QPointer.
 */
#pragma once

#include "ou/OuLists.h"

#include <QObject>

namespace logic {
namespace ou {

// Pending changes over one list of one object: the list itself stays as it is until the server
// has confirmed what `added` and `removed` hold.
template <typename L> class CacheList {
public:
    // Both pending lists start empty, so a new object has no changes to send.
    explicit CacheList(L *source)
        : source(source)
    {
    }

    // Counts pending entries only and does not compare them with the source.
    bool hasChanges() const { return !added.isEmpty() || !removed.isEmpty(); }

    // Not owned: it points into the unit or group being edited, which has to outlive this object.
    L *source;
    L added;
    L removed;
};

// A separate class is needed because moc does not support templates with Q_OBJECT. QObject has to
// stay the first base class, which moc requires too. The classes below follow the same pattern.
class CacheUserList : public QObject, public CacheList<UserList> {
    Q_OBJECT
public:
    CacheUserList(UserList *source, QObject *parent)
        : QObject(parent)
        , CacheList(source)
    {
    }
};

// Holds links instead of users; a link may have no loaded object behind it, which matters when the
// changes are applied.
class CacheLinkUserList : public QObject, public CacheList<LinkUserList> {
    Q_OBJECT
public:
    CacheLinkUserList(LinkUserList *source, QObject *parent)
        : QObject(parent)
        , CacheList(source)
    {
    }
};

class CacheLinkUnitList : public QObject, public CacheList<LinkUnitList> {
    Q_OBJECT
public:
    CacheLinkUnitList(LinkUnitList *source, QObject *parent)
        : QObject(parent)
        , CacheList(source)
    {
    }
};

class CacheLinkGroupList : public QObject, public CacheList<LinkGroupList> {
    Q_OBJECT
public:
    CacheLinkGroupList(LinkGroupList *source, QObject *parent)
        : QObject(parent)
        , CacheList(source)
    {
    }
};

class CacheUnitList : public QObject, public CacheList<UnitList> {
    Q_OBJECT
public:
    CacheUnitList(UnitList *source, QObject *parent)
        : QObject(parent)
        , CacheList(source)
    {
    }
};

class CacheGroupList : public QObject, public CacheList<GroupList> {
    Q_OBJECT
public:
    CacheGroupList(GroupList *source, QObject *parent)
        : QObject(parent)
        , CacheList(source)
    {
    }
};

} // namespace ou
} // namespace logic
