/*
 * Drives the clickable widgets with synthetic mouse, hover, window, timer and key events and
 * compares the signals, properties and pixels that result. Tests that cover several classes take a
 * WidgetFactory from their data table and handle the product as a plain QWidget, so they connect
 * to its signals by name. The events are delivered synchronously, which lets a check follow
 * directly on the line that sends one. Painting is checked by rendering into a transparent image,
 * with sameImage() comparing the corner pictures against a copy drawn by the test.
 */
#include "ui/widgets/ClickableLabel.h"
#include "ui/widgets/QPaintedWidgetClick.h"
#include "ui/widgets/QWidgetClick.h"
#include "ui/widgets/QZDLabel.h"
#include "ui/widgets/ZDClickableFrame.h"

#include <QtTest>

#include <QKeyEvent>
#include <QPainter>

#include <functional>
#include <memory>

using WidgetFactory = std::function<QWidget *(QWidget *parent)>;
// Test tables store their cells in QVariants, so a column type must be known to the meta-type
// system. The macro specialises a Qt template and therefore has to stand outside the namespace
// below.
Q_DECLARE_METATYPE(WidgetFactory)
Q_DECLARE_METATYPE(Qt::MouseButton)

// Reads the property of whichever widget signalled.
class HoverReader : public QObject {
    Q_OBJECT
public:
    QVariantList seen;
public slots:
    // sender() is valid only while a directly connected slot runs, so the property is sampled
    // during the signal itself. A widget that emitted first and stored the value afterwards would
    // leave the old one here.
    void read() { seen << sender()->property("hover"); }
};

namespace {

// Records what reaches it from its children.
class Parent : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// Records the events a widget's base class passes on to a visible child.
class EventRecorder : public QObject {
public:
    QList<QEvent::Type> types;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        types << event->type();
        return false;
    }
};

// Passing DrawChildren alone leaves out the window background, so pixels the widget does not paint
// itself stay transparent.
QImage render(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The tolerance applies to each channel by itself: with 1, an alpha of 254 passes for 255 but 253
// does not. The search stops at the first pixel that is too far off and logs its position and both
// colours, since a bare false would not tell where to look.
bool sameImage(const QImage &actual, const QImage &expected, int tolerance)
{
    if (actual.size() != expected.size())
        return false;
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y);
            const QRgb e = expected.pixel(x, y);
            if (qAbs(qRed(a) - qRed(e)) > tolerance || qAbs(qGreen(a) - qGreen(e)) > tolerance ||
                qAbs(qBlue(a) - qBlue(e)) > tolerance || qAbs(qAlpha(a) - qAlpha(e)) > tolerance) {
                qWarning() << "first difference at" << x << y << Qt::hex << a << e;
                return false;
            }
        }
    }
    return true;
}

} // namespace

// Qt Test finds the tests as private slots and runs them in order of declaration. A slot ending in
// _data is not a test: it is called first to fill the table, and its partner then runs once for
// each row.
class TestClickableWidgets : public QObject {
    Q_OBJECT
private slots:
    void clickableLabelReportsLeftButton_data();
    void clickableLabelReportsLeftButton();

    void pressesAndDoubleClicks_data();
    void pressesAndDoubleClicks();
    void hoverPropertyIsSetBeforeTheSignal_data();
    void hoverPropertyIsSetBeforeTheSignal();
    void pressesStayWithTheWidget_data();
    void pressesStayWithTheWidget();

    void widgetClickButtons_data();
    void widgetClickButtons();
    void widgetClickActivation();
    void widgetClickTimerVisibilityAndKeys();

    void styleSheetBackground_data();
    void styleSheetBackground();
    void paintedCorners_data();
    void paintedCorners();
};

void TestClickableWidgets::clickableLabelReportsLeftButton_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("releaseAt");
    QTest::addColumn<QStringList>("expected");

    const QStringList left{"pressed", "clicked", "released"};
    QTest::newRow("left") << Qt::LeftButton << QPoint(5, 5) << left;
    // The release position is not checked.
    QTest::newRow("left, released elsewhere") << Qt::LeftButton << QPoint(500, 500) << left;
    QTest::newRow("right") << Qt::RightButton << QPoint(5, 5) << QStringList();
    QTest::newRow("middle") << Qt::MiddleButton << QPoint(5, 5) << QStringList();
}

void TestClickableWidgets::clickableLabelReportsLeftButton()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, releaseAt);
    QFETCH(QStringList, expected);

    ClickableLabel label(QStringLiteral("Показать"));
    label.resize(80, 20);
    // One shared list keeps the order between the signals, which three separate spies would lose.
    QStringList seen;
    connect(&label, &ClickableLabel::pressed, [&] { seen << "pressed"; });
    connect(&label, &ClickableLabel::clicked, [&] { seen << "clicked"; });
    connect(&label, &ClickableLabel::released, [&] { seen << "released"; });

    // Press and release are sent apart because mouseClick() has a single position for both.
    QTest::mousePress(&label, button, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(&label, button, Qt::NoModifier, releaseAt);
    QCOMPARE(seen, expected);
}

void TestClickableWidgets::pressesAndDoubleClicks_data()
{
    QTest::addColumn<WidgetFactory>("make");
    QTest::addColumn<Qt::MouseButton>("button");

    const WidgetFactory frame = [](QWidget *parent) { return new ZDClickableFrame(parent); };
    const WidgetFactory label = [](QWidget *parent) { return new QZDLabel(parent); };
    QTest::newRow("frame, left") << frame << Qt::LeftButton;
    QTest::newRow("frame, right") << frame << Qt::RightButton;
    QTest::newRow("label, left") << label << Qt::LeftButton;
    QTest::newRow("label, right") << label << Qt::RightButton;
}

// Both classes share their signals: any button's press is a click.
void TestClickableWidgets::pressesAndDoubleClicks()
{
    QFETCH(WidgetFactory, make);
    QFETCH(Qt::MouseButton, button);

    std::unique_ptr<QWidget> widget(make(nullptr));
    widget->resize(40, 20);
    // QWidget does not declare these signals, so the spies look them up by name at run time.
    QSignalSpy clicked(widget.get(), SIGNAL(clicked()));
    QSignalSpy dblclicked(widget.get(), SIGNAL(dblclicked()));
    QSignalSpy entered(widget.get(), SIGNAL(enterMouse()));
    QSignalSpy left(widget.get(), SIGNAL(leaveMouse()));

    QTest::mouseClick(widget.get(), button);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(dblclicked.count(), 0);

    // The double click must add to dblclicked alone: the count of clicked stays at the 1 left by
    // the single click.
    QTest::mouseDClick(widget.get(), button);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(dblclicked.count(), 1);

    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(widget.get(), &enter);
    QCOMPARE(entered.count(), 1);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget.get(), &leave);
    QCOMPARE(left.count(), 1);
}

void TestClickableWidgets::hoverPropertyIsSetBeforeTheSignal_data()
{
    QTest::addColumn<WidgetFactory>("make");
    QTest::addColumn<QByteArray>("enterSignal");
    QTest::addColumn<QByteArray>("leaveSignal");

    QTest::newRow("QZDLabel") << WidgetFactory([](QWidget *p) { return new QZDLabel(p); })
                              << QByteArray(SIGNAL(enterMouse()))
                              << QByteArray(SIGNAL(leaveMouse()));
    QTest::newRow("QWidgetClick") << WidgetFactory([](QWidget *p) { return new QWidgetClick(p); })
                                  << QByteArray(SIGNAL(sgEnter())) << QByteArray(SIGNAL(sgLeave()));
}

void TestClickableWidgets::hoverPropertyIsSetBeforeTheSignal()
{
    QFETCH(WidgetFactory, make);
    QFETCH(QByteArray, enterSignal);
    QFETCH(QByteArray, leaveSignal);

    std::unique_ptr<QWidget> widget(make(nullptr));
    HoverReader reader;
    // A connection by name is resolved at run time and returns false if the signal is unknown,
    // which would otherwise show up only as an empty list.
    QVERIFY(connect(widget.get(), enterSignal.constData(), &reader, SLOT(read())));
    QVERIFY(connect(widget.get(), leaveSignal.constData(), &reader, SLOT(read())));

    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(widget.get(), &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget.get(), &leave);
    QCOMPARE(reader.seen, (QVariantList{true, false}));
    QCOMPARE(widget->property("hover"), QVariant(false));
}

void TestClickableWidgets::pressesStayWithTheWidget_data()
{
    QTest::addColumn<WidgetFactory>("make");
    QTest::addColumn<Qt::MouseButton>("button");

    const WidgetFactory clickable = [](QWidget *p) { return new ClickableLabel(p); };
    QTest::newRow("ClickableLabel, left") << clickable << Qt::LeftButton;
    // For this button the label emits nothing, and yet the press must not reach the parent.
    QTest::newRow("ClickableLabel, right") << clickable << Qt::RightButton;
    QTest::newRow("ZDClickableFrame")
        << WidgetFactory([](QWidget *p) { return new ZDClickableFrame(p); }) << Qt::RightButton;
    QTest::newRow("QZDLabel") << WidgetFactory([](QWidget *p) { return new QZDLabel(p); })
                              << Qt::RightButton;
}

// A plain QLabel would pass an unused press on to its parent; these keep it.
void TestClickableWidgets::pressesStayWithTheWidget()
{
    QFETCH(WidgetFactory, make);
    QFETCH(Qt::MouseButton, button);

    Parent parent;
    parent.resize(100, 100);
    QWidget *child = make(&parent);
    child->setGeometry(10, 10, 40, 20);

    // Declared after the parent, so it is destroyed first and leaves the parent's child list; in
    // the other order the parent would delete an object on the stack.
    QLabel plain(&parent);
    plain.setGeometry(10, 50, 40, 20);
    QTest::mouseClick(&plain, button);
    // The plain label is the control: the count of 1 shows that unused presses do arrive. Only
    // because of that does a count still at 1 after the child's click prove that the child kept
    // its own.
    QCOMPARE(parent.presses, 1);

    QTest::mouseClick(child, button);
    QCOMPARE(parent.presses, 1);
}

void TestClickableWidgets::widgetClickButtons_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("left") << Qt::LeftButton << QStringList{"leftButtonClicked", "clicked"};
    QTest::newRow("right") << Qt::RightButton << QStringList{"clicked"};
    QTest::newRow("middle") << Qt::MiddleButton << QStringList{"clicked"};
}

void TestClickableWidgets::widgetClickButtons()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(QStringList, expected);

    QWidgetClick widget;
    widget.resize(40, 40);
    QStringList seen;
    connect(&widget, &QWidgetClick::leftButtonClicked, [&] { seen << "leftButtonClicked"; });
    connect(&widget, &QWidgetClick::clicked, [&] { seen << "clicked"; });
    connect(&widget, &QWidgetClick::dblclicked, [&] { seen << "dblclicked"; });

    // Only a press is sent, so the signals have to come without waiting for the release.
    QTest::mousePress(&widget, button);
    QCOMPARE(seen, expected);
    seen.clear();
    QTest::mouseDClick(&widget, button);
    QCOMPARE(seen, QStringList{"dblclicked"});
}

// The base class forwards activation changes to visible children: they see the deactivation
// but never the activation, which the widget keeps for itself.
void TestClickableWidgets::widgetClickActivation()
{
    QWidgetClick widget;
    QCOMPARE(widget.windowType(), Qt::Dialog);
    // Created before show(), so it becomes visible together with the window and is among the
    // children that events are forwarded to.
    QWidget child(&widget);
    EventRecorder recorder;
    child.installEventFilter(&recorder);
    QSignalSpy activated(&widget, &QWidgetClick::sgActivated);
    QSignalSpy deactivated(&widget, &QWidgetClick::sgDeactivated);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    // Showing may already have activated it.
    activated.clear();
    deactivated.clear();
    recorder.types.clear();

    QEvent activate(QEvent::WindowActivate);
    // sendEvent() returns what the widget's event handling returned, so the widget must report the
    // activation as handled although it withholds it from the child.
    QVERIFY(QCoreApplication::sendEvent(&widget, &activate));
    QCOMPARE(activated.count(), 1);
    QVERIFY(!recorder.types.contains(QEvent::WindowActivate));

    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&widget, &deactivate);
    QCOMPARE(deactivated.count(), 1);
    QVERIFY(recorder.types.contains(QEvent::WindowDeactivate));
    QCOMPARE(activated.count(), 1);
}

void TestClickableWidgets::widgetClickTimerVisibilityAndKeys()
{
    QWidgetClick widget;
    QSignalSpy timer(&widget, &QWidgetClick::timer);
    QSignalSpy shown(&widget, &QWidgetClick::sgShow);
    QSignalSpy hidden(&widget, &QWidgetClick::sgHide);
    QList<int> keys;
    // The event is valid only during delivery, so the key is copied out.
    connect(&widget, &QWidgetClick::sgKeyPress, [&](QKeyEvent *event) { keys << event->key(); });

    // Any timer of the widget.
    QTimerEvent tick(widget.startTimer(60000));
    // startTimer() gives a real id, while the interval of a minute leaves this hand-made tick as
    // the one that is counted.
    QCoreApplication::sendEvent(&widget, &tick);
    QCOMPARE(timer.count(), 1);

    widget.show();
    QCOMPARE(shown.count(), 1);
    QTest::keyClick(&widget, Qt::Key_Escape);
    QTest::keyClick(&widget, Qt::Key_A);
    // There is one entry per key although keyClick() sends a press and a release, so releases are
    // not reported. Escape arrives like a letter.
    QCOMPARE(keys, (QList<int>{Qt::Key_Escape, Qt::Key_A}));
    widget.hide();
    QCOMPARE(hidden.count(), 1);
}

void TestClickableWidgets::styleSheetBackground_data()
{
    QTest::addColumn<WidgetFactory>("make");
    QTest::addColumn<bool>("backgroundDrawn");

    QTest::newRow("QWidgetClick") << WidgetFactory([](QWidget *p) { return new QWidgetClick(p); })
                                  << true;
    // Only the corner pictures.
    QTest::newRow("QPaintedWidgetClick")
        << WidgetFactory([](QWidget *p) { return new QPaintedWidgetClick(p); }) << false;
}

void TestClickableWidgets::styleSheetBackground()
{
    QFETCH(WidgetFactory, make);
    QFETCH(bool, backgroundDrawn);

    std::unique_ptr<QWidget> widget(make(nullptr));
    widget->setStyleSheet(QStringLiteral("background: rgb(255, 0, 0);"));
    widget->resize(300, 300);
    const QImage image = render(*widget);
    // The pixel test yields a bool, so the false row demands that the centre is not pure red
    // although the same style sheet is set.
    QCOMPARE(image.pixel(150, 150) == qRgb(255, 0, 0), backgroundDrawn);
}

void TestClickableWidgets::paintedCorners_data()
{
    QTest::addColumn<QSize>("size");

    QTest::newRow("apart") << QSize(320, 200);
    QTest::newRow("overlapping") << QSize(150, 120);
    QTest::newRow("smaller than a picture") << QSize(60, 40);
}

// Each picture once at its own size, the second anchored at the bottom-right corner.
void TestClickableWidgets::paintedCorners()
{
    QFETCH(QSize, size);

    const QPixmap topLeft(QStringLiteral(":/style/newStyle/pics/wnd/topleft.png"));
    const QPixmap bottomRight(QStringLiteral(":/style/newStyle/pics/wnd/bottomright.png"));
    // A path that does not resolve gives a null pixmap, which draws nothing and would make the
    // expected image blank.
    QVERIFY(!topLeft.isNull() && !bottomRight.isNull());

    QPaintedWidgetClick widget;
    widget.resize(size);
    QImage expected(size, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        painter.drawPixmap(0, 0, topLeft);
        // Drawn second, so it lies on top where the pictures overlap. A picture larger than the
        // widget gets a negative offset: one 100 pixels wide in a width of 60 starts at -40, and
        // its right edge still meets the widget's.
        painter.drawPixmap(size.width() - bottomRight.width(), size.height() - bottomRight.height(),
                           bottomRight);
    }
    QVERIFY(sameImage(render(widget), expected, 1));
}

QTEST_MAIN(TestClickableWidgets)
#include "tst_clickablewidgets.moc"
