#include "app/CaretBlink.h"

#include <QtTest>

#include <QApplication>
#include <QLineEdit>
#include <QStyleHints>

// The caret stops blinking after the idle time and blinks again on the next input.
class TestCaretBlink : public QObject {
    Q_OBJECT
private slots:
    void init();
    void stopsAfterIdleTime();
    void inputBringsItBack_data();
    void inputBringsItBack();
    void inputWhileBlinkingPostponesTheStop();
    void goingAwayRestoresTheFlashTime();

private:
    void fire(CaretBlink &blink) { blink.checkIdle(); }
    qint64 now = 0;
    int platformFlash = 0;
};

void TestCaretBlink::init()
{
    now = 0;
    QGuiApplication::styleHints()->setCursorFlashTime(1000);
    platformFlash = QGuiApplication::styleHints()->cursorFlashTime();
}

void TestCaretBlink::stopsAfterIdleTime()
{
    CaretBlink blink(10000, [this] { return now; });
    QVERIFY(blink.idleTimer()->isActive());
    QCOMPARE(blink.idleTimer()->interval(), 10000);

    now = 10000;
    fire(blink);
    QVERIFY(!blink.isBlinking());
    QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 0);
    // Nothing keeps ticking while the user is away.
    QVERIFY(!blink.idleTimer()->isActive());
}

void TestCaretBlink::inputBringsItBack_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("revives");
    QTest::newRow("key press") << int(QEvent::KeyPress) << true;
    QTest::newRow("click") << int(QEvent::MouseButtonPress) << true;
    QTest::newRow("wheel") << int(QEvent::Wheel) << true;
    // Focus moved by the program is no sign of the user.
    QTest::newRow("focus in") << int(QEvent::FocusIn) << false;
    QTest::newRow("pointer enters") << int(QEvent::Enter) << false;
    QTest::newRow("mouse move") << int(QEvent::MouseMove) << false;
    QTest::newRow("timer") << int(QEvent::Timer) << false;
}

void TestCaretBlink::inputBringsItBack()
{
    QFETCH(int, type);
    QFETCH(bool, revives);
    QLineEdit edit;
    CaretBlink blink(10000, [this] { return now; });
    qApp->installEventFilter(&blink);
    now = 12000;
    fire(blink);
    QVERIFY(!blink.isBlinking());

    now = 30000;
    switch (type) {
    case QEvent::KeyPress:
        QTest::keyClick(&edit, Qt::Key_A);
        break;
    case QEvent::MouseButtonPress:
        QTest::mouseClick(&edit, Qt::LeftButton);
        break;
    case QEvent::MouseMove: {
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&edit, &move);
        break;
    }
    case QEvent::Wheel: {
        QWheelEvent wheel(QPointF(3, 3), QPointF(3, 3), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&edit, &wheel);
        break;
    }
    case QEvent::FocusIn: {
        QFocusEvent focus(QEvent::FocusIn);
        QApplication::sendEvent(&edit, &focus);
        break;
    }
    default: {
        QEvent event{QEvent::Type(type)};
        QApplication::sendEvent(&edit, &event);
    }
    }
    QCOMPARE(blink.isBlinking(), revives);
    QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), revives ? platformFlash : 0);
    QCOMPARE(blink.idleTimer()->isActive(), revives);
    qApp->removeEventFilter(&blink);
}

void TestCaretBlink::inputWhileBlinkingPostponesTheStop()
{
    QLineEdit edit;
    CaretBlink blink(10000, [this] { return now; });
    qApp->installEventFilter(&blink);
    now = 7000;
    QTest::keyClick(&edit, Qt::Key_A);
    now = 10000;
    fire(blink);
    // Typed 3 s ago: still blinking, checked again when the full idle time has passed.
    QVERIFY(blink.isBlinking());
    QCOMPARE(blink.idleTimer()->interval(), 7000);
    now = 17000;
    fire(blink);
    QVERIFY(!blink.isBlinking());
    qApp->removeEventFilter(&blink);
}

void TestCaretBlink::goingAwayRestoresTheFlashTime()
{
    {
        CaretBlink blink(10000, [this] { return now; });
        now = 10000;
        fire(blink);
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 0);
    }
    QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), platformFlash);
}

QTEST_MAIN(TestCaretBlink)
#include "tst_caretblink.moc"
