/*
 * Presents the units as a tree model without copying them: an index carries a unit pointer, and
 * its row is the unit's position in its owner's children. Lookups go through unitOf(), which maps
 * the invalid index to root. append(), move() and remove() change the child lists themselves and
 * wrap the change in the begin and end calls that views need, but only where isShown() finds the
 * owner reachable from root. Changing a shown unit's children outside such calls or a reset would
 * leave views with stale indexes.
 */
#include "admin/UnitModel.h"

#include "ou/LinkUnit.h"
#include "ou/OrganizationalUnit.h"
#include "ou/Storage.h"

#include <QDebug>
#include <QSet>

namespace presenter {
namespace ou {

using logic::ou::OrganizationalUnit;

UnitModel::UnitModel(logic::ou::Storage *storage, QObject *parent)
    : QAbstractItemModel(parent)
    , root(storage->rootUnit())
    , storage(storage)
{
}

OrganizationalUnit *UnitModel::unitOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<OrganizationalUnit *>(index.internalPointer()) : root;
}

QModelIndex UnitModel::index(int row, int column, const QModelIndex &parent) const
{
    // hasIndex() checks row and column against rowCount() and columnCount() and refuses negative
    // ones.
    if (!hasIndex(row, column, parent))
        return {};
    OrganizationalUnit *up = unitOf(parent);
    OrganizationalUnit *unit = up ? up->children.value(row) : nullptr;
    return unit ? createIndex(row, column, unit) : QModelIndex();
}

QModelIndex UnitModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    // Top-level units have root as their owner and report an invalid parent, since root itself has
    // no index. Other parents are given in column 0, the column under which rowCount() reports
    // children.
    OrganizationalUnit *up = unitOf(index)->ownerUnit();
    if (!up || up == root)
        return {};
    return createIndex(up->row(), 0, up);
}

int UnitModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    OrganizationalUnit *unit = unitOf(parent);
    return unit ? unit->childCount() : 0;
}

int UnitModel::columnCount(const QModelIndex &parent) const
{
    OrganizationalUnit *unit = unitOf(parent);
    return unit ? unit->columnCount() : 1;
}

QVariant UnitModel::data(const QModelIndex &index, int role) const
{
    // An invalid index is caught here because unitOf() would turn it into root.
    OrganizationalUnit *unit = index.isValid() ? unitOf(index) : nullptr;
    if (!unit)
        return {};
    switch (role) {
    case NameRole:
        return unit->name().value();
    case UnitRole:
        return QVariant::fromValue(unit);
    case LinkUnitRole:
        return QVariant::fromValue(unit->link());
    case EditableRole:
        return unit->isEditable();
    case RemovableRole:
        return unit->isEditable() && unit->children.isEmpty() && unit->users.isEmpty();
    default:
        return {};
    }
}

Qt::ItemFlags UnitModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? QAbstractItemModel::flags(index) : Qt::NoItemFlags;
}

QHash<int, QByteArray> UnitModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    names.insert(NameRole, "name");
    names.insert(UnitRole, "unit");
    names.insert(LinkUnitRole, "linkunit");
    names.insert(EditableRole, "isEditable");
    names.insert(RemovableRole, "isRemovable");
    return names;
}

bool UnitModel::isShown(OrganizationalUnit *unit) const
{
    // The set ends the walk if owner links form a loop: a unit met twice gives false. A null unit
    // gives false too, and root itself gives true.
    QSet<OrganizationalUnit *> seen;
    for (; unit && !seen.contains(unit); unit = unit->ownerUnit()) {
        if (unit == root)
            return true;
        seen.insert(unit);
    }
    return false;
}

QModelIndex UnitModel::indexOf(OrganizationalUnit *unit) const
{
    // An invalid result can mean root or a unit that isn't shown, so callers that pass it to a
    // begin call test isShown() first.
    if (!unit || unit == root || !isShown(unit))
        return {};
    OrganizationalUnit *up = unit->ownerUnit();
    if (!up)
        return {};
    const int row = up->indexOfChild(unit);
    return row < 0 ? QModelIndex() : createIndex(row, 0, unit);
}

void UnitModel::append(OrganizationalUnit *unit)
{
    if (!unit)
        return;
    OrganizationalUnit *up = unit->ownerUnit();
    if (!up) {
        unit->setOwner(root, false);
        up = root;
    }
    // The storage lists the unit even when its owner isn't shown. This check and the next keep a
    // repeated append from adding it twice.
    if (!storage->units().contains(unit))
        storage->units().append(unit);
    if (up->children.contains(unit))
        return;
    // Under a unit outside the tree nothing is shown.
    if (!isShown(up)) {
        up->appendChild(unit, false);
        return;
    }
    // The new row goes last: with 3 children already there it is row 3. beginInsertRows() has to
    // come before the list changes.
    const int row = up->childCount();
    beginInsertRows(indexOf(up), row, row);
    up->appendChild(unit, false);
    endInsertRows();
}

void UnitModel::update(OrganizationalUnit *unit)
{
    const QModelIndex i = indexOf(unit);
    // An empty role list tells the views that all roles may have changed.
    if (i.isValid())
        emit dataChanged(i, i, {});
}

void UnitModel::move(OrganizationalUnit *unit, OrganizationalUnit *owner)
{
    if (!unit)
        return;
    OrganizationalUnit *to = owner ? owner : root;
    OrganizationalUnit *from = unit->ownerUnit();
    // Nothing moves under itself: the tree would loop.
    if (unit->isAncestorOf(to) || from == to)
        return;
    const int row = from ? from->indexOfChild(unit) : -1;
    if (row < 0) {
        // Not shown anywhere yet: it only appears under its new owner.
        unit->setOwner(to, false);
        // append() reads the owner just set and does its own row signalling, so no begin call is
        // open here.
        append(unit);
        return;
    }
    // Either end may lie outside the tree (a unit whose owner the server never sent): the views
    // see a move, a removal, an insertion or nothing.
    const bool fromShown = isShown(from);
    const bool toShown = isShown(to);
    // Counted before the change, as beginMoveRows() expects. Since from and to differ, taking the
    // unit out doesn't shift this position: a unit moved from row 1 to an owner with 2 children
    // becomes row 2 there.
    const int last = to->childCount();
    if (fromShown && toShown)
        beginMoveRows(indexOf(from), row, row, indexOf(to), last);
    else if (fromShown)
        beginRemoveRows(indexOf(from), row, row);
    else if (toShown)
        beginInsertRows(indexOf(to), last, last);
    // The begin calls above took their indexes from the lists as they were, so the lists change
    // only now. The same two flags then pick the end call that matches.
    from->removeChild(row);
    unit->setOwner(to, true);
    to->appendChild(unit, true);
    if (fromShown && toShown)
        endMoveRows();
    else if (fromShown)
        endRemoveRows();
    else if (toShown)
        endInsertRows();
}

void UnitModel::remove(OrganizationalUnit *unit)
{
    if (!unit)
        return;
    OrganizationalUnit *up = unit->ownerUnit();
    const int row = up ? up->indexOfChild(unit) : -1;
    if (row < 0) {
        qCritical().noquote() << "can't find unit " + unit->name().value();
        return;
    }
    // The owner is tested, not the unit, and before the unit leaves the list. For a top-level unit
    // indexOf(up) is invalid, which is how views address root.
    const bool shown = isShown(up);
    if (shown)
        beginRemoveRows(indexOf(up), row, row);
    up->removeChild(row);
    storage->units().removeAll(unit);
    if (shown)
        endRemoveRows();
}

} // namespace ou
} // namespace presenter
