// Filling ContactList from a large "contact_list" text, against parsing the same text alone.
#include "app/ServerParameters.h"
#include "contacts/ContactList.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

constexpr int UserCount = 10000;
constexpr int GroupCount = 500;
constexpr int ChatCount = 1000;
constexpr int OwnId = 1;

// A realistic reply: PEM keys, public and private info, times in both forms, chats of 3 to 20
// members of whom a few are not contacts.
QByteArray contactListText()
{
    static const QByteArray text = [] {
        const QString pem = QStringLiteral("-----BEGIN RSA PUBLIC KEY-----\n") +
                            QString(QLatin1Char('M')).repeated(64).append('\n').repeated(11) +
                            QStringLiteral("-----END RSA PUBLIC KEY-----\n");
        const char *const auth[] = {"authed", "authed", "authed", "requested", "deleted"};
        quint32 x = 2463534242u;
        auto next = [&x] {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return x;
        };

        QJsonArray groups;
        for (int i = 0; i < GroupCount; ++i)
            groups.append(QJsonObject{{"id", 10 + i}, {"name", QStringLiteral("Group %1").arg(i)}});
        QJsonArray users;
        for (int i = 0; i < UserCount; ++i) {
            const int id = OwnId + i;
            QJsonObject user{
                {"id", id},
                {"name", QStringLiteral("Пользователь %1").arg(id)},
                {"login", QStringLiteral("user%1").arg(id)},
                {"email", QStringLiteral("user%1@example.org").arg(id)},
                {"auth", auth[next() % 5]},
                {"status", next() % 3 ? "offline" : "online"},
                {"group_id", next() % 4 ? int(10 + next() % GroupCount) : 0},
                {"pub_key", pem},
                {"info_public", QJsonObject{{"city", "Tver"}, {"position", "Engineer"}}},
                {"info_private", QJsonObject{}},
            };
            if (next() % 2)
                user.insert("last_time_msg", 1600000000 + int(next() % 10000000));
            users.append(user);
        }
        QJsonArray chats;
        for (int i = 0; i < ChatCount; ++i) {
            QJsonArray members;
            const int size = 3 + int(next() % 18);
            for (int m = 0; m < size; ++m)
                members.append(next() % 20 ? OwnId + int(next() % UserCount)
                                           : 100000 + int(next() % 500));
            chats.append(QJsonObject{
                {"id", 50000 + i},
                {"name", QStringLiteral("Chat %1").arg(i)},
                {"owner", OwnId + int(next() % UserCount)},
                {"users", members},
                {"info", R"({"chat_icon":"data:image/png;base64,iVBORw0KGgo="})"},
                {"last_time_msg",
                 QStringLiteral("2021-03-05 07:08:%1").arg(i % 60, 2, 10, QLatin1Char('0'))},
            });
        }
        return QJsonDocument(QJsonObject{{"command", "contact_list"},
                                         {"groups", groups},
                                         {"users", users},
                                         {"chats", chats}})
            .toJson(QJsonDocument::Compact);
    }();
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
    // Deferred deletion and translation need the application object.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
