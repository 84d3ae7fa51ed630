#pragma once

#include <QSortFilterProxyModel>
#include <QVector>

// The search page: chats, local and global sections, each header above its rows. Sorted only on
// request, never by itself.
class SearchProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit SearchProxyModel(QObject *parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    struct SortKey {
        int section;
        bool header;
        QString title;
    };
    // A sort compares every row many times; reading its roles each time costs most of a keystroke.
    const SortKey &keyOf(const QModelIndex &index) const;
    void forgetKeys() { keys.clear(); }
    void watchSource();

    mutable QVector<SortKey> keys; // by source row, made at the first comparison after a change
};
