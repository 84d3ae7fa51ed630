#include "admin/BaseProxyModel.h"

#include <QRegExp>
#include <QRegularExpression>

namespace presenter {

BaseProxyModel::BaseProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

void BaseProxyModel::setSortRole(const QByteArray &name)
{
    if (name == m_sortRoleName)
        return;
    m_sortRoleName = name;
    QSortFilterProxyModel::setSortRole(roleByName(name));
}

void BaseProxyModel::setSortOrder(Qt::SortOrder order)
{
    sort(0, order);
}

int BaseProxyModel::roleByName(const QByteArray &name) const
{
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    return -1;
}

void BaseProxyModel::reset()
{
    QAbstractItemModel *model = sourceModel();
    setSourceModel(nullptr);
    setSourceModel(model);
    emit countChanged(count());
}

int BaseProxyModel::sourceRow(int row) const
{
    const QModelIndex source = mapToSource(index(row, 0));
    return source.isValid() ? source.row() : -1;
}

QHash<int, QByteArray> BaseProxyModel::roleNames() const
{
    return sourceModel() ? sourceModel()->roleNames() : QHash<int, QByteArray>();
}

int BaseProxyModel::count() const
{
    return rowCount();
}

const QRegExp &BaseProxyModel::expression(const QString &pattern) const
{
    if (compiled.pattern() != pattern || compiled.isEmpty())
        compiled = QRegExp(pattern, Qt::CaseInsensitive, QRegExp::Wildcard);
    return compiled;
}

bool BaseProxyModel::filterMatch(const QString &pattern, const QModelIndex &source, int role) const
{
    return expression(pattern).exactMatch(sourceModel()->data(source, role).toString());
}

bool BaseProxyModel::filterContains(const QString &filter, const QModelIndex &source,
                                    int role) const
{
    // Without wildcard characters the pattern is a plain substring test: cheaper per row.
    static const QRegularExpression wildcard(QStringLiteral("[*?\\[]"));
    if (!filter.contains(wildcard))
        return sourceModel()->data(source, role).toString().contains(filter, Qt::CaseInsensitive);
    const QString pattern = QLatin1Char('*') + filter + QLatin1Char('*');
    if (!expression(pattern).isValid())
        return sourceModel()->data(source, role).toString().contains(filter, Qt::CaseInsensitive);
    return filterMatch(pattern, source, role);
}

bool BaseProxyModel::filterStartsWith(const QString &filter, const QModelIndex &source,
                                      int role) const
{
    return filterMatch(filter + QLatin1Char('*'), source, role);
}

bool BaseProxyModel::filterEndsWith(const QString &filter, const QModelIndex &source,
                                    int role) const
{
    return filterMatch(QLatin1Char('*') + filter, source, role);
}

bool BaseProxyModel::changeFilter(QString &stored, const QString &filter)
{
    if (stored == filter)
        return false;
    stored = filter;
    invalidateFilter();
    return true;
}

} // namespace presenter
