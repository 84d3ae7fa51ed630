#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QQuickWidget;
#include <memory>

// For the benchmarks only, made when KORVAIN_BENCH_PROBE_FILE names a file (nothing of it exists
// otherwise). From begin() on, which a program calls when the log-in reply has come, it writes
// there, a line each:
//   "begin NS"         the monotonic clock when begin() was called;
//   "page NS"          when the page was first on the screen whole: every part painted since it
//                      showed what it is for, and the event loop back after that paint;
//   "stall MS"         the longest the GUI thread kept a 5 ms timer waiting in the window's time
//                      after begin(), then the timer stops;
//   "stallAfterPage MS" the same, of the waits that began once the page was whole.
// The clock is the one Python's time.monotonic() reads.
class PageProbe : public QObject
{
public:
    struct Page {
        // The widgets that must each have been painted, found again until all are there.
        std::function<QList<QWidget *>()> parts;
        // Whether what the part shows now is its content, not a part still being filled.
        std::function<bool(QWidget *part)> ready;
    };

    static constexpr int TickMs = 5;
    static constexpr int WindowMs = 10000;

    PageProbe(const QString &path, Page page, int windowMs = WindowMs);
    ~PageProbe() override;

    // A probe writing to the file the environment names, or none.
    static std::unique_ptr<PageProbe> fromEnvironment(Page page);
    // The client's application page: the contact list's shown rows, its search field above them
    // and the section bar (a QML view: ready once it has drawn a frame at its size).
    static Page clientPage();

    // Whether a QML view shows its loaded scene at the view's size.
    static bool quickViewWhole(QQuickWidget *view);

    // Starts the clock and the timer; calls after the first do nothing.
    void begin();
    bool finished() const { return done; }
    static qint64 monotonicNs();

    // Test seam: the clock the stalls and the window are read from, in nanoseconds since
    // begin(); the monotonic clock when empty.
    using Clock = std::function<qint64()>;
    void setClockForTesting(Clock clock) { testClock = std::move(clock); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tick();
    void findParts();
    void pageWhole();
    void finish();
    void write(const char *key, qint64 value);
    qint64 elapsedNs() const;

    const QString path;
    const Page page;
    const int windowMs;
    QTimer timer;
    QElapsedTimer clock;
    Clock testClock;
    bool begun = false;
    bool done = false;
    qint64 lastTickNs = 0;
    qint64 pageNs = -1;
    qint64 longestNs = 0;
    qint64 longestAfterPageNs = 0;
    QList<QPointer<QWidget>> parts;
    QList<QPointer<QWidget>> painted;
    bool stampPosted = false;
};
