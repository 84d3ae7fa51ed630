// Filling ContactList from a large "contact_list" text, against parsing the same text alone.
#include "app/ServerParameters.h"
#include "contacts/ContactList.h"
#include "platform/LocalZone.h"

#include "ContactListFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

QByteArray contactListText()
{
    static const QByteArray text = QJsonDocument(benchContactList()).toJson(QJsonDocument::Compact);
    return text;
}

void emptyList()
{
    ContactList::instance()->clearAtLogout();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

qint64 residentBytes()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().split(' ').value(1).toLongLong() * 4096;
}

void BM_JsonParse(benchmark::State &state)
{
    const QByteArray text = contactListText();
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_ContactListFill(benchmark::State &state)
{
    const QByteArray text = contactListText();
    ServerParameters::instance()->setMyUserId(OwnId);
    for (auto _ : state) {
        state.PauseTiming();
        emptyList();
        state.ResumeTiming();
        ContactList::instance()->loadContactList(QJsonDocument::fromJson(text).object());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    emptyList();
}

// Memory the filled list keeps, per entry (user, group or chat): the heap in use and the
// resident set, each measured around one fill from an empty list.
void BM_ContactListMemory(benchmark::State &state)
{
    const QJsonObject reply = QJsonDocument::fromJson(contactListText()).object();
    ServerParameters::instance()->setMyUserId(OwnId);
    const double entries = UserCount + GroupCount + ChatCount;
    double heap = 0;
    double resident = 0;
    for (auto _ : state) {
        emptyList();
        malloc_trim(0);
        const size_t heapBefore = mallinfo2().uordblks + mallinfo2().hblkhd;
        const qint64 residentBefore = residentBytes();
        ContactList::instance()->loadContactList(reply);
        heap = double(mallinfo2().uordblks + mallinfo2().hblkhd - heapBefore) / entries;
        resident = double(residentBytes() - residentBefore) / entries;
    }
    state.counters["heap_bytes_per_contact"] = heap;
    state.counters["rss_bytes_per_contact"] = resident;
    emptyList();
}

} // namespace

BENCHMARK(BM_ContactListMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContactListFill)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // As the client's start-up does: every contact's and chat's time is a local time.
    LocalZone::readOnce();
    // Deferred deletion and translation need the application object.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    // The first load in a process costs several times a later one (the heap grows, lazy
    // set-ups run): pay it here rather than in whichever repetition happens to come first.
    ServerParameters::instance()->setMyUserId(OwnId);
    ContactList::instance()->loadContactList(QJsonDocument::fromJson(contactListText()).object());
    emptyList();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
