/*
 * Passes the rows that the source model reports as visible, so folding is decided there and not
 * here.
 */
#include "contacts/CLWv2GroupsProxyModel.h"

#include "contacts/CLWv2Roles.h"

CLWv2GroupsProxyModel::CLWv2GroupsProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

bool CLWv2GroupsProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    return sourceModel()->index(sourceRow, 0, sourceParent).data(CLWv2Role::Visible).toBool();
}
