// The administration section's simple view over 10,000 users: the "admin.getAllList" reply to
// the next frame, against a bare QML ListView with a text delegate over a sorting proxy of a
// string list model of the same names, reset in the same run; and the slowest keystroke of a
// typing cycle in the view's search field, each to the next frame, as an absolute time.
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
#include <QStringListModel>
#include <QTimer>

#include <benchmark/benchmark.h>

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

void BM_BareListViewReset(benchmark::State &state)
{
    QStringList names;
    for (int i = 1; i <= Users; ++i)
        names << userName(i);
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
        source.setStringList(names);
        nextFrame(view);
        state.PauseTiming();
        source.setStringList({});
        nextFrame(view);
        state.ResumeTiming();
    }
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
    bool filtered = false;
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
            filtered = filtered || !users->filter().isEmpty();
        }
        state.SetIterationTime(slowest / 1e9);
    }
    if (!filtered)
        state.SkipWithError("the keystrokes did not reach the search field");
}

} // namespace

BENCHMARK(BM_BareListViewReset)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AdminReplyParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimpleAdminViewLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SimpleAdminViewSearchKeystroke)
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
