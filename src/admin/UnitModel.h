#pragma once

#include <QAbstractItemModel>

namespace logic {
namespace ou {
class OrganizationalUnit;
class Storage;
} // namespace ou
} // namespace logic

namespace presenter {
namespace ou {

// The unit tree, read in place from the units' own child lists; the storage's root is the
// invisible root.
class UnitModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Roles { NameRole = Qt::UserRole + 1, UnitRole, LinkUnitRole, EditableRole, RemovableRole };

    UnitModel(logic::ou::Storage *storage, QObject *parent);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    void append(logic::ou::OrganizationalUnit *unit);
    void update(logic::ou::OrganizationalUnit *unit);
    void move(logic::ou::OrganizationalUnit *unit, logic::ou::OrganizationalUnit *owner);
    void remove(logic::ou::OrganizationalUnit *unit);

    QModelIndex indexOf(logic::ou::OrganizationalUnit *unit) const;
    // Reachable from the root through owner links: the views know of it.
    bool isShown(logic::ou::OrganizationalUnit *unit) const;

    // Connected to the storage's reset signals.
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }

private:
    logic::ou::OrganizationalUnit *unitOf(const QModelIndex &index) const;

    logic::ou::OrganizationalUnit *root;
    logic::ou::Storage *storage;
};

} // namespace ou
} // namespace presenter
