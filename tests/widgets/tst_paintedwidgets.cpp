/*
 * Exercises five custom-painted Qt widgets by drawing them into transparent images and checking
 * the pixels, and by sending them events and checking state and signals. The small helpers in the
 * unnamed namespace carry the drawing tests: one renders a widget, one finds the extent of its
 * ink, one reduces a pixel to a letter. Animation is driven by firing the widget's own timer by
 * hand, so results do not depend on elapsed time. Geometry, text and icon checks allow for font
 * and antialiasing differences through tolerances or loose bounds, while repaint checks compare
 * images exactly.
 */
#include "PictureFixtures.h"

#include "ui/widgets/QZDRoundPicture.h"
#include "ui/widgets/ZDElidedLabel.h"
#include "ui/widgets/ZDKorvainProgressBar.h"
#include "ui/widgets/ZDListWidget.h"
#include "ui/widgets/ZDTextIconButton.h"

#include <QtTest>

#include <QContextMenuEvent>
#include <QLabel>
#include <QTimer>

// Registers the enum and flag types with the meta-type system, through which addColumn and QFETCH
// carry the table columns of these types.
Q_DECLARE_METATYPE(Qt::Alignment)
Q_DECLARE_METATYPE(Qt::MouseButton)

namespace {

// Pure red and pure blue share no channel, so colourAt can tell them apart by comparing red with
// blue, even on a blended edge pixel.
const QColor contour(255, 0, 0);
const QColor progress(0, 0, 255);

// Draws the widget without its window background, so pixels it did not paint stay transparent;
// inkBounds and the alpha checks depend on that. Polishing comes first because style sheet
// properties are applied then. An empty region means the whole widget. Qt places the top left of a
// given region at the target offset, here 0,0, so a region that starts elsewhere would appear
// shifted in the image.
QImage render(QWidget &widget, const QRegion &region = QRegion())
{
    widget.ensurePolished();
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), region, QWidget::DrawChildren);
    return image;
}

// The smallest rectangle holding every pixel that was painted at all.
QRect inkBounds(const QImage &image)
{
    // Starts as a null rectangle, which the union treats as nothing, so the first painted pixel
    // becomes the bounds. A blank image returns it unchanged, with right() at -1. For painted
    // images right() and bottom() are the last inked column and row, inclusive.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// 'r' for the contour colour, 'b' for the progress colour, '.' for nothing much.
char colourAt(const QImage &image, const QPoint &point)
{
    const QRgb pixel = image.pixel(point);
    // Less than half opaque counts as nothing, so the faint outer rim of an antialiased line does
    // not pass for the line itself.
    if (qAlpha(pixel) < 128)
        return '.';
    return qRed(pixel) > qBlue(pixel) ? 'r' : 'b';
}

// The bar has no parent, so the caller owns it: the tests either hold it in a unique_ptr or give
// it a parent. Passing true for noBlink creates a bar without a timer, for which tick would fail.
ZDKorvainProgressBar *ringOfTwoColours(bool noBlink)
{
    auto *bar = new ZDKorvainProgressBar(nullptr, noBlink);
    bar->setColorContour(contour);
    bar->setColorProgress(progress);
    return bar;
}

// Fires the timer's signal by name, because timeout is a private signal that outside code cannot
// emit directly. The connected step runs at once in the same thread, without waiting for the
// interval or an event loop. A failed QVERIFY here returns from this helper only, not from the
// test that called it.
void tick(ZDKorvainProgressBar &bar)
{
    auto *timer = bar.findChild<QTimer *>();
    QVERIFY(timer);
    QMetaObject::invokeMethod(timer, "timeout");
}

using PictureFixtures::pngDataUrl;

} // namespace

// QtTest runs the private slots in the order declared here. A slot whose name ends in _data is not
// a test itself: it fills the table for the slot with the same name, which then runs once per row,
// so the two names must change together.
class TestPaintedWidgets : public QObject {
    Q_OBJECT
private slots:
    void progressIgnoresValuesOutOfRange_data();
    void progressIgnoresValuesOutOfRange();
    void progressBlinks_data();
    void progressBlinks();
    void progressBlinksOnlyWhileVisible();
    void progressWithoutBlinkHasNoTimer();
    void progressColoursFromStyleSheet();
    void progressOutlineGeometry_data();
    void progressOutlineGeometry();
    void progressColouring_data();
    void progressColouring();
    void progressPartialRepaintKeepsTheBubble();

    void elidedLabelShowsFittingTextWhole();
    void elidedLabelCutsAndReElides();
    void elidedLabelBaseline();

    void textIconButtonClicks_data();
    void textIconButtonClicks();
    void textIconButtonTintsIconWhenHovered();

    void roundPictureIsAnEllipse();
    void roundPictureDefault_data();
    void roundPictureDefault();

    void listMarksSelectedRowWidgets();
    void listContextMenuGivesCurrentItem();
};

void TestPaintedWidgets::progressIgnoresValuesOutOfRange_data()
{
    QTest::addColumn<int>("value");
    QTest::newRow("101") << 101;
    QTest::newRow("-1") << -1;
}

void TestPaintedWidgets::progressIgnoresValuesOutOfRange()
{
    QFETCH(int, value);

    ZDKorvainProgressBar bar(nullptr, false);
    auto *timer = bar.findChild<QTimer *>();
    bar.setValue(value);
    QCOMPARE(bar.value(), 0);
    QVERIFY(!timer->isActive());

    // A rejected value must leave the previous one in place. Starting from 40 tells this apart
    // from a reset to 0 or a clamp to 0 or 100, which the fresh bar above cannot fully show.
    bar.setValue(40);
    bar.setValue(value);
    QCOMPARE(bar.value(), 40);
}

void TestPaintedWidgets::progressBlinks_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("swapped");

    QTest::newRow("one step") << 0 << 1 << 10 << false;
    QTest::newRow("ten steps reach the end") << 0 << 10 << 100 << false;
    // A turn takes 11 ticks: ten raise the value from 0 to 100 in steps of 10, and the eleventh
    // returns it to 0 and swaps the two colours. After 22 ticks the colours have swapped twice and
    // are back where they began.
    QTest::newRow("the end starts over") << 0 << 11 << 0 << true;
    QTest::newRow("two turns") << 0 << 22 << 0 << false;
    // The next step would be 105, which is out of range and ignored, so the value never reaches
    // 100 and no swap happens. The timer keeps running all the same.
    QTest::newRow("95 stays") << 95 << 3 << 95 << false;
    QTest::newRow("100 starts over") << 100 << 1 << 0 << true;
}

void TestPaintedWidgets::progressBlinks()
{
    QFETCH(int, start);
    QFETCH(int, ticks);
    QFETCH(int, value);
    QFETCH(bool, swapped);

    std::unique_ptr<ZDKorvainProgressBar> bar(ringOfTwoColours(false));
    bar->show();
    auto *timer = bar->findChild<QTimer *>();
    QVERIFY(!timer->isActive());
    // Setting a value is what starts the animation, even when it equals the current one: the rows
    // with start 0 set 0 on a bar that is already at 0.
    bar->setValue(start);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 50);

    QSignalSpy progressChanged(bar.get(), &ZDKorvainProgressBar::colorProgressChanged);
    QSignalSpy contourChanged(bar.get(), &ZDKorvainProgressBar::colorContourChanged);
    for (int i = 0; i < ticks; ++i)
        tick(*bar);
    QCOMPARE(bar->value(), value);
    QCOMPARE(bar->colorProgress(), swapped ? contour : progress);
    QCOMPARE(bar->colorContour(), swapped ? progress : contour);
    // The swap at the end of a turn changes both colours without emitting either change signal, so
    // code that listens to these signals does not hear of the animation.
    QVERIFY(progressChanged.isEmpty() && contourChanged.isEmpty());
    QVERIFY(timer->isActive());
}

void TestPaintedWidgets::progressBlinksOnlyWhileVisible()
{
    QWidget window;
    auto *bar = ringOfTwoColours(false);
    // The window now owns the bar and deletes it. Because the bar was never hidden explicitly,
    // showing the window shows it too.
    bar->setParent(&window);
    auto *timer = bar->findChild<QTimer *>();

    // Started while nothing shows it: it waits.
    bar->setValue(30);
    QVERIFY(!timer->isActive());
    window.show();
    QVERIFY(timer->isActive());
    tick(*bar);
    QCOMPARE(bar->value(), 40);

    // Hiding the window or the bar itself must stop the timer, and showing the window again must
    // resume it without a new setValue. The value is kept across the pauses.
    window.hide();
    QVERIFY(!timer->isActive());
    window.show();
    QVERIFY(timer->isActive());
    bar->hide();
    QVERIFY(!timer->isActive());
    QCOMPARE(bar->value(), 40);

    // Shown, never started: still.
    ZDKorvainProgressBar idle(nullptr, false);
    idle.show();
    QVERIFY(!idle.findChild<QTimer *>()->isActive());
}

void TestPaintedWidgets::progressWithoutBlinkHasNoTimer()
{
    ZDKorvainProgressBar bar(nullptr, true);
    bar.setValue(30);
    QCOMPARE(bar.value(), 30);
    QVERIFY(!bar.findChild<QTimer *>());
}

void TestPaintedWidgets::progressColoursFromStyleSheet()
{
    ZDKorvainProgressBar bar(nullptr, true);
    QVERIFY(!bar.colorProgress().isValid() && !bar.colorContour().isValid());
    QSignalSpy progressChanged(&bar, &ZDKorvainProgressBar::colorProgressChanged);
    bar.setStyleSheet(QStringLiteral(
        "qproperty-colorProgress: rgb(55, 97, 171);qproperty-colorContour: rgb(231, 233, 234);"));
    // Values given as qproperty- entries are written to the properties when the widget is
    // polished, so the colours can be read only after this call.
    bar.ensurePolished();
    QCOMPARE(bar.colorProgress(), QColor(55, 97, 171));
    QCOMPARE(bar.colorContour(), QColor(231, 233, 234));
    QCOMPARE(progressChanged.count(), 1);

    // Setting the colour it already has must not emit again; the count stays at the one change
    // from the invalid initial colour.
    bar.setColorProgress(QColor(55, 97, 171));
    QCOMPARE(progressChanged.count(), 1);
}

void TestPaintedWidgets::progressOutlineGeometry_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Qt::Alignment>("alignment");
    // The rectangle gives the first and last inked pixel, both inclusive. For the 64x64 row the
    // path spans x 6.81 to 57.19; one pixel of pen on either side makes 5.81 to 58.19, hence
    // columns 5 and 58. Vertically 1 to 63 becomes 0 to 64, hence rows 0 to 63.
    QTest::addColumn<QRect>("ink");

    // By hand from the bubble's rules (pen 2, so ink reaches one pixel beyond the path):
    // w = x2 - x1, R = w/2 - 3w/32, L = 3w/16, centre (x1 + w/2, y1 + (y2-y1)/2 - 3w/32);
    // the path spans [C.x - R, C.x + R] and [C.y - R, C.y + R + L].
    // 64x64 centred: x1 = y1 = 1, w = 62, R = 25.19, C = (32, 26.19): x 6.81..57.19, y 1..63.
    QTest::newRow("square, centred")
        << QSize(64, 64) << Qt::Alignment(Qt::AlignCenter) << QRect(QPoint(5, 0), QPoint(58, 63));
    // 120x48, horizontal centre, top: x1 = 37, y1 = 1, w = 46, R = 18.69, C = (60, 19.69).
    QTest::newRow("alert's loader") << QSize(120, 48) << Qt::Alignment(Qt::AlignHCenter)
                                    << QRect(QPoint(40, 0), QPoint(79, 47));
    // Left, top: x1 = 1, w = 46, C.x = 24: x 5.31..42.69.
    QTest::newRow("left, top") << QSize(120, 48) << (Qt::AlignLeft | Qt::AlignTop)
                               << QRect(QPoint(4, 0), QPoint(43, 47));
    // Right, bottom: x2 = 119, x1 = 72, w = 47, R = 19.09, C = (95.5, 19.09): x 76.41..114.59.
    QTest::newRow("right, bottom") << QSize(120, 48) << (Qt::AlignRight | Qt::AlignBottom)
                                   << QRect(QPoint(75, 0), QPoint(115, 47));
    // 200x100 centred: x1 = 51, w = 98, R = 39.81, C = (100, 40.81): x 60.19..139.81, y 1..99.
    QTest::newRow("wide, centred") << QSize(200, 100) << Qt::Alignment(Qt::AlignCenter)
                                   << QRect(QPoint(59, 0), QPoint(140, 99));
}

void TestPaintedWidgets::progressOutlineGeometry()
{
    QFETCH(QSize, size);
    QFETCH(Qt::Alignment, alignment);
    QFETCH(QRect, ink);

    std::unique_ptr<ZDKorvainProgressBar> bar(ringOfTwoColours(true));
    bar->setAlignment(alignment);
    bar->resize(size);
    const QRect bounds = inkBounds(render(*bar));
    // One pixel of slack, since inkBounds counts even the faintest antialiased pixel and rounding
    // may put such a pixel on either side of the computed edge.
    const auto near = [](int actual, int expected) { return qAbs(actual - expected) <= 1; };
    QVERIFY2(near(bounds.left(), ink.left()) && near(bounds.right(), ink.right()) &&
                 near(bounds.top(), ink.top()) && near(bounds.bottom(), ink.bottom()),
             qPrintable(QStringLiteral("ink %1,%2 .. %3,%4")
                            .arg(bounds.left())
                            .arg(bounds.top())
                            .arg(bounds.right())
                            .arg(bounds.bottom())));
}

void TestPaintedWidgets::progressColouring_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("colours"); // left, top, right, circle bottom, tail, hook

    // 64x64 centred: C = (32, 26.19), R = 25.19, tail to y 63; the progress starts at the
    // left of the circle and runs over the top and the right side, down the tail, back
    // along the hook.
    QTest::newRow("0") << 0 << QByteArray("rrrrrr");
    // The letters turn blue in path order, so a row is a run of b followed by a run of r. At 25
    // the progress has passed the top but not reached the right side; at 75 it has gone down the
    // tail and only the hook is still in the contour colour.
    QTest::newRow("25") << 25 << QByteArray("bbrrrr");
    QTest::newRow("50") << 50 << QByteArray("bbbrrr");
    QTest::newRow("75") << 75 << QByteArray("bbbbbr");
    QTest::newRow("100") << 100 << QByteArray("bbbbbb");
}

void TestPaintedWidgets::progressColouring()
{
    QFETCH(int, value);
    QFETCH(QByteArray, colours);

    std::unique_ptr<ZDKorvainProgressBar> bar(ringOfTwoColours(true));
    bar->resize(64, 64);
    bar->setValue(value);
    const QImage image = render(*bar);
    // Points on the path, in the order of the colours column. With C = (32, 26.19) and R = 25.19
    // the circle crosses x 6.81 and 57.19 and y 1 and 51.38, which gives the first four; (32, 58)
    // lies on the tail between 51.38 and 63. They hold only for a centred 64x64 bar.
    const QList<QPoint> points{{7, 26}, {32, 1}, {57, 26}, {32, 51}, {32, 58}, {13, 48}};
    QByteArray seen;
    for (const QPoint &point : points)
        seen += colourAt(image, point);
    QCOMPARE(seen, colours);
    if (value == 100) {
        // Nothing of the outline shows through.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QVERIFY(image.pixel(x, y) != contour.rgba());
    }
}

// A repaint of part of the widget (a window uncovering it) shows that part of the same bubble.
void TestPaintedWidgets::progressPartialRepaintKeepsTheBubble()
{
    std::unique_ptr<ZDKorvainProgressBar> bar(ringOfTwoColours(true));
    bar->resize(64, 64);
    bar->setValue(60);
    const QImage whole = render(*bar);
    // The part begins at 0,0 so that both images share coordinates, and it cuts through the
    // circle. A bubble laid out from the exposed 32x40 area instead of the full 64x64 widget would
    // have another size and fail the comparison.
    const QRect part(0, 0, 32, 40);
    const QImage partial = render(*bar, QRegion(part));
    QCOMPARE(partial.copy(part), whole.copy(part));
}

void TestPaintedWidgets::elidedLabelShowsFittingTextWhole()
{
    ZDElidedLabel label(QStringLiteral("Отчёт.pdf"));
    // The label keeps its string apart from QLabel-style text(), which stays empty even after
    // construction with a name, so callers cannot read the name back that way.
    QVERIFY(label.text().isEmpty());
    label.resize(200, 24);
    const QImage narrow = render(label);
    label.resize(400, 24);
    const QImage wide = render(label);
    QVERIFY(inkBounds(narrow).right() < 150);
    // When the text fits, extra width must change nothing: the first 200 columns are identical at
    // both sizes, which rules out centring or stretching.
    QCOMPARE(narrow, wide.copy(0, 0, 200, 24));
}

void TestPaintedWidgets::elidedLabelCutsAndReElides()
{
    const QString name = QStringLiteral("Очень длинное имя файла, которое не помещается.docx");
    ZDElidedLabel label;
    label.setText(name);
    label.resize(600, 24);
    const QImage whole = render(label);
    // Ink that ends well short of the 600 pixel edge shows that the name fits here, so this image
    // can serve as the uncut reference below.
    QVERIFY(inkBounds(whole).right() < 590);

    label.resize(120, 24);
    const QImage cut = render(label);
    const QRect cutInk = inkBounds(cut);
    QVERIFY(cutInk.right() <= 119);
    // Same beginning, a different end: the ellipsis.
    QCOMPARE(cut.copy(0, 0, 40, 24), whole.copy(0, 0, 40, 24));
    // Compares the last 11 columns of ink in the cut text with the same columns of the full text.
    QVERIFY(cut.copy(cutInk.right() - 10, 0, 11, 24) != whole.copy(cutInk.right() - 10, 0, 11, 24));

    // Widening must bring back more of the name, which works only if the label elides from the
    // full string each time and not from its already shortened form.
    label.resize(240, 24);
    const QRect wider = inkBounds(render(label));
    QVERIFY(wider.right() > cutInk.right() + 60);
    QVERIFY(wider.right() <= 239);
}

void TestPaintedWidgets::elidedLabelBaseline()
{
    ZDElidedLabel label(QStringLiteral("HHHH"));
    label.resize(100, 40);
    const int ascent = QFontMetrics(label.font()).ascent();
    // Capitals sit on the baseline: their last row is just above it.
    const int baseline = 40 / 2 + ascent / 2;
    const QRect ink = inkBounds(render(label));
    QVERIFY2(qAbs(ink.bottom() + 1 - baseline) <= 1,
             qPrintable(QStringLiteral("%1 %2").arg(ink.bottom()).arg(baseline)));
    QVERIFY(ink.left() <= 2);
}

void TestPaintedWidgets::textIconButtonClicks_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("releaseAt");
    QTest::addColumn<int>("clicks");

    QTest::newRow("left inside") << Qt::LeftButton << QPoint(10, 10) << 1;
    // The button is resized to 100x28, so (99, 27) is its last pixel and x = 100 is the first
    // column outside. The press is at (10, 10) in all rows; only the button and the release point
    // vary.
    QTest::newRow("left, last pixel") << Qt::LeftButton << QPoint(99, 27) << 1;
    QTest::newRow("left, released outside") << Qt::LeftButton << QPoint(100, 10) << 0;
    QTest::newRow("left, released above") << Qt::LeftButton << QPoint(10, -1) << 0;
    QTest::newRow("right inside") << Qt::RightButton << QPoint(10, 10) << 0;
}

void TestPaintedWidgets::textIconButtonClicks()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, releaseAt);
    QFETCH(int, clicks);

    ZDTextIconButton widget(QStringLiteral("Группа"), QString());
    QVERIFY(widget.hasMouseTracking());
    // The hint stays 28x28 although the button has a text, so the text adds nothing to the width a
    // layout is asked for.
    QCOMPARE(widget.sizeHint(), QSize(28, 28));
    widget.resize(100, 28);
    QSignalSpy clicked(&widget, &ZDTextIconButton::clicked);
    QTest::mousePress(&widget, button, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(&widget, button, Qt::NoModifier, releaseAt);
    QCOMPARE(clicked.count(), clicks);
}

void TestPaintedWidgets::textIconButtonTintsIconWhenHovered()
{
    const QColor normal(153, 153, 153);
    const QColor active(55, 97, 171);
    ZDTextIconButton widget(QString(),
                            QStringLiteral(":/style/newStyle/pics/contact-list/search.svg"));
    widget.setStyleSheet(QStringLiteral(
        "qproperty-normal_color: rgb(153, 153, 153); qproperty-activate_color: rgb(55, 97, 171);"));
    widget.resize(200, 28);
    // The icon's expected place: 24 pixels square and centred in the height of 28, (28 - 24) / 2 =
    // 2. The button has no text, so all ink must come from the icon.
    const QRect iconSquare(20, 2, 24, 24);

    // A failed check inside the lambda marks the test as failed but returns from the lambda only,
    // so the steps after it still run.
    const auto check = [&](const QColor &colour) {
        const QImage image = render(widget);
        const QRect ink = inkBounds(image);
        QVERIFY2(iconSquare.contains(ink), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                          .arg(ink.x())
                                                          .arg(ink.y())
                                                          .arg(ink.width())
                                                          .arg(ink.height())));
        QVERIFY(ink.width() > 12);
        // Colour is compared only on fully opaque pixels, because the antialiased edges carry
        // partial alpha. The count makes sure that enough such pixels were compared for the result
        // to mean something.
        int opaque = 0;
        for (int y = ink.top(); y <= ink.bottom(); ++y)
            for (int x = ink.left(); x <= ink.right(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255) {
                    QCOMPARE(QColor(image.pixel(x, y)), colour);
                    ++opaque;
                }
        QVERIFY(opaque > 20);
    };

    check(normal);
    // The enter and leave events are sent directly, so the hover state does not depend on where
    // the real pointer is.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&widget, &enter);
    QCOMPARE(widget.property("hovered"), QVariant(true));
    check(active);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &leave);
    check(normal);
}

void TestPaintedWidgets::roundPictureIsAnEllipse()
{
    QZDRoundPicture picture;
    picture.setPictureData(pngDataUrl(Qt::red));
    picture.resize(40, 20);
    const QImage image = render(picture);
    QCOMPARE(QColor(image.pixel(20, 10)), QColor(Qt::red));
    // Tells an ellipse from a circle: a centred circle of radius 10 would cover only x 10 to 30
    // and leave this pixel clear. By contrast (2, 2) lies outside the ellipse with half-axes 20
    // and 10: (17.5/20)² + (7.5/10)² is about 1.33, more than 1.
    QCOMPARE(QColor(image.pixel(4, 10)), QColor(Qt::red));
    // Outside the inscribed ellipse: the corners and next to them.
    for (const QPoint point :
         {QPoint(0, 0), QPoint(39, 0), QPoint(0, 19), QPoint(39, 19), QPoint(2, 2), QPoint(37, 17)})
        QCOMPARE(qAlpha(image.pixel(point)), 0);
}

void TestPaintedWidgets::roundPictureDefault_data()
{
    QTest::addColumn<QByteArray>("data");
    // A data URL separates its header from the payload with a comma, so without one there is no
    // payload to load.
    QTest::newRow("no comma") << QByteArray("iVBORw0KGgo");
    QTest::newRow("empty") << QByteArray();
}

void TestPaintedWidgets::roundPictureDefault()
{
    QFETCH(QByteArray, data);

    const QImage personal(QStringLiteral(":/style/newStyle/pics/contact-list/personal.png"));
    QVERIFY(!personal.isNull());
    QZDRoundPicture picture;
    // A valid picture goes in first, so the test shows that unusable data replaces it with the
    // default picture and does not leave the old one standing.
    picture.setPictureData(pngDataUrl(Qt::red));
    picture.setPictureData(data);
    // At the default picture's own size no scaling is involved, so the centre pixels can be
    // compared one to one.
    picture.resize(personal.size());
    const QImage image = render(picture);
    const QPoint centre(personal.width() / 2, personal.height() / 2);
    QCOMPARE(QColor(image.pixel(centre)), QColor(personal.pixel(centre)));
}

void TestPaintedWidgets::listMarksSelectedRowWidgets()
{
    ZDListWidget list;
    list.resize(200, 200);
    QList<QLabel *> labels;
    for (int row = 0; row < 3; ++row) {
        auto *item = new QListWidgetItem(&list);
        item->setSizeHint(QSize(180, 30));
        if (row == 2)
            continue; // a row without a widget
        auto *label = new QLabel(QStringLiteral("строка %1").arg(row));
        // The label's look depends on the selection property. Qt does not re-evaluate such
        // selectors by itself when a property changes, so the list must also refresh the style;
        // that is why the test reads pixels as well as the property.
        label->setStyleSheet(
            QStringLiteral("QLabel { background: rgb(0, 255, 0); }"
                           "QLabel[selection=\"true\"] { background: rgb(255, 0, 0); }"));
        list.setItemWidget(item, label);
        labels << label;
    }
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    const auto colours = [&] {
        QString seen;
        for (QLabel *label : labels) {
            const QColor colour = label->grab().toImage().pixelColor(2, 2);
            seen += colour == QColor(255, 0, 0) ? 'S' : colour == QColor(0, 255, 0) ? '-' : '?';
        }
        return seen;
    };
    QCOMPARE(colours(), QStringLiteral("--"));
    list.setCurrentRow(0);
    QCOMPARE(labels.at(0)->property("selection"), QVariant(true));
    QCOMPARE(colours(), QStringLiteral("S-"));
    list.setCurrentRow(1);
    QCOMPARE(labels.at(0)->property("selection"), QVariant(false));
    QCOMPARE(colours(), QStringLiteral("-S"));
    // Row 2 has no widget, so selecting it must cope with that and still clear the mark on row 1.
    list.setCurrentRow(2);
    QCOMPARE(colours(), QStringLiteral("--"));
}

void TestPaintedWidgets::listContextMenuGivesCurrentItem()
{
    ZDListWidget list;
    list.resize(200, 200);
    for (const QString &text : {QStringLiteral("a"), QStringLiteral("b")})
        list.addItem(text);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QList<QPair<QListWidgetItem *, QPoint>> seen;
    connect(&list, &ZDListWidget::sgItemContextMenu,
            [&](QListWidgetItem *item, QPoint pos) { seen << qMakePair(item, pos); });

    // Viewport coordinates, as needed by an event sent to the viewport; the list was shown first
    // so that its rows are laid out.
    const QPoint overFirstRow = list.visualItemRect(list.item(0)).center();
    const QPoint global(321, 654);
    list.setCurrentItem(nullptr); // focus may have made the first row current
    QContextMenuEvent noCurrent(QContextMenuEvent::Mouse, overFirstRow, global);
    QCoreApplication::sendEvent(list.viewport(), &noCurrent);
    QVERIFY(noCurrent.isAccepted());

    // The pointer is over row 0 while row 1 is current, and the signal must give row 1: the menu
    // concerns the current item, not the one under the pointer. With no current item, as above,
    // the signal still comes, with a null item that receivers must handle.
    list.setCurrentRow(1);
    QContextMenuEvent overOther(QContextMenuEvent::Mouse, overFirstRow, global);
    QCoreApplication::sendEvent(list.viewport(), &overOther);

    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0).first, nullptr);
    QCOMPARE(seen.at(0).second, global);
    QCOMPARE(seen.at(1).first, list.item(1));
}

// Supplies main() with a QApplication, which widgets need. The .moc file is included below because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestPaintedWidgets)
#include "tst_paintedwidgets.moc"
