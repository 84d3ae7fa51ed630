/*
 * Builds the models of the administration pages over one storage and wires them to its reload. Ten
 * source models, three of them for units, groups and users and seven per-object ones, feed eleven
 * proxies that sort and filter them. When the storage announces a reload, the three begin a reset
 * and the seven are cleared; when it is done, the three end their reset.
 */
#include "admin/Presenter.h"

#include "ou/Storage.h"

namespace presenter {
namespace ou {

namespace {
// Runs after the proxy's constructor, so the role name given here follows any numeric role set
// there; the unit proxies get their first sort role here.
void setupProxy(BaseProxyModel *proxy, QAbstractItemModel *source, const QByteArray &role,
                Qt::SortOrder order)
{
    proxy->setSourceModel(source);
    proxy->setSortRole(role);
    proxy->setSortOrder(order);
}
} // namespace

Presenter::Presenter(logic::ou::Storage *storage, QObject *parent)
    : QObject(parent)
    , storage(storage)
    , m_unitModel(new UnitModel(storage, this))
    , m_groupModel(new GroupModel(storage, this))
    , m_userModel(new UserModel(storage, this))
    , m_userProxyModel(nullptr)
    , m_groupProxyModel(nullptr)
    , m_groupVisibleProxyModel(nullptr)
    , m_unitProxyModel(nullptr)
    , m_adminUserModel(new AdminUserModel(storage, this))
    , m_discoverableGroupModel(new DiscoverableGroupModel(storage, this))
    , m_groupInUnitModel(new GroupInUnitModel(storage, this))
    , m_groupInUserModel(new GroupInUserModel(storage, this))
    , m_userInUnitModel(new UserInUnitModel(storage, this))
    , m_linkItemModel(new LinkItemModel(storage, this))
    , m_unitWhenAdminModel(new UnitWhenAdminModel(storage, this))
{
    m_unitProxyModel = new UnitProxyModel(this);
    m_groupProxyModel = new GroupProxyModel(this);
    // Two proxies share the group model, each with its own filter text: filtering one list leaves
    // the other whole.
    m_groupVisibleProxyModel = new GroupProxyModel(this);
    m_userProxyModel = new UserProxyModel(this);
    const QByteArray name("name");
    setupProxy(m_unitProxyModel, m_unitModel, name, Qt::AscendingOrder);
    setupProxy(m_groupProxyModel, m_groupModel, name, Qt::AscendingOrder);
    setupProxy(m_groupVisibleProxyModel, m_groupModel, name, Qt::AscendingOrder);
    setupProxy(m_userProxyModel, m_userModel, name, Qt::AscendingOrder);

    m_adminUserProxyModel = new UserProxyModel(this);
    m_discoverableGroupProxyModel = new GroupProxyModel(this);
    m_groupInUnitProxyModel = new GroupProxyModel(this);
    m_groupInUserProxyModel = new GroupProxyModel(this);
    m_userInUnitProxyModel = new UserProxyModel(this);
    m_linkItemProxyModel = new LinkItemProxyModel(this);
    m_unitWhenAdminProxyModel = new UnitProxyModel(this);
    setupProxy(m_adminUserProxyModel, m_adminUserModel, name, Qt::AscendingOrder);
    setupProxy(m_discoverableGroupProxyModel, m_discoverableGroupModel, name, Qt::AscendingOrder);
    setupProxy(m_groupInUnitProxyModel, m_groupInUnitModel, name, Qt::AscendingOrder);
    setupProxy(m_groupInUserProxyModel, m_groupInUserModel, name, Qt::AscendingOrder);
    setupProxy(m_userInUnitProxyModel, m_userInUnitModel, name, Qt::AscendingOrder);
    setupProxy(m_linkItemProxyModel, m_linkItemModel, name, Qt::AscendingOrder);
    setupProxy(m_unitWhenAdminProxyModel, m_unitWhenAdminModel, name, Qt::AscendingOrder);

    using logic::ou::Storage;
    // Slots run in the order they were connected, so on a direct emit these three resets begin
    // before the models below are cleared.
    connect(storage, &Storage::beginResetData, m_unitModel, &UnitModel::beginReset);
    connect(storage, &Storage::beginResetData, m_groupModel, &GroupModel::beginReset);
    connect(storage, &Storage::beginResetData, m_userModel, &UserModel::beginReset);
    // The per-object models point into objects that a reload frees: they let go first.
    for (OuListModel *model : std::initializer_list<OuListModel *>{
             m_adminUserModel, m_discoverableGroupModel, m_groupInUnitModel, m_groupInUserModel,
             m_userInUnitModel, m_linkItemModel, m_unitWhenAdminModel})
        connect(storage, &Storage::beginResetData, model, &OuListModel::clear);
    // Only these three are told of the end. The per-object models stay as clear() left them until
    // something outside this class fills them.
    connect(storage, &Storage::endResetData, m_unitModel, &UnitModel::endReset);
    connect(storage, &Storage::endResetData, m_groupModel, &GroupModel::endReset);
    connect(storage, &Storage::endResetData, m_userModel, &UserModel::endReset);
}

// Asks the storage on each call; no count is kept here that a reload would have to update.
int Presenter::unitCount() const
{
    return storage->units().size();
}

} // namespace ou
} // namespace presenter
