/*
 * Filters and sorts the organisation's lists, with one filter text per proxy. setFilter() stores
 * the text through changeFilter() and signals only if that returns true; filterAcceptsRow() is
 * asked about source rows and hands valid indexes to the subclass's accepts().
 */
#include "admin/OuProxyModels.h"

#include "ou/OrganizationalUnit.h"

namespace presenter {
namespace ou {

OuFilterProxyModel::OuFilterProxyModel(QObject *parent, int sortRole)
    : BaseProxyModel(parent)
{
    if (sortRole < 0)
        return;
    // Qualified because BaseProxyModel has its own setSortRole() that takes a role name. Sorting
    // by the number starts only with the sort() call.
    QSortFilterProxyModel::setSortRole(sortRole);
    sort(0, Qt::AscendingOrder);
}

void OuFilterProxyModel::setFilter(const QString &filter)
{
    if (!changeFilter(m_filter, filter))
        return;
    emit filterChanged(m_filter);
    emit countChanged(count());
}

bool OuFilterProxyModel::filterAcceptsRow(int row, const QModelIndex &parent) const
{
    if (!sourceModel())
        return false;
    const QModelIndex i = sourceModel()->index(row, 0, parent);
    return i.isValid() && accepts(i, m_filter);
}

GroupProxyModel::GroupProxyModel(QObject *parent)
    : OuFilterProxyModel(parent, 257)
{
}

bool GroupProxyModel::accepts(const QModelIndex &source, const QString &filter) const
{
    return filterContains(filter, source, 257);
}

UserProxyModel::UserProxyModel(QObject *parent)
    : OuFilterProxyModel(parent, 258)
{
}

bool UserProxyModel::accepts(const QModelIndex &source, const QString &filter) const
{
    return filterContains(filter, source, 258) || filterContains(filter, source, 257);
}

LinkItemProxyModel::LinkItemProxyModel(QObject *parent)
    : OuFilterProxyModel(parent, 257)
{
}

bool LinkItemProxyModel::accepts(const QModelIndex &source, const QString &filter) const
{
    return filterContains(filter, source, 257);
}

UnitProxyModel::UnitProxyModel(QObject *parent)
    : OuFilterProxyModel(parent)
{
}

// A row that does not yield a unit is rejected. containsText() also covers the units below, so the
// parents of a match stay in the tree.
bool UnitProxyModel::accepts(const QModelIndex &source, const QString &filter) const
{
    auto *unit = sourceModel()->data(source, 258).value<logic::ou::OrganizationalUnit *>();
    return unit && unit->containsText(filter);
}

} // namespace ou
} // namespace presenter
