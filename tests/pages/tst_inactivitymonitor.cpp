// The inactivity lock: whether it watches, its period from the settings, what counts as activity,
// and its time-out, fired through the idle timer itself rather than by waiting.
#include "SandboxTestMain.h"

#include "LogCapture.h"
#include "app/ServerParameters.h"
#include "app/Settings.h"
#include "ui/main/CollapseTimer.h"
#include "ui/main/CursorChecker.h"
#include "ui/main/InactivityMonitor.h"

#include <QLineEdit>
#include <QTimer>
#include <QWheelEvent>

#include <functional>

using KorvainSettings::Settings;
using Activity = std::function<void(QWidget *)>;
// Lets QVariant carry the function, which addColumn and QFETCH need for the activity column.
Q_DECLARE_METATYPE(Activity)

namespace {

Settings *store()
{
    return Settings::instance();
}

// What the time-out looks like to the timer's owner, without the wait.
void expire(QTimer *timer)
{
    // QTimer::timeout is a private signal that other code cannot emit, but a call by name through
    // the meta-object reaches it. A failed check returns from this helper only, not from the test
    // that called it.
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
}

} // namespace

class TestInactivityMonitor : public QObject {
    Q_OBJECT
private slots:
    void init();

    void offMakesNothing();
    void periodFromTheSettings_data();
    void periodFromTheSettings();
    void firesOnceAtTheTimeOut();
    void activityStartsThePeriodAgain_data();
    void activityStartsThePeriodAgain();
    void cursorMovementStartsThePeriodAgain();
    void settingsAreTheLoggedInUsers();
    void teardownOrder();
};

// Runs before every test and every data row. The keys start with the user id, so the id is set
// first; removing both keys brings back the defaults before the lock is switched on for user 42.
void TestInactivityMonitor::init()
{
    ServerParameters::instance()->setMyUserId(42);
    store()->remove(QStringLiteral("42autoCollapse"));
    store()->remove(QStringLiteral("42collapseTimeout"));
    store()->setAutoCollapse(true);
}

void TestInactivityMonitor::offMakesNothing()
{
    // Set before the monitor is made, which then creates neither of its two parts: callers have to
    // expect null from both getters.
    store()->setAutoCollapse(false);
    InactivityMonitor monitor(store());
    QSignalSpy triggered(&monitor, &InactivityMonitor::triggered);
    QVERIFY(!monitor.collapseTimer());
    QVERIFY(!monitor.cursorChecker());
    QLineEdit edit;
    QTest::keyClick(&edit, Qt::Key_A);
    QCOMPARE(triggered.size(), 0);
}

void TestInactivityMonitor::periodFromTheSettings_data()
{
    QTest::addColumn<int>("seconds"); // 0: never set
    QTest::addColumn<int>("period");
    // Settings are in seconds and the timer in milliseconds, so 5 becomes 5000. With nothing
    // stored the period is 30 seconds.
    QTest::newRow("default") << 0 << 30000;
    QTest::newRow("five seconds") << 5 << 5000;
    QTest::newRow("five minutes") << 300 << 300000;
}

void TestInactivityMonitor::periodFromTheSettings()
{
    QFETCH(int, seconds);
    QFETCH(int, period);
    // Zero is not stored: the key stays absent after init(), which is what brings out the default.
    if (seconds)
        store()->setCollapseTimeout(seconds);
    InactivityMonitor monitor(store());
    QVERIFY(monitor.collapseTimer());
    QTimer *timer = monitor.collapseTimer()->idleTimer();
    QVERIFY(timer->isSingleShot());
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), period);
    // The cursor is polled once a second.
    QVERIFY(monitor.cursorChecker());
    QTimer *poll = monitor.cursorChecker()->findChild<QTimer *>();
    QVERIFY(poll);
    QCOMPARE(poll->interval(), 1000);
}

void TestInactivityMonitor::firesOnceAtTheTimeOut()
{
    InactivityMonitor monitor(store());
    QSignalSpy triggered(&monitor, &InactivityMonitor::triggered);
    QTimer *timer = monitor.collapseTimer()->idleTimer();
    QVERIFY(timer->isSingleShot());
    // Stands in for 30 seconds without activity.
    expire(timer);
    QCOMPARE(triggered.size(), 1);
}

void TestInactivityMonitor::activityStartsThePeriodAgain_data()
{
    QTest::addColumn<Activity>("activity");
    QTest::addColumn<bool>("counts");

    QTest::newRow("key press") << Activity([](QWidget *w) { QTest::keyClick(w, Qt::Key_B); })
                               << true;
    QTest::newRow("wheel") << Activity([](QWidget *w) {
        // Built by hand with a position in the widget and on the screen; 120 is one notch of an
        // ordinary wheel. sendEvent delivers it at once, so the timer can be checked straight
        // afterwards.
        QWheelEvent wheel(QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &wheel);
    }) << true;
    // A click without a movement is no activity.
    QTest::newRow("mouse click") << Activity([](QWidget *w) {
        QTest::mouseClick(w, Qt::LeftButton);
    }) << false;
}

void TestInactivityMonitor::activityStartsThePeriodAgain()
{
    QFETCH(Activity, activity);
    QFETCH(bool, counts);

    store()->setCollapseTimeout(60);
    InactivityMonitor monitor(store());
    QTimer *timer = monitor.collapseTimer()->idleTimer();
    // Any window of the program counts; the event still reaches it.
    QLineEdit edit;
    // The timer already runs from construction. Only by stopping it first does isActive() tell
    // whether the activity started it again.
    timer->stop();
    activity(&edit);
    QCOMPARE(timer->isActive(), counts);
    if (counts)
        QCOMPARE(timer->interval(), 60000);
    // The monitor must watch without swallowing the event. The key press row has already typed a
    // "b", giving "bc", hence the check of the ending only.
    QTest::keyClick(&edit, Qt::Key_C);
    QVERIFY(edit.text().endsWith(QLatin1Char('c')));
}

void TestInactivityMonitor::cursorMovementStartsThePeriodAgain()
{
    InactivityMonitor monitor(store());
    QSignalSpy triggered(&monitor, &InactivityMonitor::triggered);
    QTimer *timer = monitor.collapseTimer()->idleTimer();
    timer->stop();
    // Emitted directly, so the test needs neither a real cursor movement nor the one-second poll.
    emit monitor.cursorChecker()->cursorPositionChanged();
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 30000);
    QCOMPARE(triggered.size(), 0);
}

void TestInactivityMonitor::settingsAreTheLoggedInUsers()
{
    // Stored for user 42. The 30000 expected for user 43 further down shows that these 10 seconds
    // do not leak across.
    store()->setCollapseTimeout(10);
    ServerParameters::instance()->setMyUserId(43);
    // Another user has not switched it on.
    InactivityMonitor other(store());
    QVERIFY(!other.collapseTimer());
    store()->setAutoCollapse(true);
    InactivityMonitor own(store());
    QCOMPARE(own.collapseTimer()->idleTimer()->interval(), 30000);
    // init() clears only the keys of user 42, so this one has to be removed here.
    store()->remove(QStringLiteral("43autoCollapse"));
}

void TestInactivityMonitor::teardownOrder()
{
    LogCapture log;
    {
        InactivityMonitor monitor(store());
    }
    // Full signatures as they are logged, in the order required: the monitor's destructor first,
    // then the cursor checker, then the timer. Renaming a class or changing the constructor's
    // parameter means changing these texts.
    const QStringList expected{QStringLiteral("InactivityMonitor::InactivityMonitor("
                                              "KorvainSettings::Settings*)"),
                               QStringLiteral("virtual InactivityMonitor::~InactivityMonitor()"),
                               QStringLiteral("virtual CursorChecker::~CursorChecker()"),
                               QStringLiteral("virtual CollapseTimer::~CollapseTimer()")};
    QStringList seen;
    // Other log lines are ignored, but a repeated one is collected twice and fails the comparison,
    // so each object must be made and destroyed exactly once.
    for (const QString &line : log.lines())
        for (const QString &text : expected)
            if (line.startsWith(text))
                seen << text;
    QCOMPARE(seen, expected);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestInactivityMonitor)
#include "tst_inactivitymonitor.moc"
