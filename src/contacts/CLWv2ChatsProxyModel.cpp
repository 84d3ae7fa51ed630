/*
 * Filters and sorts the rows of the chats page. Favourites and rows other than contacts always
 * pass, while a contact needs a real last message and a usable authorisation state. The order is
 * decided by the favourite flag, then unread, then time.
 */
#include "contacts/CLWv2ChatsProxyModel.h"

#include "common/Helpers.h"
#include "contacts/CLDeclarations.h"
#include "contacts/CLWv2Roles.h"

namespace {
// Contacts never written to carry the epoch as their last-message time.
const QDateTime &epoch()
{
    static const QDateTime value = jsonToDateTime(QJsonValue(QStringLiteral("0")));
    return value;
}
} // namespace

CLWv2ChatsProxyModel::CLWv2ChatsProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

bool CLWv2ChatsProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex row = sourceModel()->index(sourceRow, 0, sourceParent);
    if (row.data(CLWv2Role::Favorite).toBool())
        return true;
    if (row.data(CLWv2Role::Kind).toInt() != CLWv2RowKind::Contact)
        return true;
    if (row.data(CLWv2Role::LastMessageTime).toDateTime() == epoch())
        return false;
    const int authType = row.data(CLWv2Role::AuthType).toInt();
    return authType != CLDeclarations::Undefined && authType != CLDeclarations::Deleted;
}

bool CLWv2ChatsProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    if (left.data(CLWv2Role::Favorite).toBool())
        return true;
    if (right.data(CLWv2Role::Favorite).toBool())
        return false;
    // Only whether anything is unread matters: rows with 1 and 50 unread messages rank alike and
    // are ordered by time.
    const bool leftUnread = left.data(CLWv2Role::Unread).toInt() > 0;
    const bool rightUnread = right.data(CLWv2Role::Unread).toInt() > 0;
    if (leftUnread != rightUnread)
        return leftUnread;
    // The sides are swapped so that the later time comes first in an ascending sort.
    return right.data(CLWv2Role::LastMessageTime).toDateTime() <
           left.data(CLWv2Role::LastMessageTime).toDateTime();
}
