// The organisation: loading 10,000 users, 500 units and 200 groups (parse, storage, model
// resets) against parsing the same reply text alone and against the same load in bare Qt; the
// slowest filter keystroke of a typing cycle on the user list and on the unit tree, each against
// a bare filter over the same rows; and the resident memory after 20 loads beside that after one.
#include "admin/Presenter.h"
#include "core/web/NetworkGate.h"
#include "ou/Director.h"
#include "ou/Storage.h"

#include "BareFilter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

const int Users = 10000;
const int Units = 500;
const int Groups = 200;

// The reply to "admin.getAllList": a unit tree ten units wide, users spread over the units,
// each group holding 50 users, 5 units and 3 other groups.
const QByteArray &replyText()
{
    static const QByteArray text = [] {
        const QStringList first{"Анна",  "Иван",   "Мария", "Пётр",
                                "Ольга", "Sergey", "Elena", "Oleg"};
        const QStringList last{"Иванова", "Петров", "Сидорова", "Smirnov", "Kuznetsova", "Попов"};
        QJsonArray units, groups, users;
        for (int i = 1; i <= Units; ++i)
            units << QJsonObject{{"id", i},
                                 {"name", QStringLiteral("Отдел %1").arg(i)},
                                 {"parent_ou_id", i <= 10 ? 0 : (i - 1) / 10},
                                 {"editable", true},
                                 {"guid", QStringLiteral("ou-%1").arg(i)}};
        for (int i = 1; i <= Users; ++i)
            users << QJsonObject{
                {"id", 10000 + i},
                {"login", QStringLiteral("user%1").arg(i)},
                {"name", first.at(i % first.size()) + ' ' + last.at(i % last.size())},
                {"email", QStringLiteral("User%1@Example.org").arg(i)},
                {"is_enabled", true},
                {"last_online", 1700000000 + i},
                {"ou_id", 1 + i % Units},
                {"admin_in_ou_ids", i % 50 == 0 ? QJsonArray{1 + i % Units} : QJsonArray()},
                {"editable", true}};
        for (int g = 1; g <= Groups; ++g) {
            QJsonArray members, linked, visible;
            for (int k = 0; k < 50; ++k)
                members << 10000 + 1 + (g * 50 + k) % Users;
            for (int k = 0; k < 5; ++k)
                linked << 1 + (g * 7 + k) % Units;
            for (int k = 1; k <= 3; ++k)
                visible << 1 + (g + k) % Groups;
            groups << QJsonObject{{"id", 100000 + g},
                                  {"name", QStringLiteral("Группа %1").arg(g)},
                                  {"owner_ou_id", 1 + g % Units},
                                  {"linked_users_ids", members},
                                  {"linked_org_units_ids", linked},
                                  {"discoverable_sec_group_ids", visible}};
        }
        const QJsonObject reply{
            {"command", "admin.getAllList"},
            {"status", "ok"},
            {"actionId", 0},
            {"payload",
             QJsonObject{{"users", users}, {"org_units", units}, {"sec_groups", groups}}}};
        return QJsonDocument(reply).toJson(QJsonDocument::Compact);
    }();
    return text;
}

// A Director with its requests going nowhere; a load is its reply handed to the gate.
struct Client {
    int actionId = 0;
    NetworkGate gate{[this](const QString &, const QJsonObject &json) {
        actionId = json.value(QLatin1String("actionId")).toInt();
    }};
    logic::ou::Director director;

    // The reply as it comes off the wire: with the request's action id in its text.
    QByteArray replyFor(int id) const
    {
        static const QByteArray placeholder("\"actionId\":0,");
        QByteArray text = replyText();
        const int at = text.indexOf(placeholder);
        text.replace(at, placeholder.size(), "\"actionId\":" + QByteArray::number(id) + ',');
        return text;
    }

    // The reply's text is made while the timing is paused, when there is one: it stands for
    // what the socket hands over, which no load of ours pays for, nor the parse it is set against.
    void load(benchmark::State *timed = nullptr)
    {
        director.getAllList();
        if (timed)
            timed->PauseTiming();
        const QByteArray text = replyFor(actionId);
        if (timed)
            timed->ResumeTiming();
        gate.onResponse(QJsonDocument::fromJson(text).object());
        // The previous load goes as the event loop would free it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void BM_OrganisationJsonParse(benchmark::State &state)
{
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(replyText());
        benchmark::DoNotOptimize(doc);
    }
}

// The same load in bare Qt, for comparison: the reply parsed, one QObject per unit, group and
// user holding what is read of it, found by id, users and units linked to their owners and
// groups, each list in a standard model behind a proxy sorted by name; the previous load freed.
struct BareRecord : QObject {
    int id = 0;
    int ownerId = 0;
    QString name, login, email;
    bool editable = false, enabled = false;
    qint64 lastOnline = 0;
    QList<BareRecord *> users, units;
};

struct BareLoad {
    QObject *objects = nullptr;
    QStandardItemModel models[3];
    QSortFilterProxyModel proxies[3];

    BareLoad()
    {
        for (int i = 0; i < 3; ++i) {
            proxies[i].setSourceModel(&models[i]);
            proxies[i].sort(0);
        }
    }
    ~BareLoad() { delete objects; }

    void load(const QByteArray &text)
    {
        const QJsonObject payload =
            QJsonDocument::fromJson(text).object().value(QLatin1String("payload")).toObject();
        auto *loaded = new QObject;
        static const char *const lists[3] = {"org_units", "sec_groups", "users"};
        QHash<int, BareRecord *> byId[3];
        for (int kind = 0; kind < 3; ++kind) {
            const QJsonArray records = payload.value(QLatin1String(lists[kind])).toArray();
            byId[kind].reserve(records.size());
            for (const QJsonValue &value : records) {
                const QJsonObject json = value.toObject();
                auto *record = new BareRecord;
                record->setParent(loaded);
                record->id = json.value(QLatin1String("id")).toInt();
                record->name = json.value(QLatin1String("name")).toString();
                record->login = json.value(QLatin1String("login")).toString();
                record->email = json.value(QLatin1String("email")).toString().toLower();
                record->editable = json.value(QLatin1String("editable")).toBool();
                record->enabled = json.value(QLatin1String("is_enabled")).toBool();
                record->lastOnline = qint64(json.value(QLatin1String("last_online")).toDouble());
                record->ownerId = json.value(QLatin1String(kind == 0   ? "parent_ou_id"
                                                           : kind == 1 ? "owner_ou_id"
                                                                       : "ou_id"))
                                      .toInt();
                byId[kind].insert(record->id, record);
            }
        }
        // Groups name their members and units: linked both ways once all are read.
        for (const QJsonValue &value : payload.value(QLatin1String("sec_groups")).toArray()) {
            const QJsonObject json = value.toObject();
            BareRecord *group = byId[1].value(json.value(QLatin1String("id")).toInt());
            for (const QJsonValue &id : json.value(QLatin1String("linked_users_ids")).toArray()) {
                if (BareRecord *user = byId[2].value(id.toInt())) {
                    group->users << user;
                    user->units << group;
                }
            }
            for (const QJsonValue &id : json.value(QLatin1String("linked_org_units_ids")).toArray())
                if (BareRecord *unit = byId[0].value(id.toInt()))
                    group->units << unit;
        }
        for (BareRecord *user : qAsConst(byId[2]))
            if (BareRecord *unit = byId[0].value(user->ownerId))
                unit->users << user;
        for (int kind = 0; kind < 3; ++kind) {
            QList<QStandardItem *> rows;
            rows.reserve(byId[kind].size());
            for (BareRecord *record : qAsConst(byId[kind])) {
                auto *item = new QStandardItem(record->name);
                item->setData(record->id, Qt::UserRole);
                rows << item;
            }
            models[kind].clear();
            models[kind].appendColumn(rows);
        }
        if (objects)
            objects->deleteLater();
        objects = loaded;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void BM_OrganisationBareLoad(benchmark::State &state)
{
    BareLoad bare;
    for (auto _ : state)
        bare.load(replyText());
    if (bare.models[2].rowCount() != Users)
        state.SkipWithError("the organisation did not load");
}

void BM_OrganisationLoad(benchmark::State &state)
{
    Client client;
    for (auto _ : state)
        client.load(&state);
    if (client.director.storage()->users().size() != Users)
        state.SkipWithError("the organisation did not load");
}

// Typing into the search field and clearing it, cycles of filters timed by timeKeystrokes.
const QStringList Typed{"и", "ив", "ива", "иван", "1", "12", "123", ""};
// A cycle over the units takes a fraction of a millisecond, which one interruption outweighs.
int cyclesFor(bool units)
{
    return units ? 21 : 5;
}

void keystrokes(benchmark::State &state, bool units)
{
    Client client;
    client.load();
    presenter::ou::Presenter *presenter = client.director.presenter();
    timeKeystrokes(
        state, Typed,
        [&](const QString &filter) {
            if (units)
                presenter->unitProxyModel()->setFilter(filter);
            else
                presenter->userProxyModel()->setFilter(filter);
        },
        cyclesFor(units));
}

void BM_UserFilterKeystroke(benchmark::State &state)
{
    keystrokes(state, false);
}

void BM_UnitFilterKeystroke(benchmark::State &state)
{
    keystrokes(state, true);
}

// The same cycles in bare Qt over the reply's records: users whose name or login holds the text
// without case, sorted by name; the unit tree as standard items, a unit shown when its name or
// one below holds the text.
void bareKeystrokes(benchmark::State &state, bool units)
{
    enum Role { Login = Qt::UserRole };
    const QJsonObject payload =
        QJsonDocument::fromJson(replyText()).object().value(QLatin1String("payload")).toObject();
    QStandardItemModel rows;
    if (units) {
        QHash<int, QStandardItem *> byId;
        const QJsonArray records = payload.value(QLatin1String("org_units")).toArray();
        for (const QJsonValue &value : records) {
            const QJsonObject unit = value.toObject();
            auto *item = new QStandardItem(unit.value(QLatin1String("name")).toString());
            QStandardItem *owner = byId.value(unit.value(QLatin1String("parent_ou_id")).toInt());
            (owner ? owner : rows.invisibleRootItem())->appendRow(item);
            byId.insert(unit.value(QLatin1String("id")).toInt(), item);
        }
    } else {
        for (const QJsonValue &value : payload.value(QLatin1String("users")).toArray()) {
            const QJsonObject user = value.toObject();
            auto *item = new QStandardItem(user.value(QLatin1String("name")).toString());
            item->setData(user.value(QLatin1String("login")).toString(), Login);
            rows.appendRow(item);
        }
    }
    BareFilter filter([&rows, units](int row, const QModelIndex &parent, const QString &text) {
        const QModelIndex index = rows.index(row, 0, parent);
        return index.data().toString().contains(text, Qt::CaseInsensitive)
            || (!units && index.data(Login).toString().contains(text, Qt::CaseInsensitive));
    });
    filter.setRecursiveFilteringEnabled(units);
    filter.setSourceModel(&rows);
    filter.sort(0);
    timeKeystrokes(state, Typed, [&](const QString &text) { filter.setText(text); }, cyclesFor(units));
}

void BM_BareUserFilterKeystroke(benchmark::State &state)
{
    bareKeystrokes(state, false);
}

void BM_BareUnitFilterKeystroke(benchmark::State &state)
{
    bareKeystrokes(state, true);
}

// Resident memory right after that many loads, each in a fresh client. The allocator keeps
// what a load peaked at, so this is the peak of the last loads; the process-wide peak would only
// ever grow from one figure to the next. The manual time carries MiB, so that ratios.py sets
// twenty loads beside one.
void BM_OrganisationResidentMemory(benchmark::State &state)
{
    for (auto _ : state) {
        malloc_trim(0);
        Client client;
        for (int i = 0; i < state.range(0); ++i)
            client.load();
        QFile statm(QStringLiteral("/proc/self/statm"));
        statm.open(QIODevice::ReadOnly);
        const double mib = statm.readAll().split(' ').value(1).toDouble() * 4096 / 1048576.0;
        state.SetIterationTime(mib);
        state.counters["resident_mib"] = mib;
    }
}

} // namespace

BENCHMARK(BM_OrganisationJsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrganisationLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrganisationBareLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UserFilterKeystroke)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_UnitFilterKeystroke)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_BareUserFilterKeystroke)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_BareUnitFilterKeystroke)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_OrganisationResidentMemory)->Arg(1)->Arg(20)->UseManualTime()->Iterations(1);

// `--loads=N`: N parses and then N loads with no timing at all, for counting instructions under
// callgrind (which cannot run the benchmark library's cycle clock): run it with
// --collect-atstart=no and --toggle-collect on profileParses or profileLoads.
static Q_NEVER_INLINE void profileParses(int count)
{
    for (int i = 0; i < count; ++i) {
        QJsonDocument doc = QJsonDocument::fromJson(replyText());
        benchmark::DoNotOptimize(doc);
    }
}

static Q_NEVER_INLINE void profileLoads(Client &client, int count)
{
    for (int i = 0; i < count; ++i)
        client.load();
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("korvain.*=false"));
    replyText();
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--loads=")) {
            const int count = arg.mid(8).toInt();
            profileParses(count);
            Client client;
            profileLoads(client, count);
            return client.director.storage()->users().size() == Users ? 0 : 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
