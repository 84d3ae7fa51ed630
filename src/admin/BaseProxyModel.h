#pragma once

#include <QMetaObject>
#include <QRegExp>
#include <QSortFilterProxyModel>
#include <QVector>

namespace presenter {

// Sorting and filtering proxy for the QML lists: sorts by a role given by name and offers the
// wildcard filter tests.
class BaseProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
    Q_PROPERTY(QByteArray sortRole READ sortRoleName WRITE setSortRole)
    Q_PROPERTY(Qt::SortOrder sortOrder READ sortOrder WRITE setSortOrder)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit BaseProxyModel(QObject *parent = nullptr);

    using QSortFilterProxyModel::setSortRole;
    QByteArray sortRoleName() const { return m_sortRoleName; }
    void setSortRole(const QByteArray &name);
    void setSortOrder(Qt::SortOrder order);
    int roleByName(const QByteArray &name) const;

    void setSourceModel(QAbstractItemModel *model) override;

    Q_INVOKABLE void reset();
    Q_INVOKABLE int sourceRow(int row) const;

    QHash<int, QByteArray> roleNames() const override;
    virtual int count() const;

signals:
    void countChanged(int count);

protected:
    // Over a flat source, each row's sort text is read once per change of the source, not once
    // per comparison: a sort of ten thousand rows makes some hundred thousand comparisons. For a
    // whole sort (a reset, a new layout, another role or order) the rows are ranked once up front
    // and each comparison compares two ranks.
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
    bool filterMatch(const QString &pattern, const QModelIndex &source, int role) const;
    // Case-insensitive; "*" and "?" keep their wildcard meaning, and a filter that is no valid
    // pattern (a lone "[") is taken as plain text.
    bool filterContains(const QString &filter, const QModelIndex &source, int role) const;
    bool filterStartsWith(const QString &filter, const QModelIndex &source, int role) const;
    bool filterEndsWith(const QString &filter, const QModelIndex &source, int role) const;
    // The shared filter-property write: stores, refilters, announces.
    bool changeFilter(QString &stored, const QString &filter);

private:
    // The filter is compiled once per text, not once per row.
    const QRegExp &expression(const QString &pattern) const;
    // `wholeSortAhead`: the base class sorts every row next, so ranking them all pays.
    void forgetSortKeys(bool wholeSortAhead = false) const
    {
        sortKeys.clear();
        ranks.clear();
        rankAhead = wholeSortAhead;
    }

    // What the default comparison reads of one row's sort role.
    struct SortKey {
        enum State : quint8 { Unread, Text, Invalid, Other };
        State state = Unread;
        QString text;
    };
    const SortKey &sortKey(const QModelIndex &index) const;
    // Reads every row's key and ranks the rows as the comparison orders them, equal keys equal;
    // false when a key is no text (those go the base class's way, row by row).
    bool rankRows() const;

    QByteArray m_sortRoleName;
    mutable QRegExp compiled;
    mutable QVector<SortKey> sortKeys;
    mutable QVector<int> ranks;
    // The source the ranks were taken from.
    mutable const QAbstractItemModel *rankedModel = nullptr;
    mutable bool rankAhead = false;
    mutable int keyedRole = -1;
    mutable Qt::CaseSensitivity keyedCase = Qt::CaseSensitive;
    mutable bool keyedLocaleAware = false;
    bool flatSource = false;
    QVector<QMetaObject::Connection> sourceConnections;
    // Whether the last filter text seen holds a wildcard character, worked out once per text.
    mutable QString wildcardTested;
    mutable bool wildcardFound = false;
};

} // namespace presenter
