// The contact panel over a large contact list: filling its four models, against reading the
// same list into ContactList; and one keystroke of the search, as an absolute time.
#include "app/ServerParameters.h"
#include "contacts/ContactList.h"
#include "contacts/ContactListWidgetV2.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int UserCount = 10000;
constexpr int GroupCount = 500;
constexpr int ChatCount = 1000;
constexpr int OwnId = 1;

// Contacts in groups with mixed auth types, presence and message times; chats of 3 to 20 members.
QJsonObject contactList()
{
    static const QJsonObject reply = [] {
        const char *const auth[] = {"authed", "authed", "authed", "requested", "deleted"};
        const char *const first[] = {"Анна", "Борис", "Вера",   "Глеб", "Дарья", "Иван",  "Мария",
                                     "Пётр", "Ольга", "Сергей", "Anna", "John",  "Maria", "Peter"};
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
                {"name",
                 QStringLiteral("%1 %2").arg(QString::fromUtf8(first[next() % 14])).arg(id)},
                {"login", QStringLiteral("user%1").arg(id)},
                {"auth", auth[next() % 5]},
                {"status", next() % 3 ? "offline" : "online"},
                {"group_id", next() % 4 ? int(10 + next() % GroupCount) : 0},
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
                members.append(OwnId + int(next() % UserCount));
            chats.append(QJsonObject{{"id", 50000 + i},
                                     {"name", QStringLiteral("Чат %1").arg(i)},
                                     {"owner", OwnId + int(next() % UserCount)},
                                     {"users", members},
                                     {"last_time_msg", 1600000000 + int(next() % 10000000)}});
        }
        return QJsonObject{{"groups", groups}, {"users", users}, {"chats", chats}};
    }();
    return reply;
}

void loadFresh()
{
    ContactList::instance()->clearAtLogout();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ServerParameters::instance()->setMyUserId(OwnId);
    ContactList::instance()->loadContactList(contactList());
}

void BM_PanelBaselineListLoad(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        ContactList::instance()->clearAtLogout();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ServerParameters::instance()->setMyUserId(OwnId);
        state.ResumeTiming();
        ContactList::instance()->loadContactList(contactList());
    }
}

void BM_PanelFill(benchmark::State &state)
{
    loadFresh();
    ContactListWidgetV2 panel;
    for (auto _ : state)
        panel.setData(ContactList::instance());
}

// Typing a name and deleting it again, one keystroke per iteration; the local search is
// answered as the controller answers it.
void BM_PanelSearchKeystroke(benchmark::State &state)
{
    loadFresh();
    ContactListWidgetV2 panel;
    QObject::connect(
        &panel, &ContactListWidgetV2::sgGetLocalSearch,
        [](std::function<void(ContactList *)> getLocal) { getLocal(ContactList::instance()); });
    panel.setData(ContactList::instance());
    auto *line = panel.findChild<QLineEdit *>(QStringLiteral("search_line_edit"));
    const QString word = QStringLiteral("user4321");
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

} // namespace

BENCHMARK(BM_PanelBaselineListLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelSearchKeystroke)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The panel's info lines (one per fill) would only measure the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("korvain.conatcListWidget.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
