#pragma once

#include <QSortFilterProxyModel>

// The contacts page: every contact that is a real contact, by title in code-unit order.
class CLWv2ContactsProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit CLWv2ContactsProxyModel(QObject *parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};
