#pragma once

#include "admin/BaseProxyModel.h"

namespace presenter {
namespace ou {

// The filter text the organisation's lists share: storing it refilters, then tells the view.
// Which rows pass is each list's own.
class OuFilterProxyModel : public BaseProxyModel {
    Q_OBJECT
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
public:
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);

signals:
    void filterChanged(const QString &filter);

protected:
    // Sorted by `sortRole` from the start; -1 keeps the source's order.
    explicit OuFilterProxyModel(QObject *parent, int sortRole = -1);
    bool filterAcceptsRow(int row, const QModelIndex &parent) const final;
    // Whether a valid source row passes the filter.
    virtual bool accepts(const QModelIndex &source, const QString &filter) const = 0;

private:
    QString m_filter;
};

// Security groups by name.
class GroupProxyModel : public OuFilterProxyModel {
    Q_OBJECT
public:
    explicit GroupProxyModel(QObject *parent = nullptr);

protected:
    bool accepts(const QModelIndex &source, const QString &filter) const override;
};

// Users by name, or else by login.
class UserProxyModel : public OuFilterProxyModel {
    Q_OBJECT
public:
    explicit UserProxyModel(QObject *parent = nullptr);

protected:
    bool accepts(const QModelIndex &source, const QString &filter) const override;
};

// Linked units and users by the name they show.
class LinkItemProxyModel : public OuFilterProxyModel {
    Q_OBJECT
public:
    explicit LinkItemProxyModel(QObject *parent = nullptr);

protected:
    bool accepts(const QModelIndex &source, const QString &filter) const override;
};

// Units whose name, or the name of a unit below, holds the filter as plain text.
class UnitProxyModel : public OuFilterProxyModel {
    Q_OBJECT
public:
    explicit UnitProxyModel(QObject *parent = nullptr);

protected:
    bool accepts(const QModelIndex &source, const QString &filter) const override;
};

} // namespace ou
} // namespace presenter
