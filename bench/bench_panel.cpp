// The contact panel over a large contact list: filling its models, against reading the same
// list's text into bare standard models and a list view; the slowest keystroke of a search
// cycle, against a bare filter over the same rows; and the heap the filled pages hold per
// contact, as a figure without a bar.
#include "app/ServerParameters.h"
#include "contacts/ContactList.h"
#include "contacts/ContactListWidgetV2.h"
#include "platform/LocalZone.h"

#include "BareFilter.h"
#include "ContactListFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <utility>

namespace {

void loadFresh()
{
    ContactList::instance()->clearAtLogout();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ServerParameters::instance()->setMyUserId(OwnId);
    ContactList::instance()->loadContactList(benchContactList());
}

// What a user would otherwise get: the list's reply text read and its rows put into three
// standard models (the contacts; each group followed by its members; the contacts and the chats),
// the first and the last behind sorting proxies, the last shown by a bare list view. As the
// panel's, each fill replaces the rows of the one before.
void BM_BarePanelFill(benchmark::State &state)
{
    enum Role { Id = Qt::UserRole, Kind, Login, Status, Auth, Group, Time, Owner };
    const QByteArray text = QJsonDocument(benchContactList()).toJson(QJsonDocument::Compact);
    QStandardItemModel contacts;
    QStandardItemModel groups;
    QStandardItemModel chats;
    QSortFilterProxyModel contactsProxy;
    QSortFilterProxyModel chatsProxy;
    contactsProxy.setSourceModel(&contacts);
    chatsProxy.setSourceModel(&chats);
    contactsProxy.sort(0);
    chatsProxy.sort(0);
    QListView view;
    view.setModel(&chatsProxy);
    const auto fill = [&] {
        const QJsonObject list = QJsonDocument::fromJson(text).object();
        QList<QStandardItem *> contactRows;
        QList<QStandardItem *> chatRows;
        QHash<int, QList<QStandardItem *>> members;
        for (const QJsonValue &value : list.value(QLatin1String("users")).toArray()) {
            const QJsonObject user = value.toObject();
            const int id = user.value(QLatin1String("id")).toInt();
            const auto row = [&user, id] {
                auto *item = new QStandardItem(user.value(QLatin1String("name")).toString());
                item->setData(id, Id);
                item->setData(0, Kind);
                item->setData(user.value(QLatin1String("login")).toString(), Login);
                item->setData(user.value(QLatin1String("status")).toString(), Status);
                item->setData(user.value(QLatin1String("auth")).toString(), Auth);
                item->setData(user.value(QLatin1String("group_id")).toInt(), Group);
                item->setData(user.value(QLatin1String("last_time_msg")).toVariant(), Time);
                return item;
            };
            chatRows << row();
            if (id == OwnId)
                continue;
            contactRows << row();
            if (const int group = user.value(QLatin1String("group_id")).toInt())
                members[group] << row();
        }
        QList<QStandardItem *> groupRows;
        for (const QJsonValue &value : list.value(QLatin1String("groups")).toArray()) {
            const QJsonObject group = value.toObject();
            const int id = group.value(QLatin1String("id")).toInt();
            auto *header = new QStandardItem(group.value(QLatin1String("name")).toString());
            header->setData(id, Id);
            header->setData(1, Kind);
            groupRows << header << members.take(id);
        }
        for (const QJsonValue &value : list.value(QLatin1String("chats")).toArray()) {
            const QJsonObject chat = value.toObject();
            auto *item = new QStandardItem(chat.value(QLatin1String("name")).toString());
            item->setData(chat.value(QLatin1String("id")).toInt(), Id);
            item->setData(2, Kind);
            item->setData(chat.value(QLatin1String("owner")).toInt(), Owner);
            item->setData(chat.value(QLatin1String("last_time_msg")).toString(), Time);
            chatRows << item;
        }
        for (auto [model, rows] : {std::make_pair(&contacts, &contactRows),
                                   std::make_pair(&groups, &groupRows),
                                   std::make_pair(&chats, &chatRows)}) {
            model->clear();
            model->invisibleRootItem()->appendRows(*rows);
        }
    };
    fill();
    for (auto _ : state)
        fill();
    if (chatsProxy.rowCount() != UserCount + ChatCount)
        state.SkipWithError("the rows were not all shown");
}

// Every timed fill replaces the rows of a filled panel, as the list that comes after each
// reconnection does; an empty panel's first fill is cheaper and would make the figure depend on
// how many iterations a repetition gets.
void BM_PanelFill(benchmark::State &state)
{
    loadFresh();
    ContactListWidgetV2 panel;
    panel.setData(ContactList::instance());
    for (auto _ : state)
        panel.setData(ContactList::instance());
}

// Typing a name and deleting it again, cycles timed by timeKeystrokes; the local search is
// answered as the controller answers it.
constexpr char SearchWord[] = "user4321";

void BM_PanelSearchKeystroke(benchmark::State &state)
{
    loadFresh();
    ContactListWidgetV2 panel;
    QObject::connect(
        &panel, &ContactListWidgetV2::sgGetLocalSearch,
        [](std::function<void(ContactList *)> getLocal) { getLocal(ContactList::instance()); });
    panel.setData(ContactList::instance());
    auto *line = panel.findChild<QLineEdit *>(QStringLiteral("search_line_edit"));
    timeKeystrokes(state, typingCycle(QLatin1String(SearchWord)),
                   [line](const QString &text) { line->setText(text); });
}

// The same cycle in bare Qt over the same list: a standard model of the contacts and the chats, a
// sorting proxy that passes a contact whose name holds the text or whose login is or holds it
// (without case) and a chat whose name holds it, and a list view over it. An empty text shows the
// whole list again, as the panel's does, and the next text filters it anew.
void BM_BarePanelSearchKeystroke(benchmark::State &state)
{
    enum Role { Login = Qt::UserRole, IsChat };
    const QJsonObject list = benchContactList();
    QStandardItemModel rows;
    for (const QJsonValue &value : list.value(QLatin1String("users")).toArray()) {
        const QJsonObject user = value.toObject();
        if (user.value(QLatin1String("id")).toInt() == OwnId)
            continue;
        auto *item = new QStandardItem(user.value(QLatin1String("name")).toString());
        item->setData(user.value(QLatin1String("login")).toString(), Login);
        item->setData(false, IsChat);
        rows.appendRow(item);
    }
    for (const QJsonValue &value : list.value(QLatin1String("chats")).toArray()) {
        auto *item = new QStandardItem(value.toObject().value(QLatin1String("name")).toString());
        item->setData(true, IsChat);
        rows.appendRow(item);
    }
    BareFilter found([&rows](int row, const QModelIndex &, const QString &text) {
        const QModelIndex index = rows.index(row, 0);
        if (index.data().toString().contains(text, Qt::CaseInsensitive))
            return true;
        if (index.data(IsChat).toBool())
            return false;
        const QString login = index.data(Login).toString();
        return login.compare(text, Qt::CaseInsensitive) == 0
            || login.contains(text, Qt::CaseInsensitive);
    });
    found.sort(0);
    QListView view;
    view.setModel(&rows);
    timeKeystrokes(state, typingCycle(QLatin1String(SearchWord)), [&](const QString &text) {
        if (text.isEmpty()) {
            view.setModel(&rows);
            found.setSourceModel(nullptr);
            return;
        }
        found.setText(text);
        if (!found.sourceModel()) {
            found.setSourceModel(&rows);
            view.setModel(&found);
        }
    });
}

// Allocated bytes, in the arena and in blocks of their own (large ones are mapped singly).
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Bytes in use on the heap after a fill of a new panel less before it, per contact of the list:
// the rows of the three pages, the proxies' mappings and the views' share. Unlike the resident
// size it does not move with what the allocator keeps for later.
void BM_PanelRowsMemory(benchmark::State &state)
{
    loadFresh();
    const int contacts = ContactList::instance()->users().size();
    double perContact = 0;
    for (auto _ : state) {
        auto panel = std::make_unique<ContactListWidgetV2>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const size_t before = heapInUse();
        panel->setData(ContactList::instance());
        const size_t after = heapInUse();
        perContact = (double(after) - double(before)) / contacts;
    }
    state.counters["heap_bytes_per_contact"] = perContact;
}

} // namespace

BENCHMARK(BM_BarePanelFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelSearchKeystroke)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_BarePanelSearchKeystroke)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_PanelRowsMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the client's start-up does.
    LocalZone::readOnce();
    QApplication app(argc, argv);
    // The panel's info lines (one per fill) would only measure the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("korvain.conatcListWidget.info=false"));
    // The first load in a process costs several times a later one (the heap grows, lazy
    // set-ups run): pay it here rather than in whichever repetition happens to come first.
    loadFresh();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
