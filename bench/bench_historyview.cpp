// The history view against a bare QListView over the same texts (word wrap, pixel scrolling),
// the view fed in pages of ten at the top as history arrives: the first page painted, the mean cost
// of a 120 px scroll step from the bottom to the top of 10,000 messages, and the view's loading
// cost per message at 1,000 against 10,000. Counters: the most live row widgets seen against the
// rows in sight, and resident memory. Then what a stream of frames costs the open chat, per item at
// N and at 4N: N messages of one member coming in one a turn, and one read report of N ids.
#include "app/ServerParameters.h"
#include "chat/ChatModel.h"
#include "chat/ChatView.h"
#include "chat/ContentsWidget.h"
#include "chat/UserSimpleMessage.h"
#include "platform/LocalZone.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int OwnId = 100;
const int PeerId = 5;
const QSize ViewSize(700, 600);

const char *const Texts[10] = {
    "Hi!",
    "Are we still on for the review this afternoon?",
    "Yes, room 4.12 at three. Bring the figures from last week.",
    "ok",
    "The build is green again; the flaky test was waiting on a timer that nobody started. "
    "Fixed by driving it from the signal instead.",
    "Could you have a look at the new layout before I send it round?",
    "Sent you the draft: https://example.org/drafts/layout?rev=12&view=full",
    "Thanks",
    "Could you also check whether the old export still opens in the new version? A customer "
    "asked about it this morning and I promised an answer by Friday.",
    "On it.",
};

QString textOf(int id)
{
    return QString::fromUtf8(Texts[id % 10]);
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * 4 : 0;
}

// Messages n-10 .. n-1 of a history whose newest has id `total`, oldest first.
QVector<BaseMessage *> page(int newest)
{
    QVector<BaseMessage *> messages;
    const QDateTime start(QDate(2024, 3, 10), QTime(12, 0));
    for (int id = newest - 9; id <= newest; ++id)
        messages << new UserSimpleMessage(id, start.addSecs(id * 20), false, 2,
                                          id % 3 ? PeerId : OwnId, "Anna", textOf(id), QPixmap());
    return messages;
}

struct History {
    ChatModel model{0};
    std::unique_ptr<ChatView> view{new ChatView(OwnId, 0, &model)};
    int maxLive = 0;
    int maxInSight = 0;

    History()
    {
        view->resize(ViewSize);
        view->show();
    }
    void load(int count)
    {
        for (int newest = count; newest > 0; newest -= 10) {
            model.checkAndSetReadyToLoad();
            view->loadMoreMessages(page(newest));
            settle();
        }
    }
    void note()
    {
        const auto &live = view->column()->liveRows();
        int inSight = 0;
        const int top = view->column()->offset();
        for (auto it = live.cbegin(); it != live.cend(); ++it) {
            const auto span = view->column()->heights().rowSpan(it.key());
            if (span.second > top && span.first < top + view->column()->height())
                ++inSight;
        }
        maxLive = std::max(maxLive, int(live.size()));
        maxInSight = std::max(maxInSight, inSight);
    }
};

struct Baseline {
    QStringListModel model;
    QListView view;
    Baseline()
    {
        view.setWordWrap(true);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setUniformItemSizes(false);
        view.setModel(&model);
        view.resize(ViewSize);
        view.show();
    }
    // All at once: a list view laid out again for every page of ten at the top spends minutes
    // on 10,000 rows, which would measure nothing of interest.
    void load(int count)
    {
        QStringList texts;
        for (int id = 1; id <= count; ++id)
            texts << textOf(id);
        model.setStringList(texts);
        QCoreApplication::processEvents();
    }
};

void BM_FirstPage_History(benchmark::State &state)
{
    for (auto _ : state) {
        History h;
        h.load(10);
        benchmark::DoNotOptimize(h.view->grab());
    }
}

void BM_FirstPage_ListView(benchmark::State &state)
{
    for (auto _ : state) {
        Baseline b;
        b.load(10);
        benchmark::DoNotOptimize(b.view.grab());
    }
}

template <class View> void scrollSteps(benchmark::State &state, View &view, QScrollBar *bar,
                                       const std::function<void()> &after)
{
    bar->setValue(bar->maximum());
    for (auto _ : state) {
        if (bar->value() == bar->minimum()) {
            state.PauseTiming();
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
        bar->setValue(std::max(bar->minimum(), bar->value() - 120));
        view.repaint();
        after();
    }
}

void BM_ScrollStep_History(benchmark::State &state)
{
    History h;
    h.load(int(state.range(0)));
    scrollSteps(state, *h.view, h.view->verticalScrollBar(), [&] {
        settle();
        h.note();
    });
    state.counters["live_max"] = h.maxLive;
    state.counters["in_sight_max"] = h.maxInSight;
    state.counters["rss_kb"] = double(residentKb());
}

void BM_ScrollStep_ListView(benchmark::State &state)
{
    Baseline b;
    b.load(int(state.range(0)));
    scrollSteps(state, b.view, b.view.verticalScrollBar(), [] { QCoreApplication::processEvents(); });
    state.counters["rss_kb"] = double(residentKb());
}

void BM_Load_History(benchmark::State &state)
{
    for (auto _ : state) {
        History h;
        h.load(int(state.range(0)));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// An open chat whose history came back empty, the newest at the bottom of the view.
struct OpenChat : History {
    OpenChat()
    {
        model.checkAndSetReadyToLoad();
        view->loadMoreMessages({});
        settle();
    }
    // Messages 1..count of one sender, one an event-loop turn, as their frames come.
    void stream(int count, int sender, int readState)
    {
        const QDateTime start(QDate(2024, 3, 10), QTime(12, 0));
        for (int id = 1; id <= count; ++id) {
            view->addMessage(new UserSimpleMessage(id, start.addSecs(id), false, readState, sender,
                                                   "Anna", textOf(id), QPixmap()));
            settle();
        }
    }
};

// Manual time: seconds per message. Each joins the block of the ones before it.
void BM_StreamIntoOpenChat(benchmark::State &state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        OpenChat chat;
        QElapsedTimer timer;
        timer.start();
        chat.stream(count, PeerId, 1);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9 / count);
    }
}

// Manual time: seconds per id of one report naming every message of the account's block.
void BM_ReadReport(benchmark::State &state)
{
    const int count = int(state.range(0));
    QList<int> ids;
    for (int id = 1; id <= count; ++id)
        ids << id;
    for (auto _ : state) {
        OpenChat chat;
        chat.stream(count, OwnId, 1);
        QElapsedTimer timer;
        timer.start();
        chat.model.markMessagesAsRead(ids);
        settle();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9 / count);
    }
}

} // namespace

BENCHMARK(BM_FirstPage_History)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPage_ListView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollStep_History)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollStep_ListView)->Arg(10000)->Unit(benchmark::kMicrosecond);
// Loading 10,000 messages takes seconds a repetition: five give a steady median.
BENCHMARK(BM_Load_History)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)
    ->Repetitions(5);

BENCHMARK(BM_StreamIntoOpenChat)
    ->Arg(64)
    ->Arg(256)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadReport)
    ->Arg(64)
    ->Arg(256)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the client's start-up does.
    LocalZone::readOnce();
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("korvain.*.info=false"));
    ServerParameters::instance()->setMyUserId(OwnId);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
