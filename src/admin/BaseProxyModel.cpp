#include "admin/BaseProxyModel.h"

#include <QAbstractListModel>
#include <QRegExp>
#include <QRegularExpression>

#include <algorithm>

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
    forgetSortKeys(true);
    QSortFilterProxyModel::setSortRole(roleByName(name));
}

void BaseProxyModel::setSourceModel(QAbstractItemModel *model)
{
    for (const QMetaObject::Connection &c : qAsConst(sourceConnections))
        disconnect(c);
    sourceConnections.clear();
    forgetSortKeys(true);
    flatSource = qobject_cast<QAbstractListModel *>(model) != nullptr;
    // Connected before the base class connects its own handlers, so that the keys are gone
    // before it sorts again on any of these.
    if (model) {
        auto forget = [this] { forgetSortKeys(); };
        auto resorted = [this] { forgetSortKeys(true); };
        sourceConnections << connect(model, &QAbstractItemModel::modelReset, this, resorted)
                          << connect(model, &QAbstractItemModel::layoutChanged, this, resorted)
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
    // Keys and ranks hold for the role and settings they were taken under; a change of these
    // through the base class's own setters leaves no signal before it sorts again.
    if (!sortKeys.isEmpty() && (sortRole() != keyedRole || sortCaseSensitivity() != keyedCase ||
                                isSortLocaleAware() != keyedLocaleAware))
        forgetSortKeys(true);
    // The ranked rows carry a whole sort: checked first and cheaply.
    if (!ranks.isEmpty() && left.model() == rankedModel && right.model() == rankedModel &&
        left.column() == 0 && right.column() == 0) {
        const uint l = uint(left.row());
        const uint r = uint(right.row());
        if (l < uint(ranks.size()) && r < uint(ranks.size()))
            return ranks.constData()[l] < ranks.constData()[r];
    }
    if (!flatSource || left.column() != 0 || right.column() != 0 || left.model() != right.model() ||
        left.model() != sourceModel())
        return QSortFilterProxyModel::lessThan(left, right);
    // Sized once per change of the source; the keys are read as the comparisons reach them, or
    // all at once when every row is about to be sorted.
    if (sortKeys.isEmpty()) {
        sortKeys.resize(sourceModel()->rowCount());
        keyedRole = sortRole();
        keyedCase = sortCaseSensitivity();
        keyedLocaleAware = isSortLocaleAware();
        if (rankAhead && !rankRows())
            ranks.clear();
        rankAhead = false;
    }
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

namespace {
// Code unit `depth` of a text, -1 past its end: a shorter text sorts before a longer one it starts.
inline int unitAt(const QString &text, int depth)
{
    return depth < text.size() ? int(text.constData()[depth].unicode()) : -1;
}

// Sorts rows by their texts in code-unit order, as QString::compare(Qt::CaseSensitive) orders
// them, looking at one code unit at a time (three-way radix quicksort): rows that share a long
// start or a whole name, as names often do, are not compared over and over from the first unit.
template <typename Text> void sortByUnits(int *rows, int count, int depth, const Text &text)
{
    while (count > 1) {
        if (count < 12) {
            for (int i = 1; i < count; ++i) {
                for (int j = i; j > 0; --j) {
                    const QString &a = text(rows[j - 1]);
                    const QString &b = text(rows[j]);
                    int d = depth;
                    while (unitAt(a, d) == unitAt(b, d) && unitAt(a, d) != -1)
                        ++d;
                    if (unitAt(a, d) <= unitAt(b, d))
                        break;
                    std::swap(rows[j - 1], rows[j]);
                }
            }
            return;
        }
        // Median of three for the pivot unit.
        int p0 = unitAt(text(rows[0]), depth);
        int p1 = unitAt(text(rows[count / 2]), depth);
        int p2 = unitAt(text(rows[count - 1]), depth);
        if (p0 > p1)
            std::swap(p0, p1);
        if (p1 > p2)
            std::swap(p1, p2);
        if (p0 > p1)
            std::swap(p0, p1);
        const int pivot = p1;
        int less = 0, i = 0, greater = count - 1;
        while (i <= greater) {
            const int unit = unitAt(text(rows[i]), depth);
            if (unit < pivot)
                std::swap(rows[less++], rows[i++]);
            else if (unit > pivot)
                std::swap(rows[i], rows[greater--]);
            else
                ++i;
        }
        sortByUnits(rows, less, depth, text);
        sortByUnits(rows + greater + 1, count - greater - 1, depth, text);
        // The rows equal so far: all ended (equal texts), or on to the next unit.
        if (pivot == -1)
            return;
        rows += less;
        count = greater + 1 - less;
        ++depth;
    }
}
} // namespace

bool BaseProxyModel::rankRows() const
{
    QAbstractItemModel *source = sourceModel();
    const int rows = sortKeys.size();
    QVector<int> order(rows);
    for (int row = 0; row < rows; ++row) {
        if (sortKey(source->index(row, 0)).state == SortKey::Other)
            return false;
        order[row] = row;
    }
    const bool localeAware = isSortLocaleAware();
    const Qt::CaseSensitivity sensitivity = sortCaseSensitivity();
    // As lessThan orders two keys: texts before no value, texts by the proxy's settings.
    auto compare = [&](int l, int r) {
        const SortKey &a = sortKeys.at(l);
        const SortKey &b = sortKeys.at(r);
        if (a.state != b.state)
            return a.state == SortKey::Text ? -1 : 1;
        if (a.state != SortKey::Text)
            return 0;
        if (localeAware)
            return a.text.localeAwareCompare(b.text);
        return a.text.compare(b.text, sensitivity);
    };
    // Keys the comparison holds equal share a rank.
    auto equal = [&](int l, int r) {
        const SortKey &a = sortKeys.at(l);
        const SortKey &b = sortKeys.at(r);
        if (a.state != b.state)
            return false;
        if (a.state != SortKey::Text)
            return true;
        if (!localeAware && sensitivity == Qt::CaseSensitive)
            return a.text == b.text;
        return compare(l, r) == 0;
    };
    if (!localeAware && sensitivity == Qt::CaseSensitive) {
        // Texts first, rows without a value after them, in row order.
        const auto valueless = std::stable_partition(order.begin(), order.end(), [&](int row) {
            return sortKeys.at(row).state == SortKey::Text;
        });
        sortByUnits(order.data(), int(valueless - order.begin()), 0,
                    [&](int row) -> const QString & { return sortKeys.at(row).text; });
    } else {
        std::sort(order.begin(), order.end(), [&](int l, int r) { return compare(l, r) < 0; });
    }
    rankedModel = source;
    ranks.resize(rows);
    int rank = 0;
    for (int i = 0; i < rows; ++i) {
        if (i > 0 && !equal(order.at(i - 1), order.at(i)))
            ++rank;
        ranks[order.at(i)] = rank;
    }
    return true;
}

void BaseProxyModel::setSortOrder(Qt::SortOrder order)
{
    forgetSortKeys(true);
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
