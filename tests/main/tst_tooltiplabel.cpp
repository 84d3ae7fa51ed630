/*
 * Drives ToolTipLabel through its cycle: the mouse enters, a delay timer runs, the tip shows, the
 * mouse leaves. Enter and leave are synthetic events sent straight to the label, and the
 * five-second delay is cut short by firing its timer by hand, so the real mouse position plays no
 * part in starting the cycle. Results are read from QToolTip, which is shared by the whole
 * application and therefore cleared after each test. The remaining tests cover where the text
 * comes from and the default settings.
 */
#include "ui/main/ToolTipLabel.h"

#include <QtTest>

#include <QApplication>
#include <QToolTip>

#include <climits>
#include <functional>

using Setup = std::function<ToolTipLabel *()>;
// Test data columns are stored through Qt's meta-type system, so the function type has to be known
// there.
Q_DECLARE_METATYPE(Setup)

namespace {

QTimer *delayTimer(ToolTipLabel &label)
{
    return label.findChild<QTimer *>();
}

void enter(QWidget &widget)
{
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), widget.mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(&widget, &event);
}

void leave(QWidget &widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &event);
}

// The delay runs out, as the event loop would make it.
void elapse(ToolTipLabel &label)
{
    // Stopped before the signal, as a single-shot timer does itself; left running, it would fire a
    // second time later.
    QTimer *timer = delayTimer(label);
    QVERIFY(timer->isActive());
    timer->stop();
    QMetaObject::invokeMethod(timer, "timeout");
}

} // namespace

class TestToolTipLabel : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this after every test function and every data row, so a tip left by one row
    // cannot be taken for the next row's.
    void cleanup();

    void showsAfterTheDelayUntilLeft();
    void leavingEarlyShowsNothing();
    void textSources_data();
    void textSources();
    void defaultsAndStoredDelay();
};

void TestToolTipLabel::cleanup()
{
    QToolTip::hideText();
    // Qt fades a tool tip out after a short while of its own.
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TestToolTipLabel::showsAfterTheDelayUntilLeft()
{
    QString version = QStringLiteral("3.8.7");
    ToolTipLabel label(QStringLiteral("Версия"));
    // Captures version by reference, so the assignment further down changes what the label gets
    // when it asks.
    label.setToolTipFunction([&] { return version; });
    label.move(100, 100);
    // Keeps the mouse well away from the label at (100, 100): a tip placed at the mouse would be
    // about 300 + 200 = 500 pixels off and fail the 24-pixel check below.
    QCursor::setPos(400, 300);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));

    enter(label);
    QVERIFY(!QToolTip::isVisible());
    QVERIFY(delayTimer(label)->isSingleShot());
    QCOMPARE(delayTimer(label)->interval(), 5000);
    // Asked when it shows, not when the mouse came.
    version = QStringLiteral("3.8.8 (сервер 2.1)");
    elapse(label);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), version);
    QCOMPARE(label.shownToolTipText(), version);
    // At the label's top-left corner (Qt adds a small offset), not where the mouse is.
    QWidget *tip = nullptr;
    // QToolTip does not hand out its widget, so the tip is found among the top-level windows by
    // the object name Qt gives it.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("qtooltip_label") && widget->isVisible())
            tip = widget;
    QVERIFY(tip);
    const QPoint offset = tip->pos() - label.mapToGlobal(QPoint(0, 0));
    QVERIFY2(offset.manhattanLength() < 24,
             qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));

    leave(label);
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TestToolTipLabel::leavingEarlyShowsNothing()
{
    ToolTipLabel label([] { return QStringLiteral("подсказка"); });
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    enter(label);
    leave(label);
    // A timer still running here would bring up a tip for a label the mouse has already left.
    QVERIFY(!delayTimer(label)->isActive());
    QVERIFY(!QToolTip::isVisible());

    // Coming back starts the full wait again.
    enter(label);
    QVERIFY(delayTimer(label)->isActive());
}

void TestToolTipLabel::textSources_data()
{
    // Rows hold a maker instead of a label, so each widget is built only when its own row runs.
    QTest::addColumn<Setup>("make");
    QTest::addColumn<QString>("text"); // empty: nothing shows

    QTest::newRow("provider from the constructor")
        << Setup([] { return new ToolTipLabel([] { return QStringLiteral("из конструктора"); }); })
        << "из конструктора";
    QTest::newRow("stored text") << Setup([] {
        auto *label = new ToolTipLabel(QStringLiteral("Версия"));
        label->setToolTipText(QStringLiteral("сохранённый"));
        return label;
    }) << "сохранённый";
    QTest::newRow("provider wins over stored text") << Setup([] {
        auto *label = new ToolTipLabel;
        label->setToolTipText(QStringLiteral("сохранённый"));
        label->setToolTipFunction([] { return QStringLiteral("функция"); });
        return label;
    }) << "функция";
    QTest::newRow("neither") << Setup([] { return new ToolTipLabel; }) << "";
}

void TestToolTipLabel::textSources()
{
    QFETCH(Setup, make);
    QFETCH(QString, text);

    // The maker returns a bare pointer; ownership is taken here and the label is deleted at the
    // end of the row.
    std::unique_ptr<ToolTipLabel> label(make());
    label->show();
    QVERIFY(QTest::qWaitForWindowExposed(label.get()));
    enter(*label);
    elapse(*label);
    // In the "neither" row the delay still starts, since elapse() demands an active timer, but
    // nothing may show at its end.
    QCOMPARE(QToolTip::isVisible(), !text.isEmpty());
    if (!text.isEmpty())
        QCOMPARE(QToolTip::text(), text);
}

void TestToolTipLabel::defaultsAndStoredDelay()
{
    ToolTipLabel label;
    QCOMPARE(label.displayTime(), INT_MAX);
    QCOMPARE(label.showDelay(), 5000);
    label.setDisplayTime(3000);
    QCOMPARE(label.displayTime(), 3000);
    label.setShowDelay(100);
    QCOMPARE(label.showDelay(), 100);
    // Only stored: the wait stays at five seconds.
    enter(label);
    // The label is never shown in this test; the event is delivered to it directly and sets up the
    // timer all the same.
    QCOMPARE(delayTimer(label)->interval(), 5000);
}

QTEST_MAIN(TestToolTipLabel)
#include "tst_tooltiplabel.moc"
