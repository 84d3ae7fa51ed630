#pragma once

#include "contacts/ZDModelAbstract.h"

#include <QHash>
#include <QVector>

// The first item with each id, in list order, for lists too long to scan per lookup. Rebuilt
// lazily after a removal or after any item changed its id.
template <class T> class IdIndex {
public:
    T *find(const QVector<T *> &items, int id)
    {
        if (stale())
            rebuild(items);
        return first.value(id, nullptr);
    }

    // Called after `item` was appended to the list the index covers.
    void added(T *item)
    {
        if (!stale() && !first.contains(item->id()))
            first.insert(item->id(), item);
    }

    void invalidate()
    {
        built = false;
        first.clear();
    }

private:
    bool stale() const { return !built || generation != ZDModelAbstract::idGeneration(); }

    void rebuild(const QVector<T *> &items)
    {
        first.clear();
        first.reserve(items.size());
        for (T *item : items) {
            if (!first.contains(item->id()))
                first.insert(item->id(), item);
        }
        generation = ZDModelAbstract::idGeneration();
        built = true;
    }

    QHash<int, T *> first;
    quint64 generation = 0;
    bool built = false;
};
