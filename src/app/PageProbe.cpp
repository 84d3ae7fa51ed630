/*
 * Measures how long a page takes to appear whole and how long the GUI thread is held up meanwhile.
 * begin() starts a periodic timer and an application-wide event filter: a tick records how late it
 * came, while the filter collects the page's parts as they are painted visible and ready. After
 * the last part, pageWhole() stamps the time from the event loop. finish() writes the stalls when
 * the window ends or the probe is destroyed early.
 */
#include "app/PageProbe.h"

#include "contacts/ContactListWidgetV2.h"
#include "ui/main/AppSectionPanel.h"
#include "ui/main/DoubleWidget.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QQuickItem>

#include <time.h>

PageProbe::PageProbe(const QString &path, Page page, int windowMs)
    : path(path)
    , page(std::move(page))
    , windowMs(windowMs)
{
    // Qt may shift a coarse timer, and the shift would be counted as delay.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(TickMs);
    connect(&timer, &QTimer::timeout, this, &PageProbe::tick);
    // write() appends, so lines of an earlier run would otherwise stay in the file.
    QFile::remove(path);
}

PageProbe::~PageProbe()
{
    // A run cut short before its window ended still reports its stalls.
    if (begun && !done)
        finish();
}

std::unique_ptr<PageProbe> PageProbe::fromEnvironment(Page page)
{
    const QString path = qEnvironmentVariable("KORVAIN_BENCH_PROBE_FILE");
    if (path.isEmpty())
        return nullptr;
    return std::make_unique<PageProbe>(path, std::move(page));
}

qint64 PageProbe::monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void PageProbe::begin()
{
    if (begun)
        return;
    begun = true;
    write("begin", monotonicNs());
    clock.start();
    lastTickNs = 0;
    timer.start();
    qApp->installEventFilter(this);
    findParts();
}

qint64 PageProbe::elapsedNs() const
{
    return testClock ? testClock() : clock.nsecsElapsed();
}

void PageProbe::tick()
{
    const qint64 now = elapsedNs();
    // Ticks at 5 ms and then 25 ms: 25 - 5 - 5 gives 15 ms late. An early tick gives a negative
    // value, which never replaces the starting 0.
    const qint64 late = now - lastTickNs - qint64(TickMs) * 1000000;
    longestNs = qMax(longestNs, late);
    // Counts only waits that began after the page was whole; one already running at that moment is
    // left out.
    if (pageNs >= 0 && lastTickNs >= pageNs)
        longestAfterPageNs = qMax(longestAfterPageNs, late);
    lastTickNs = now;
    if (now >= qint64(windowMs) * 1000000)
        finish();
}

void PageProbe::findParts()
{
    const QList<QWidget *> found = page.parts();
    // All or nothing: parts stays empty until the whole list exists, so a later paint looks again
    // and a partial page is not taken as complete.
    if (found.isEmpty() || found.contains(nullptr))
        return;
    for (QWidget *part : found)
        parts.append(part);
}

bool PageProbe::eventFilter(QObject *watched, QEvent *event)
{
    // The filter only watches: it returns false throughout, so the widget still gets its paint
    // event.
    if (event->type() != QEvent::Paint || pageNs >= 0 || stampPosted)
        return false;
    // The page may be made and painted before the next tick would look for it.
    if (parts.isEmpty())
        findParts();
    if (parts.isEmpty())
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // A part painted before it is ready is not counted; a later paint of it can be.
    if (!widget || !parts.contains(widget) || painted.contains(widget) || !widget->isVisible() ||
        !page.ready(widget))
        return false;
    painted.append(widget);
    if (painted.size() < parts.size())
        return false;
    // The stamp is taken once the paint has been flushed and the loop is back.
    stampPosted = true;
    QTimer::singleShot(0, this, &PageProbe::pageWhole);
    return false;
}

void PageProbe::pageWhole()
{
    // Kept relative to begin() for comparison with the ticks; the file gets the absolute clock.
    pageNs = elapsedNs();
    write("page", monotonicNs());
    qApp->removeEventFilter(this);
}

void PageProbe::finish()
{
    done = true;
    timer.stop();
    qApp->removeEventFilter(this);
    // Whole milliseconds, rounded down: 15.9 ms is written as 15.
    write("stall", longestNs / 1000000);
    if (pageNs >= 0)
        write("stallAfterPage", longestAfterPageNs / 1000000);
}

void PageProbe::write(const char *key, qint64 value)
{
    // Opened anew for each line, so nothing stays buffered between calls; if opening fails, the
    // line is dropped silently.
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(QByteArray(key) + ' ' + QByteArray::number(value) + '\n');
}

bool PageProbe::quickViewWhole(QQuickWidget *view)
{
    QQuickItem *root = view->rootObject();
    return view->status() == QQuickWidget::Ready && root && qRound(root->width()) == view->width() &&
           qRound(root->height()) == view->height();
}

PageProbe::Page PageProbe::clientPage()
{
    // The page's widgets, looked for until the page exists.
    auto page = std::make_shared<QPointer<DoubleWidget>>();
    // The shared QPointer serves both callbacks and copies of the Page; it clears itself if the
    // widget is deleted, and the search then starts over.
    const auto find = [page]() -> DoubleWidget * {
        if (!*page) {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *found = top->findChild<DoubleWidget *>()) {
                    *page = found;
                    break;
                }
        }
        return *page;
    };
    const auto shownList = [](DoubleWidget *p) -> QListView * {
        for (QListView *view : p->contactPanel()->findChildren<QListView *>())
            if (view->isVisible())
                return view;
        return nullptr;
    };
    Page client;
    client.parts = [find, shownList]() -> QList<QWidget *> {
        DoubleWidget *p = find();
        if (!p)
            return {};
        QListView *list = shownList(p);
        auto *search = p->contactPanel()->findChild<QLineEdit *>();
        // A list not yet shown or a missing search field gives a null entry, which makes
        // findParts() try again.
        return {list ? list->viewport() : nullptr, search, p->sectionPanel()};
    };
    client.ready = [find, shownList](QWidget *part) {
        DoubleWidget *p = find();
        if (!p || !p->isVisible())
            return false;
        // The rows are drawn in the viewport; the bar is a QML view, whole once its root fills it.
        if (QListView *list = shownList(p); list && part == list->viewport())
            return list->model() && list->model()->rowCount() > 0;
        if (part == p->sectionPanel())
            return quickViewWhole(p->sectionPanel());
        return true;
    };
    return client;
}
