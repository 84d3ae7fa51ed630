/*
 * Checks CursorChecker from two sides: the area rule as plain arithmetic over made-up screen
 * lists, and the polling object against the real cursor, which the tests move with
 * QCursor::setPos. The polling tests fire the timer's timeout by hand, so no test waits out the
 * 1000 ms interval and each poll falls at a known point between two cursor moves. A signal spy
 * counts the reported moves after these polls. The last test compares the log lines written when a
 * checker is created and deleted.
 */
#include "ui/main/CursorChecker.h"

#include "LogCapture.h"

#include <QtTest>

#include <QCursor>
#include <QScreen>

using Layout = QList<QRect>;
Q_DECLARE_METATYPE(Layout)

namespace {

// Relies on the checker keeping its timer as a child object: findChild returns the first QTimer it
// meets, or null when there is none.
QTimer *pollTimer(CursorChecker &checker)
{
    return checker.findChild<QTimer *>();
}

// One poll, as the timer would run it.
void poll(CursorChecker &checker)
{
    // QTimer::timeout is a private signal that other code cannot emit, so it is invoked by name.
    // Directly connected slots have finished when the call returns.
    QMetaObject::invokeMethod(pollTimer(checker), "timeout");
}

} // namespace

class TestCursorChecker : public QObject {
    Q_OBJECT
private slots:
    void boundsRule_data();
    void boundsRule();
    void reportsMovesOnly();
    void ignoresPositionsBeyondTheScreens();
    void logsItsLife();
};

void TestCursorChecker::boundsRule_data()
{
    QTest::addColumn<Layout>("screens");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<bool>("reported");

    const QRect primary(0, 0, 1920, 1080);
    QTest::newRow("one screen, inside") << Layout{primary} << QPoint(100, 100) << true;
    // Both upper bounds are inclusive: x = 1920 passes although the screen's last column is 1919,
    // and 1921 fails.
    QTest::newRow("one screen, at the summed width") << Layout{primary} << QPoint(1920, 5) << true;
    QTest::newRow("one screen, at the summed height") << Layout{primary} << QPoint(5, 1080) << true;
    QTest::newRow("one screen, beyond the width") << Layout{primary} << QPoint(1921, 5) << false;
    QTest::newRow("one screen, beyond the height") << Layout{primary} << QPoint(5, 1081) << false;

    // The sums are 1920 + 1280 = 3200 wide and 1080 + 1024 = 2104 high, so x = 3199 passes, x =
    // 3201 fails and y = 2000 passes.
    const Layout sideBySide{primary, QRect(1920, 0, 1280, 1024)};
    QTest::newRow("second screen at the right") << sideBySide << QPoint(3199, 500) << true;
    QTest::newRow("beyond the second screen") << sideBySide << QPoint(3201, 0) << false;
    // Heights add up too, so the strip below the smaller screen passes as well.
    QTest::newRow("below both, within the summed height") << sideBySide << QPoint(10, 2000) << true;

    // Only the upper bounds count.
    QTest::newRow("screen at the left, negative x")
        << Layout{primary, QRect(-1280, 0, 1280, 1024)} << QPoint(-1000, 10) << true;
    QTest::newRow("screen above, negative y")
        << Layout{primary, QRect(0, -1080, 1920, 1080)} << QPoint(10, -500) << true;

    // The area ignores where screens are: one placed beyond the summed width is never reported.
    QTest::newRow("screen beyond a gap")
        << Layout{QRect(0, 0, 1000, 800), QRect(3000, 0, 1000, 800)} << QPoint(3500, 10) << false;

    // With no screens both sums are 0; the inclusive bounds still let 0 through, while x = 1 is
    // over.
    QTest::newRow("no screen, origin") << Layout{} << QPoint(0, 0) << true;
    QTest::newRow("no screen, elsewhere") << Layout{} << QPoint(1, 0) << false;
}

void TestCursorChecker::boundsRule()
{
    QFETCH(Layout, screens);
    QFETCH(QPoint, position);
    QFETCH(bool, reported);

    QCOMPARE(CursorChecker::isInArea(position, CursorChecker::screenArea(screens)), reported);
}

void TestCursorChecker::reportsMovesOnly()
{
    // Must come before the checker is built, because the constructor takes the current position as
    // its starting point.
    QCursor::setPos(10, 10);
    CursorChecker checker(1000);
    QSignalSpy moved(&checker, &CursorChecker::cursorPositionChanged);
    // The constructor's own poll found the position it had just taken.
    QCOMPARE(moved.count(), 0);
    QVERIFY(pollTimer(checker)->isActive());
    QCOMPARE(pollTimer(checker)->interval(), 1000);

    poll(checker);
    poll(checker);
    QCOMPARE(moved.count(), 0);

    QCursor::setPos(20, 15);
    poll(checker);
    QCOMPARE(moved.count(), 1);
    // A second poll at the same place stays silent only if the reported position was kept as the
    // last one.
    poll(checker);
    QCOMPARE(moved.count(), 1);
    QVERIFY(pollTimer(checker)->isActive());
}

void TestCursorChecker::ignoresPositionsBeyondTheScreens()
{
    // Built from the real screens, so the positions below suit whatever display the test runs on.
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->geometry();
    const QRect area = CursorChecker::screenArea(screens);
    QVERIFY(!area.isEmpty());

    QCursor::setPos(30, 30);
    CursorChecker checker(1000);
    QSignalSpy moved(&checker, &CursorChecker::cursorPositionChanged);

    // Only x breaks its bound here; y = 30 stays inside, so the width alone has to reject the
    // position.
    QCursor::setPos(area.width() + 5, 30);
    poll(checker);
    QCOMPARE(moved.count(), 0);
    // Not taken as the last position either: coming back is no move.
    QCursor::setPos(30, 30);
    poll(checker);
    QCOMPARE(moved.count(), 0);

    // The far corner sits on both inclusive limits at once and differs from (30, 30), hence
    // exactly one move.
    QCursor::setPos(area.width(), area.height());
    poll(checker);
    QCOMPARE(moved.count(), 1);
}

void TestCursorChecker::logsItsLife()
{
    // Has to exist before the checker, or the constructor's line would be missed.
    LogCapture log;
    delete new CursorChecker(1000);
    QCOMPARE(log.lines(), (QStringList{"CursorChecker::CursorChecker(int, QObject*) 1000",
                                       "virtual CursorChecker::~CursorChecker()"}));
}

QTEST_MAIN(TestCursorChecker)
#include "tst_cursorchecker.moc"
