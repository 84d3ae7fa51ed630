// The callee's side of ringing: from an invitation reaching the callee's client to its call window
// shown, for the first call after the log-in and for later ones, one-to-one ("call_invite") and
// group ("chatCall.Notification.Ringing"). The callee is the client's main window logged in to
// the test server in this process; the caller is a plain connection of the server's own.
// Beside them, in the same process and after the calls, bare windows of the same kinds: a Widgets
// window of labels and buttons and a QML window of the same imports, each made and shown, then
// shown again after it was hidden.
// A first call is once per process: every run is a process of its own, and each road its own
// process, so that neither first call finds what the other made. Under Xvfb (scripts/bench.sh),
// with the sound server the script starts.
#include "ClientInProcess.h"
#include "ServerPeer.h"

#include "calls/CallWidget.h"
#include "calls/ChatCallWidget.h"
#include "core/web/WSClient.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QQuickWidget>
#include <QVBoxLayout>
#include <QWindow>

using CallBench::quantile;
using CallBench::settle;
using CallBench::waitFor;
using ClientBench::Bob;
using ClientBench::fail;
using ClientBench::TimeoutMs;
using ClientBench::topLevel;

namespace {

const int DemoChat = 5001;
// Later calls (and bare windows shown again) per run; their median is the run's figure.
const int Repeats = 5;
// What the client does after the log-in (history, presence, work put off until it is idle) is
// over before the first invitation.
const int QuietAfterLoginMs = 3000;

// When a top-level window of the kind asked for is first exposed after arm().
class ShownClock : public QObject {
public:
    using Kind = std::function<bool(QWidget *)>;

    void arm(Kind kind)
    {
        wanted = std::move(kind);
        shownNs = -1;
    }
    bool shown() const { return shownNs >= 0; }
    qint64 at() const { return shownNs; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Expose || !wanted || shownNs >= 0)
            return false;
        auto *window = qobject_cast<QWindow *>(watched);
        if (!window || !window->isTopLevel() || !window->isExposed())
            return false;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() == window && wanted(widget)) {
                shownNs = clock.nsecsElapsed();
                break;
            }
        }
        return false;
    }

public:
    QElapsedTimer clock;

private:
    Kind wanted;
    qint64 shownNs = -1;
};

template <typename T>
bool isA(QWidget *widget)
{
    return qobject_cast<T *>(widget) != nullptr;
}

// Milliseconds from `start` (clock time in ns) to the window's exposure, -1 when it did not come.
double shownAfter(ShownClock &shown, qint64 start)
{
    if (!waitFor([&shown] { return shown.shown(); }, TimeoutMs))
        return -1;
    return (shown.at() - start) / 1e6;
}

// The client, logged in as bob, and alice's connection that calls him.
struct Callee {
    KorvainTestServer &server;
    ShownClock &shown;
    std::unique_ptr<MainWindow> window;
    ServerTest::Peer alice;
    qint64 invited = -1; // when the client's dispatcher had the invitation, ns

    Callee(KorvainTestServer &server, ShownClock &shown)
        : server(server)
        , shown(shown)
    {
        // Connected before the window connects its own: the stamp comes first.
        WSClient *client = WSClient::instance();
        const auto stamp = [this](QJsonObject *) { invited = this->shown.clock.nsecsElapsed(); };
        QObject::connect(client, &WSClient::call_invite, client, stamp);
        QObject::connect(client, &WSClient::chatCallRinging, client, stamp);

        window = std::make_unique<MainWindow>();
        ClientBench::logIn(*window, QStringLiteral("bob"), QStringLiteral("bob-demo-1"),
                           TimeoutMs);
        if (!alice.start(server.port(), QStringLiteral("alice")))
            fail("the caller did not log in");
        settle(QuietAfterLoginMs);
    }

    // Alice calls bob; milliseconds from bob's client having the invitation to his call window
    // shown. Then alice gives up, and the window is gone before the next call.
    double directCall()
    {
        alice.received.clear();
        invited = -1;
        shown.arm(isA<Calls::CallWidget>);
        alice.send(QStringLiteral("callInvite"), {{"to", Bob}});
        const double ms = shownAfter(shown, 0);
        const QString id = alice.take(QStringLiteral("call_invite_id")).value("invite_id").toString();
        if (ms < 0 || invited < 0 || id.isEmpty())
            fail("bob's call window did not show");
        alice.send(QStringLiteral("callReject"), {{"request", id}});
        if (!waitFor(
                [] {
                    auto *w = topLevel<Calls::CallWidget>();
                    return w && !w->isVisible();
                },
                TimeoutMs))
            fail("bob's call window stayed after the call");
        settle(1000);
        return ms - invited / 1e6;
    }

    // Alice rings the demo chat; the same figure for bob's group call window. Bob turns it
    // down and alice hangs up.
    double groupCall()
    {
        alice.received.clear();
        invited = -1;
        shown.arm(isA<Calls::ChatCallWidget>);
        alice.send(QStringLiteral("chatCall.Ring"), {{"chat_id", DemoChat}});
        const double ms = shownAfter(shown, 0);
        if (ms < 0 || invited < 0)
            fail("bob's group call window did not show");
        Calls::ChatCallWidget *ringing = topLevel<Calls::ChatCallWidget>();
        emit ringing->requestReject();
        alice.send(QStringLiteral("chatCall.HangUp"), {{"chat_id", DemoChat}});
        if (!waitFor([ringing] { return !ringing->isVisible(); }, TimeoutMs))
            fail("bob's group call window stayed after the call");
        settle(1000);
        return ms - invited / 1e6;
    }
};

// The bare windows. The Widgets one holds what the one-to-one window shows: labels for the
// kind of call, the name, the state and the time, and three buttons.
QWidget *bareWidgetsWindow()
{
    auto *window = new QWidget;
    auto *column = new QVBoxLayout(window);
    for (const char *text : {"Incoming call", "Bob Demo", "Connecting", "00:00:00"})
        column->addWidget(new QLabel(QString::fromLatin1(text)));
    auto *buttons = new QHBoxLayout;
    for (const char *text : {"Mic", "Decline", "Answer"})
        buttons->addWidget(new QPushButton(QString::fromLatin1(text)));
    column->addLayout(buttons);
    window->resize(320, 400);
    return window;
}

QWidget *bareQmlWindow()
{
    auto *window = new QQuickWidget;
    window->setResizeMode(QQuickWidget::SizeRootObjectToView);
    window->setSource(QUrl(QStringLiteral("qrc:/bench/BareCallWindow.qml")));
    window->resize(400, 600);
    return window;
}

struct BareFigures {
    double made = -1;  // made and shown, the first of its kind in the process
    double again = -1; // shown again after it was hidden, median of the repeats
};

BareFigures bare(ShownClock &shown, QWidget *(*make)())
{
    BareFigures figures;
    shown.arm([](QWidget *) { return true; });
    const qint64 start = shown.clock.nsecsElapsed();
    std::unique_ptr<QWidget> window(make());
    window->show();
    figures.made = shownAfter(shown, start);
    if (figures.made < 0)
        fail("a bare window did not show");
    std::vector<double> again;
    for (int i = 0; i < Repeats; ++i) {
        window->hide();
        settle(500);
        shown.arm([](QWidget *) { return true; });
        const qint64 from = shown.clock.nsecsElapsed();
        window->show();
        const double ms = shownAfter(shown, from);
        if (ms < 0)
            fail("a bare window did not show again");
        again.push_back(ms);
    }
    figures.again = quantile(again, 0.5);
    return figures;
}

// One process, one road: the figures of one run.
QJsonArray runRoad(bool group, KorvainTestServer &server)
{
    ShownClock shown;
    shown.clock.start();
    qApp->installEventFilter(&shown);
    QJsonArray results;
    {
        Callee callee(server, shown);
        const auto call = [&] { return group ? callee.groupCall() : callee.directCall(); };
        const double first = call();
        std::vector<double> later;
        for (int i = 0; i < Repeats; ++i)
            later.push_back(call());
        const BareFigures widgets = bare(shown, bareWidgetsWindow);
        const BareFigures qml = bare(shown, bareQmlWindow);
        const QString road = group ? QStringLiteral("Group") : QStringLiteral("Direct");
        std::printf("%s road: first call %.1f ms, later calls", qPrintable(road), first);
        for (double v : later)
            std::printf(" %.1f", v);
        std::printf(" ms; bare Widgets window %.1f ms made, %.1f ms shown again; bare QML window "
                    "%.1f ms made, %.1f ms shown again\n",
                    widgets.made, widgets.again, qml.made, qml.again);
        std::fflush(stdout);
        const auto add = [&results](const QString &name, double ms) {
            results.append(QJsonObject{{"name", name}, {"ms", ms}});
        };
        add(QStringLiteral("BM_Ringing%1FirstCall").arg(road), first);
        add(QStringLiteral("BM_Ringing%1LaterCall").arg(road), quantile(later, 0.5));
        add(QStringLiteral("BM_Ringing%1BareWidgetsMade").arg(road), widgets.made);
        add(QStringLiteral("BM_Ringing%1BareWidgetsShownAgain").arg(road), widgets.again);
        add(QStringLiteral("BM_Ringing%1BareQmlMade").arg(road), qml.made);
        add(QStringLiteral("BM_Ringing%1BareQmlShownAgain").arg(road), qml.again);
    }
    qApp->removeEventFilter(&shown);
    return results;
}

} // namespace

int main(int argc, char **argv)
{
    ClientBench::programName() = "bench_ringing";
    const QStringList roads = {QStringLiteral("direct"), QStringLiteral("group")};
    QString out;
    const QString road = ClientBench::roadOf(argc, argv, roads, &out);
    if (!road.isEmpty())
        return ClientBench::runChild(argc, argv, out, [&road](KorvainTestServer &server) {
            return runRoad(road == QLatin1String("group"), server);
        });

    if (!CallBench::restartInScratch(argv, "korvain-bench-ringing"))
        return 1;
    QCoreApplication app(argc, argv);
    const CallBench::Flags flags = CallBench::readFlags(argc, argv);
    // A run before the timed ones fills the shared cache, and its first call, on a profile
    // that had none, is printed apart.
    std::vector<double> fresh;
    QMap<QString, std::vector<double>> runs = ClientBench::runChildren(
        roads, flags.runs, QStringLiteral("direct"), [&fresh](const QString &name, double ms) {
            if (name == QLatin1String("BM_RingingDirectFirstCall"))
                fresh.push_back(ms);
        });
    runs.insert(QStringLiteral("BM_RingingDirectFirstCallFreshProfile"), fresh);
    ClientBench::writeReport(flags.out, runs);
    CallBench::removeScratch("korvain-bench-ringing");
    return 0;
}
