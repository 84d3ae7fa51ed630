/*
 * Filters and orders the rows of a search page by section, header and title. Each comparison reads
 * from a cache with one key per top-level source row: keyOf fills it on demand, and the source's
 * signals empty it. With dynamic sorting off, a changed value moves no row until a sort is
 * requested.
 */
#include "contacts/SearchProxyModel.h"

#include "contacts/CLDeclarations.h"
#include "contacts/CLWv2Roles.h"

SearchProxyModel::SearchProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    // The cached keys follow the source's structure, not its values.
    setDynamicSortFilter(false);
    connect(this, &QAbstractProxyModel::sourceModelChanged, this, &SearchProxyModel::watchSource);
}

void SearchProxyModel::watchSource()
{
    // Another source may have as many rows as the one before, which keyOf's size check could not
    // tell apart.
    forgetKeys();
    QAbstractItemModel *source = sourceModel();
    if (!source)
        return;
    // The "about to" signals come before the proxy's own handling, which may sort.
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &SearchProxyModel::forgetKeys);
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            &SearchProxyModel::forgetKeys);
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, &SearchProxyModel::forgetKeys);
    connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, &SearchProxyModel::forgetKeys);
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this,
            &SearchProxyModel::forgetKeys);
    // An edited title leaves the row count as it was, so only this signal can drop its outdated
    // key.
    connect(source, &QAbstractItemModel::dataChanged, this, &SearchProxyModel::forgetKeys);
}

bool SearchProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex row = sourceModel()->index(sourceRow, 0, sourceParent);
    const int kind = row.data(CLWv2Role::Kind).toInt();
    if (kind == CLWv2RowKind::Chat || kind == CLWv2RowKind::SearchHeader)
        return true;
    // Undefined hides a row only in the Local section; with the same AuthType in another section
    // it stays.
    return !(row.data(CLWv2Role::SearchSection).toInt() == CLWv2SearchSection::Local &&
             row.data(CLWv2Role::AuthType).toInt() == CLDeclarations::Undefined);
}

const SearchProxyModel::SortKey &SearchProxyModel::keyOf(const QModelIndex &index) const
{
    const QAbstractItemModel *source = sourceModel();
    const int rows = source->rowCount();
    // The size is the validity test: an emptied cache of 0 keys against 300 rows is rebuilt whole,
    // and the other comparisons of that sort only index into it.
    if (keys.size() != rows) {
        keys.clear();
        keys.reserve(rows);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex item = source->index(row, 0);
            keys.append({item.data(CLWv2Role::SearchSection).toInt(),
                         item.data(CLWv2Role::Kind).toInt() == CLWv2RowKind::SearchHeader,
                         item.data(Qt::DisplayRole).toString()});
        }
    }
    return keys.at(index.row());
}

bool SearchProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Both references point into one vector. The second call finds the size right and rebuilds
    // nothing, so the first stays valid.
    const SortKey &l = keyOf(left);
    const SortKey &r = keyOf(right);
    if (l.section != r.section)
        return l.section < r.section;
    if (l.header)
        return true;
    if (r.header)
        return false;
    // Compares code units, so case counts: "Zoe" comes before "adam".
    return l.title < r.title;
}
