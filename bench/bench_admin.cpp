// The administration section's simple view over 10,000 users: the "admin.getAllList" reply to
// the next frame, against bare Qt going from the same reply to the next frame of a bare QML
// ListView with a text delegate over a sorting proxy of a string list model of the names, and
// against that list's reset alone, in the same run; and the slowest keystroke of a
// typing cycle in the view's search field, each to the next frame, against a bare QML text field
// filtering the same rows of such a list.
#include "admin/AdministrationWidget.h"
#include "admin/Presenter.h"
#include "app/Application.h"
#include "core/web/NetworkGate.h"
#include "ou/Director.h"
#include "ou/Storage.h"
#include "platform/LocalZone.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

// 10,000 unless a quick look asks for fewer.
const int Users = qEnvironmentVariableIsSet("KORVAIN_BENCH_USERS")
                      ? qEnvironmentVariableIntValue("KORVAIN_BENCH_USERS")
                      : 10000;
const QSize ViewSize(360, 720);

QString userName(int i)
{
    static const QStringList first{"Анна", "Иван", "Мария", "Пётр", "Ольга", "Sergey", "Elena"};
    static const QStringList last{"Иванова", "Петров", "Сидорова", "Smirnov", "Kuznetsova"};
    return first.at(i % first.size()) + ' ' + last.at(i % last.size()) + ' ' + QString::number(i);
}

// The reply to "admin.getAllList": one unit holding every user.
const QByteArray &replyText()
{
    static const QByteArray text = [] {
        QJsonArray users;
        for (int i = 1; i <= Users; ++i)
            users << QJsonObject{{"id", 10000 + i},
                                 {"login", QStringLiteral("user%1").arg(i)},
                                 {"name", userName(i)},
                                 {"email", QStringLiteral("user%1@example.org").arg(i)},
                                 {"is_enabled", true},
                                 {"last_online", 1700000000 + i},
                                 {"ou_id", 1},
                                 {"editable", true}};
        const QJsonArray units{QJsonObject{
            {"id", 1}, {"name", "Корвейн"}, {"parent_ou_id", 0}, {"guid", "ou-1"}}};
        const QJsonObject reply{
            {"command", "admin.getAllList"},
            {"status", "ok"},
            {"actionId", 0},
            {"payload",
             QJsonObject{{"users", users}, {"org_units", units}, {"sec_groups", QJsonArray()}}}};
        return QJsonDocument(reply).toJson(QJsonDocument::Compact);
    }();
    return text;
}

// Runs the event loop until the view has drawn its next frame.
void nextFrame(QQuickWidget &view)
{
    QEventLoop loop;
    QObject::connect(view.quickWindow(), &QQuickWindow::afterRendering, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    view.update();
    loop.exec();
}

// A Director with its requests going nowhere; a load is its reply handed to the gate.
struct Client {
    int actionId = 0;
    NetworkGate gate{[this](const QString &, const QJsonObject &json) {
        actionId = json.value(QLatin1String("actionId")).toInt();
    }};
    logic::ou::Director director;

    void load()
    {
        director.getAllList();
        static const QByteArray placeholder("\"actionId\":0,");
        QByteArray text = replyText();
        const int at = text.indexOf(placeholder);
        text.replace(at, placeholder.size(), "\"actionId\":" + QByteArray::number(actionId) + ',');
        gate.onResponse(QJsonDocument::fromJson(text).object());
    }
};

// The bare list reset with the names at hand (`parse` false), or from the reply's text to the
// next frame as the view's load goes (`parse` true): the reply parsed and its users' names taken.
void bareListReset(benchmark::State &state, bool parse)
{
    QStringList names;
    for (int i = 1; i <= Users; ++i)
        names << userName(i);
    const auto namesOfReply = [] {
        QStringList taken;
        const QJsonArray users = QJsonDocument::fromJson(replyText())
                                     .object()
                                     .value(QLatin1String("payload"))
                                     .toObject()
                                     .value(QLatin1String("users"))
                                     .toArray();
        taken.reserve(users.size());
        for (const QJsonValue &user : users)
            taken << user.toObject().value(QLatin1String("name")).toString();
        return taken;
    };
    QStringListModel source;
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    proxy.sort(0);
    QQuickWidget view;
    view.rootContext()->setContextProperty(QStringLiteral("bareModel"), &proxy);
    view.setResizeMode(QQuickWidget::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/bench/BareList.qml")));
    view.resize(ViewSize);
    view.show();
    nextFrame(view);
    for (auto _ : state) {
        source.setStringList(parse ? namesOfReply() : names);
        nextFrame(view);
        state.PauseTiming();
        source.setStringList({});
        nextFrame(view);
        state.ResumeTiming();
    }
}

void BM_BareListViewReset(benchmark::State &state)
{
    bareListReset(state, false);
}

void BM_BareReplyToListView(benchmark::State &state)
{
    bareListReset(state, true);
}

// The part of the load that is the reply's text alone.
void BM_AdminReplyParse(benchmark::State &state)
{
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(replyText());
        benchmark::DoNotOptimize(doc);
    }
}

void BM_SimpleAdminViewLoad(benchmark::State &state)
{
    Client client;
    AdministrationWidget view(&client.director, true);
    view.resize(ViewSize);
    view.show();
    nextFrame(view);
    // A fresh view's first load compiles its delegates' QML, from source when no earlier run
    // left the disk cache (a fresh build): the bare list's delegate is compiled with its view.
    // That load goes outside the figure, which thus no longer depends on the cache.
    client.load();
    nextFrame(view);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto _ : state) {
        client.load();
        nextFrame(view);
        // The previous load goes as the event loop would free it, outside the figure.
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    if (client.director.storage()->users().size() != Users)
        state.SkipWithError("the organisation did not load");
}

// Typing a name and deleting it again: an iteration is one whole cycle, and its figure (the
// manual time) is its slowest keystroke, each to the next frame.
const QStringList Typed{QStringLiteral("и"), QStringLiteral("в"), QStringLiteral("а"),
                        QStringLiteral("н")};
// More cycles for a profiler, so that the typing outweighs the set-up.
const int KeystrokeCycles = qMax(1, qEnvironmentVariableIntValue("KORVAIN_BENCH_KEYSTROKE_CYCLES"));

// Types the cycle into the view's focused field, each key to the next frame. False when the
// field never changed `changed`.
void typeCycles(benchmark::State &state, QQuickWidget &view, const std::function<bool()> &changed)
{
    bool reached = false;
    for (auto _ : state) {
        qint64 slowest = 0;
        for (int key = 0; key < 2 * Typed.size(); ++key) {
            const bool typing = key < Typed.size();
            QKeyEvent press(QEvent::KeyPress, typing ? 0 : int(Qt::Key_Backspace), Qt::NoModifier,
                            typing ? Typed.at(key) : QString());
            QKeyEvent release(QEvent::KeyRelease, typing ? 0 : int(Qt::Key_Backspace),
                              Qt::NoModifier, typing ? Typed.at(key) : QString());
            QElapsedTimer clock;
            clock.start();
            QCoreApplication::sendEvent(&view, &press);
            QCoreApplication::sendEvent(&view, &release);
            nextFrame(view);
            slowest = qMax(slowest, clock.nsecsElapsed());
            reached = reached || changed();
        }
        state.SetIterationTime(slowest / 1e9);
    }
    if (!reached)
        state.SkipWithError("the keystrokes did not reach the search field");
}

void BM_SimpleAdminViewSearchKeystroke(benchmark::State &state)
{
    Client client;
    AdministrationWidget view(&client.director, true);
    view.resize(ViewSize);
    view.show();
    client.load();
    nextFrame(view);
    QQuickItem *input = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("userSearch"));
    input = input ? input->findChild<QQuickItem *>(QStringLiteral("searchInput")) : nullptr;
    if (!input) {
        state.SkipWithError("no search field");
        return;
    }
    input->forceActiveFocus();
    presenter::ou::UserProxyModel *users = client.director.presenter()->userProxyModel();
    typeCycles(state, view, [users] { return !users->filter().isEmpty(); });
}

// The same typing in bare QML over the same users: a text field filtering a sorting proxy, by
// name or login without case, of a standard model of the reply's users, shown by a ListView with
// a text delegate.
void BM_BareListViewSearchKeystroke(benchmark::State &state)
{
    const QJsonArray records = QJsonDocument::fromJson(replyText())
                                   .object()
                                   .value(QLatin1String("payload"))
                                   .toObject()
                                   .value(QLatin1String("users"))
                                   .toArray();
    QStandardItemModel users(0, 2);
    for (const QJsonValue &value : records) {
        const QJsonObject user = value.toObject();
        users.appendRow({new QStandardItem(user.value(QLatin1String("name")).toString()),
                         new QStandardItem(user.value(QLatin1String("login")).toString())});
    }
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&users);
    proxy.setFilterKeyColumn(-1);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy.sort(0);
    QQuickWidget view;
    view.rootContext()->setContextProperty(QStringLiteral("bareModel"), &proxy);
    view.setResizeMode(QQuickWidget::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/bench/BareSearchList.qml")));
    view.resize(ViewSize);
    view.show();
    nextFrame(view);
    auto *input = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("bareSearch"));
    if (!input) {
        state.SkipWithError("no search field");
        return;
    }
    input->forceActiveFocus();
    typeCycles(state, view, [&proxy] { return proxy.rowCount() < Users; });
}

} // namespace

BENCHMARK(BM_BareListViewReset)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareReplyToListView)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AdminReplyParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimpleAdminViewLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SimpleAdminViewSearchKeystroke)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(KeystrokeCycles);
BENCHMARK(BM_BareListViewSearchKeystroke)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(KeystrokeCycles);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // As the client's start-up does.
    LocalZone::readOnce();
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("korvain.*=false"));
    Application::registerQmlTypes();
    replyText();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
