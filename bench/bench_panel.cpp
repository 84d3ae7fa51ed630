// The contact panel over a large contact list: filling its four models, against reading the
// same list into ContactList; one keystroke of the search, as an absolute time; and the heap the
// filled pages hold per contact, as a figure without a bar.
#include "app/ServerParameters.h"
#include "contacts/ContactList.h"
#include "contacts/ContactListWidgetV2.h"
#include "platform/LocalZone.h"

#include "ContactListFixture.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

namespace {

void loadFresh()
{
    ContactList::instance()->clearAtLogout();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ServerParameters::instance()->setMyUserId(OwnId);
    ContactList::instance()->loadContactList(benchContactList());
}

void BM_PanelBaselineListLoad(benchmark::State &state)
{
    const QJsonObject list = benchContactList(); // built once, outside the figure
    for (auto _ : state) {
        state.PauseTiming();
        ContactList::instance()->clearAtLogout();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ServerParameters::instance()->setMyUserId(OwnId);
        state.ResumeTiming();
        ContactList::instance()->loadContactList(list);
    }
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

// Typing a name and deleting it again, one keystroke per iteration; the local search is
// answered as the controller answers it. A repetition is one whole cycle: the first keystrokes
// match far more contacts than the last.
constexpr char SearchWord[] = "user4321";
constexpr int KeystrokesPerCycle = 2 * (int(sizeof(SearchWord)) - 1) - 1;

void BM_PanelSearchKeystroke(benchmark::State &state)
{
    loadFresh();
    ContactListWidgetV2 panel;
    QObject::connect(
        &panel, &ContactListWidgetV2::sgGetLocalSearch,
        [](std::function<void(ContactList *)> getLocal) { getLocal(ContactList::instance()); });
    panel.setData(ContactList::instance());
    auto *line = panel.findChild<QLineEdit *>(QStringLiteral("search_line_edit"));
    const QString word = QLatin1String(SearchWord);
    QStringList typed;
    for (int i = 1; i <= word.size(); ++i)
        typed << word.left(i);
    for (int i = word.size() - 1; i >= 1; --i)
        typed << word.left(i);
    int key = 0;
    for (auto _ : state) {
        line->setText(typed.at(key));
        key = (key + 1) % typed.size();
    }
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

BENCHMARK(BM_PanelBaselineListLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelSearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(KeystrokesPerCycle);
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
