/*
 * Edits the vector between the begin and end calls that keep attached views in step. The weak
 * pointers turn null by themselves when an object dies, so the other rows keep their numbers.
 */
#include "ui/main/ObjectListModel.h"

ObjectListModel::ObjectListModel(Filter filter, Callback changed, Callback cleared)
    : filter(std::move(filter))
    , cleared(std::move(cleared))
    , changed(std::move(changed))
{
}

int ObjectListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, or tree-walking views would recurse forever.
    if (parent.isValid())
        return 0;
    return int(rows.size());
}

QVariant ObjectListModel::data(const QModelIndex &index, int role) const
{
    // A valid index has a row of zero or more, so only the upper bound needs checking.
    if (role != ItemRole || !index.isValid() || index.row() >= int(rows.size()))
        return QVariant();
    return QVariant::fromValue<QObject *>(rows[size_t(index.row())].data());
}

QHash<int, QByteArray> ObjectListModel::roleNames() const
{
    return {{ItemRole, QByteArrayLiteral("item")}};
}

void ObjectListModel::append(QObject *object, bool notify)
{
    // Without notify the filter is not asked either, and the object is added unconditionally.
    if (notify && filter && !filter(object))
        return;
    const int row = int(rows.size());
    beginInsertRows(QModelIndex(), row, row);
    rows.emplace_back(object);
    endInsertRows();
    if (notify && changed)
        changed();
}

void ObjectListModel::clear(bool notify)
{
    beginResetModel();
    rows.clear();
    // The callbacks already see an empty list here: rowCount() gives them 0.
    if (notify) {
        if (cleared)
            cleared();
        if (changed)
            changed();
    }
    endResetModel();
}

QObject *ObjectListModel::at(int row) const
{
    if (row < 0 || row >= int(rows.size()))
        return nullptr;
    return rows[size_t(row)].data();
}
