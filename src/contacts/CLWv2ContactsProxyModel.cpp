/*
 * Filters out contacts whose authorisation state is undefined or deleted and sorts the rest by
 * their displayed title.
 */
#include "contacts/CLWv2ContactsProxyModel.h"

#include "contacts/CLDeclarations.h"
#include "contacts/CLWv2Roles.h"

CLWv2ContactsProxyModel::CLWv2ContactsProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

bool CLWv2ContactsProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const int authType =
        sourceModel()->index(sourceRow, 0, sourceParent).data(CLWv2Role::AuthType).toInt();
    return authType != CLDeclarations::Undefined && authType != CLDeclarations::Deleted;
}

bool CLWv2ContactsProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // A plain comparison without locale or case folding: "Zoe" comes before "adam".
    return left.data(Qt::DisplayRole).toString() < right.data(Qt::DisplayRole).toString();
}
