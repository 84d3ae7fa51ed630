/*
 * Holds the models and proxies over one storage and hands them out as Qt properties. The
 * constructor creates all of them and no method replaces one, so the pointers stay the same for
 * the life of the object and a reload changes only their contents. Each source model has one
 * proxy, except the group model, which has two. An index taken from a proxy must be mapped to the
 * source before it is used on the source model.
 */
#pragma once

#include "admin/ListModels.h"
#include "admin/OuProxyModels.h"
#include "admin/UnitModel.h"

#include <QObject>

namespace presenter {
namespace ou {

// Everything the administration pages show of the organisation: the list, tree and proxy
// models over one storage.
class Presenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(int unitCount READ unitCount CONSTANT)
    Q_PROPERTY(presenter::ou::UnitModel *unitModel READ unitModel CONSTANT)
    Q_PROPERTY(presenter::ou::GroupModel *groupModel READ groupModel CONSTANT)
    Q_PROPERTY(presenter::ou::UserModel *userModel READ userModel CONSTANT)
    Q_PROPERTY(presenter::ou::UserProxyModel *userProxyModel READ userProxyModel CONSTANT)
    Q_PROPERTY(presenter::ou::GroupProxyModel *groupProxyModel READ groupProxyModel CONSTANT)
    Q_PROPERTY(
        presenter::ou::GroupProxyModel *groupVisibleProxyModel READ groupVisibleProxyModel CONSTANT)
    Q_PROPERTY(presenter::ou::UnitProxyModel *unitProxyModel READ unitProxyModel CONSTANT)
    Q_PROPERTY(presenter::ou::AdminUserModel *adminUserModel READ adminUserModel CONSTANT)
    Q_PROPERTY(presenter::ou::DiscoverableGroupModel *discoverableGroupModel READ
                   discoverableGroupModel CONSTANT)
    Q_PROPERTY(presenter::ou::GroupInUnitModel *groupInUnitModel READ groupInUnitModel CONSTANT)
    Q_PROPERTY(presenter::ou::GroupInUserModel *groupInUserModel READ groupInUserModel CONSTANT)
    Q_PROPERTY(presenter::ou::UserInUnitModel *userInUnitModel READ userInUnitModel CONSTANT)
    Q_PROPERTY(presenter::ou::LinkItemModel *linkItemModel READ linkItemModel CONSTANT)
    Q_PROPERTY(
        presenter::ou::UnitWhenAdminModel *unitWhenAdminModel READ unitWhenAdminModel CONSTANT)
    Q_PROPERTY(presenter::ou::UserProxyModel *adminUserProxyModel READ adminUserProxyModel CONSTANT)
    Q_PROPERTY(presenter::ou::GroupProxyModel *discoverableGroupProxyModel READ
                   discoverableGroupProxyModel CONSTANT)
    Q_PROPERTY(
        presenter::ou::GroupProxyModel *groupInUnitProxyModel READ groupInUnitProxyModel CONSTANT)
    Q_PROPERTY(
        presenter::ou::GroupProxyModel *groupInUserProxyModel READ groupInUserProxyModel CONSTANT)
    Q_PROPERTY(
        presenter::ou::UserProxyModel *userInUnitProxyModel READ userInUnitProxyModel CONSTANT)
    Q_PROPERTY(
        presenter::ou::LinkItemProxyModel *linkItemProxyModel READ linkItemProxyModel CONSTANT)
    Q_PROPERTY(presenter::ou::UnitProxyModel *unitWhenAdminProxyModel READ unitWhenAdminProxyModel
                   CONSTANT)
public:
    // The storage is needed for as long as this object is used: it is kept as a bare pointer and
    // must not be null, because unitCount() dereferences it. The parent has no default, so each
    // caller states who owns the presenter; with a null parent the caller must delete it.
    Presenter(logic::ou::Storage *storage, QObject *parent);

    int unitCount() const;
    UnitModel *unitModel() const { return m_unitModel; }
    GroupModel *groupModel() const { return m_groupModel; }
    UserModel *userModel() const { return m_userModel; }
    // Rows here are numbered after filtering and sorting: if only source row 5 passes the filter,
    // it is row 0 here, and mapToSource() leads back to 5.
    UserProxyModel *userProxyModel() const { return m_userProxyModel; }
    GroupProxyModel *groupProxyModel() const { return m_groupProxyModel; }
    // Same source as groupProxyModel(), but a row number of one proxy need not mean the same group
    // in the other.
    GroupProxyModel *groupVisibleProxyModel() const { return m_groupVisibleProxyModel; }
    UnitProxyModel *unitProxyModel() const { return m_unitProxyModel; }
    // From here to unitWhenAdminModel() the models are cleared when a reload begins, so a row or
    // index kept from before it must not be used afterwards.
    AdminUserModel *adminUserModel() const { return m_adminUserModel; }
    DiscoverableGroupModel *discoverableGroupModel() const { return m_discoverableGroupModel; }
    GroupInUnitModel *groupInUnitModel() const { return m_groupInUnitModel; }
    GroupInUserModel *groupInUserModel() const { return m_groupInUserModel; }
    UserInUnitModel *userInUnitModel() const { return m_userInUnitModel; }
    LinkItemModel *linkItemModel() const { return m_linkItemModel; }
    UnitWhenAdminModel *unitWhenAdminModel() const { return m_unitWhenAdminModel; }
    // Each proxy from here on sits on the per-object model of the matching name, so clearing that
    // model empties the proxy too.
    UserProxyModel *adminUserProxyModel() const { return m_adminUserProxyModel; }
    GroupProxyModel *discoverableGroupProxyModel() const { return m_discoverableGroupProxyModel; }
    GroupProxyModel *groupInUnitProxyModel() const { return m_groupInUnitProxyModel; }
    GroupProxyModel *groupInUserProxyModel() const { return m_groupInUserProxyModel; }
    UserProxyModel *userInUnitProxyModel() const { return m_userInUnitProxyModel; }
    LinkItemProxyModel *linkItemProxyModel() const { return m_linkItemProxyModel; }
    UnitProxyModel *unitWhenAdminProxyModel() const { return m_unitWhenAdminProxyModel; }

private:
    // Not owned: nothing here deletes it.
    logic::ou::Storage *storage;
    UnitModel *m_unitModel;
    GroupModel *m_groupModel;
    UserModel *m_userModel;
    // This and the next three proxies are null in the initialiser list and created in the
    // constructor body, before setupProxy() uses them.
    UserProxyModel *m_userProxyModel;
    GroupProxyModel *m_groupProxyModel;
    GroupProxyModel *m_groupVisibleProxyModel;
    UnitProxyModel *m_unitProxyModel;
    AdminUserModel *m_adminUserModel;
    DiscoverableGroupModel *m_discoverableGroupModel;
    GroupInUnitModel *m_groupInUnitModel;
    GroupInUserModel *m_groupInUserModel;
    UserInUnitModel *m_userInUnitModel;
    LinkItemModel *m_linkItemModel;
    UnitWhenAdminModel *m_unitWhenAdminModel;
    // From here on the proxies have no initialiser: they hold no usable value until the
    // constructor body assigns them, so code added before that point must not read them.
    UserProxyModel *m_adminUserProxyModel;
    GroupProxyModel *m_discoverableGroupProxyModel;
    GroupProxyModel *m_groupInUnitProxyModel;
    GroupProxyModel *m_groupInUserProxyModel;
    UserProxyModel *m_userInUnitProxyModel;
    LinkItemProxyModel *m_linkItemProxyModel;
    UnitProxyModel *m_unitWhenAdminProxyModel;
};

} // namespace ou
} // namespace presenter
