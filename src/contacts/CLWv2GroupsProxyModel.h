#pragma once

#include <QSortFilterProxyModel>

// The groups page: headers and the members of unfolded groups, in the model's order.
class CLWv2GroupsProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit CLWv2GroupsProxyModel(QObject *parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};
