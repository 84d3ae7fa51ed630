// Hostile organisations from the server: the input, read as JSON, is the payload of an
// "admin.getAllList" reply. It goes through the reply parser into the storage and the models;
// every model is checked while the tree is filtered, units are moved and removed, and the
// same organisation is loaded again over the first. The same payload then answers an
// invitation's creation and its reading.
#include "admin/Presenter.h"
#include "core/web/NetworkGate.h"
#include "core/web/WSClient.h"
#include "FuzzSandbox.h"
#include "ou/Director.h"
#include "ou/Invite.h"
#include "ou/InviteCommands.h"
#include "ou/OrganizationalUnit.h"
#include "ou/Storage.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cstdlib>

static QGuiApplication *app = nullptr;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    app = FuzzSandbox::start(argc, argv, "fuzz-organisation");
    QLoggingCategory::setFilterRules(QStringLiteral("korvain.*=false\ndefault.critical=false"));
    // Frames go to no socket; the requests are made as for an account logged in.
    WSClient::instance()->overrideOnline(true);
    return 0;
}

// Reads every row of a model, depth first, as a view would.
static int walk(const QAbstractItemModel *model, const QModelIndex &parent, int depth)
{
    if (depth > 100000)
        abort(); // a loop in the tree
    int rows = 0;
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex index = model->index(r, 0, parent);
        if (!index.isValid() || model->parent(index) != parent)
            abort();
        const QHash<int, QByteArray> roles = model->roleNames();
        for (auto it = roles.cbegin(); it != roles.cend(); ++it)
            model->data(index, it.key());
        rows += 1 + walk(model, index, depth + 1);
    }
    return rows;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)));
    const QJsonValue payload =
        document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());

    int actionId = 0;
    NetworkGate gate([&actionId](const QString &, const QJsonObject &json) {
        actionId = json.value(QLatin1String("actionId")).toInt();
    });
    auto answer = [&](const char *command) {
        gate.onResponse(QJsonObject{{"command", QLatin1String(command)},
                                    {"actionId", actionId},
                                    {"status", "ok"},
                                    {"payload", payload}});
    };
    auto *director = new logic::ou::Director;
    presenter::ou::Presenter *presenter = director->presenter();
    const QList<QAbstractItemModel *> models{presenter->unitModel(),  presenter->unitProxyModel(),
                                             presenter->groupModel(), presenter->groupProxyModel(),
                                             presenter->userModel(),  presenter->userProxyModel()};
    for (QAbstractItemModel *model : models)
        new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Fatal,
                                     model);

    director->getAllList();
    answer("admin.getAllList");
    logic::ou::Storage *storage = director->storage();
    for (QAbstractItemModel *model : models)
        walk(model, QModelIndex(), 0);
    presenter->unitProxyModel()->setFilter(QStringLiteral("a"));
    presenter->userProxyModel()->setFilter(QStringLiteral("[*?"));
    for (QAbstractItemModel *model : models)
        walk(model, QModelIndex(), 0);

    // Per-object models over the first objects, then edits of the tree as the Director makes them.
    const logic::ou::UnitList units = storage->units();
    if (!units.isEmpty()) {
        presenter->userInUnitModel()->setUnit(units.first());
        presenter->adminUserModel()->setUnit(units.first());
        presenter->groupInUnitModel()->setUnit(units.last());
    }
    if (!storage->users().isEmpty())
        presenter->unitWhenAdminModel()->setUser(storage->users().first());
    if (!storage->groups().isEmpty())
        presenter->linkItemModel()->setGroup(storage->groups().first());
    for (int i = 0; i + 1 < units.size(); i += 2) {
        presenter->unitModel()->move(units.at(i), units.at(i + 1));
        presenter->unitModel()->update(units.at(i + 1));
    }
    if (!units.isEmpty())
        presenter->unitModel()->remove(units.last());
    for (QAbstractItemModel *model : models)
        walk(model, QModelIndex(), 0);

    // The same organisation again: the first one is freed, the models follow.
    director->getAllList();
    answer("admin.getAllList");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QAbstractItemModel *model : models)
        walk(model, QModelIndex(), 0);
    walk(presenter->userInUnitModel(), QModelIndex(), 0);

    director->createInvite();
    answer("create_invite");
    logic::Invite invite;
    gate.execute(std::make_unique<command::invite::GetInvite>(&invite));
    answer("get_invite");
    delete director;
    return 0;
}
