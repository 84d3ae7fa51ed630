#include "admin/BaseProxyModel.h"

#include <QAbstractListModel>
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
    forgetSortKeys();
    QSortFilterProxyModel::setSortRole(roleByName(name));
}

void BaseProxyModel::setSourceModel(QAbstractItemModel *model)
{
    for (const QMetaObject::Connection &c : qAsConst(sourceConnections))
        disconnect(c);
    sourceConnections.clear();
    forgetSortKeys();
    flatSource = qobject_cast<QAbstractListModel *>(model) != nullptr;
    // Connected before the base class connects its own handlers, so that the keys are gone
    // before it sorts again on any of these.
    if (model) {
        auto forget = [this] { forgetSortKeys(); };
        sourceConnections << connect(model, &QAbstractItemModel::modelReset, this, forget)
                          << connect(model, &QAbstractItemModel::layoutChanged, this, forget)
                          << connect(model, &QAbstractItemModel::rowsInserted, this, forget)
                          << connect(model, &QAbstractItemModel::rowsRemoved, this, forget)
                          << connect(model, &QAbstractItemModel::rowsMoved, this, forget)
                          << connect(model, &QAbstractItemModel::dataChanged, this, forget)
                          << connect(model, &QAbstractItemModel::columnsInserted, this, forget)
                          << connect(model, &QAbstractItemModel::columnsRemoved, this, forget)
                          << connect(model, &QAbstractItemModel::destroyed, this, forget);
    }
    QSortFilterProxyModel::setSourceModel(model);
}

const BaseProxyModel::SortKey &BaseProxyModel::sortKey(const QModelIndex &index) const
{
    SortKey &key = sortKeys[index.row()];
    if (key.state == SortKey::Unread) {
        const QVariant value = sourceModel()->data(index, sortRole());
        if (!value.isValid()) {
            key.state = SortKey::Invalid;
        } else if (value.userType() == QMetaType::QString) {
            key.state = SortKey::Text;
            key.text = value.toString();
        } else {
            key.state = SortKey::Other;
        }
    }
    return key;
}

bool BaseProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    if (!flatSource || left.column() != 0 || right.column() != 0 || left.model() != right.model() ||
        left.model() != sourceModel())
        return QSortFilterProxyModel::lessThan(left, right);
    // Sized once per change of the source; the keys are read as the comparisons reach them.
    if (sortKeys.isEmpty())
        sortKeys.resize(sourceModel()->rowCount());
    if (left.row() < 0 || right.row() < 0 || left.row() >= sortKeys.size() ||
        right.row() >= sortKeys.size())
        return QSortFilterProxyModel::lessThan(left, right);
    const SortKey &l = sortKey(left);
    const SortKey &r = sortKey(right);
    // As the base class compares: nothing is less than anything, anything less than nothing,
    // texts by the proxy's case and locale settings; other types go the base class's way.
    if (l.state == SortKey::Invalid)
        return false;
    if (l.state == SortKey::Text && r.state == SortKey::Invalid)
        return true;
    if (l.state != SortKey::Text || r.state != SortKey::Text)
        return QSortFilterProxyModel::lessThan(left, right);
    if (isSortLocaleAware())
        return l.text.localeAwareCompare(r.text) < 0;
    return l.text.compare(r.text, sortCaseSensitivity()) < 0;
}

void BaseProxyModel::setSortOrder(Qt::SortOrder order)
{
    forgetSortKeys();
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
    if (filter.isEmpty())
        return true;
    // Without wildcard characters the pattern is a plain substring test: cheaper per row.
    if (filter != wildcardTested || wildcardTested.isNull()) {
        static const QRegularExpression wildcard(QStringLiteral("[*?\\[]"));
        wildcardTested = filter;
        wildcardFound = filter.contains(wildcard);
    }
    if (!wildcardFound)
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
    // Names may have changed without a signal since the keys were read.
    forgetSortKeys();
    invalidateFilter();
    return true;
}

} // namespace presenter
