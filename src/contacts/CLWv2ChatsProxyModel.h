#pragma once

#include <QSortFilterProxyModel>

// The chats page: the own favourites row first, then unread conversations, newest first.
class CLWv2ChatsProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit CLWv2ChatsProxyModel(QObject *parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};
