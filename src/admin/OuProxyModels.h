#pragma once

#include "admin/BaseProxyModel.h"

namespace presenter {
namespace ou {

// Security groups by name.
class GroupProxyModel : public BaseProxyModel {
    Q_OBJECT
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
public:
    explicit GroupProxyModel(QObject *parent = nullptr);
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);

signals:
    void filterChanged(const QString &filter);

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override;

private:
    QString m_filter;
};

// Users by name, or else by login.
class UserProxyModel : public BaseProxyModel {
    Q_OBJECT
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
public:
    explicit UserProxyModel(QObject *parent = nullptr);
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);

signals:
    void filterChanged(const QString &filter);

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override;

private:
    QString m_filter;
};

// Linked units and users by the name they show.
class LinkItemProxyModel : public BaseProxyModel {
    Q_OBJECT
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
public:
    explicit LinkItemProxyModel(QObject *parent = nullptr);
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);

signals:
    void filterChanged(const QString &filter);

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override;

private:
    QString m_filter;
};

// Units whose name, or the name of a unit below, holds the filter as plain text.
class UnitProxyModel : public BaseProxyModel {
    Q_OBJECT
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
public:
    explicit UnitProxyModel(QObject *parent = nullptr);
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);

signals:
    void filterChanged(const QString &filter);

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override;

private:
    QString m_filter;
};

} // namespace ou
} // namespace presenter
