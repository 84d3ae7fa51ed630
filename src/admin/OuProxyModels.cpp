#include "admin/OuProxyModels.h"

#include "ou/OrganizationalUnit.h"

namespace presenter {
namespace ou {

GroupProxyModel::GroupProxyModel(QObject *parent)
    : BaseProxyModel(parent)
{
    QSortFilterProxyModel::setSortRole(257);
    sort(0, Qt::AscendingOrder);
}

void GroupProxyModel::setFilter(const QString &filter)
{
    if (!changeFilter(m_filter, filter))
        return;
    emit filterChanged(m_filter);
    emit countChanged(count());
}

UserProxyModel::UserProxyModel(QObject *parent)
    : BaseProxyModel(parent)
{
    QSortFilterProxyModel::setSortRole(258);
    sort(0, Qt::AscendingOrder);
}

void UserProxyModel::setFilter(const QString &filter)
{
    if (!changeFilter(m_filter, filter))
        return;
    emit filterChanged(m_filter);
    emit countChanged(count());
}

LinkItemProxyModel::LinkItemProxyModel(QObject *parent)
    : BaseProxyModel(parent)
{
    QSortFilterProxyModel::setSortRole(257);
    sort(0, Qt::AscendingOrder);
}

void LinkItemProxyModel::setFilter(const QString &filter)
{
    if (!changeFilter(m_filter, filter))
        return;
    emit filterChanged(m_filter);
    emit countChanged(count());
}

UnitProxyModel::UnitProxyModel(QObject *parent)
    : BaseProxyModel(parent)
{
}

void UnitProxyModel::setFilter(const QString &filter)
{
    if (!changeFilter(m_filter, filter))
        return;
    emit filterChanged(m_filter);
    emit countChanged(count());
}

bool GroupProxyModel::filterAcceptsRow(int row, const QModelIndex &parent) const
{
    if (!sourceModel())
        return false;
    const QModelIndex i = sourceModel()->index(row, 0, parent);
    return i.isValid() && filterContains(m_filter, i, 257);
}

bool UserProxyModel::filterAcceptsRow(int row, const QModelIndex &parent) const
{
    if (!sourceModel())
        return false;
    const QModelIndex i = sourceModel()->index(row, 0, parent);
    return i.isValid() && (filterContains(m_filter, i, 258) || filterContains(m_filter, i, 257));
}

bool LinkItemProxyModel::filterAcceptsRow(int row, const QModelIndex &parent) const
{
    if (!sourceModel())
        return false;
    const QModelIndex i = sourceModel()->index(row, 0, parent);
    return i.isValid() && filterContains(m_filter, i, 257);
}

bool UnitProxyModel::filterAcceptsRow(int row, const QModelIndex &parent) const
{
    if (!sourceModel())
        return false;
    const QModelIndex i = sourceModel()->index(row, 0, parent);
    if (!i.isValid())
        return false;
    auto *unit = sourceModel()->data(i, 258).value<logic::ou::OrganizationalUnit *>();
    return unit && unit->containsText(m_filter);
}

} // namespace ou
} // namespace presenter
