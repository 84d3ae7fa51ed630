#include "ui/widgets/ZDKorvainProgressBar.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <utility>

namespace {

// The extent of the bubble's square along one axis, from the side and the alignment.
std::pair<int, int> extent(int start, int length, int side, int penWidth, bool toEnd, bool centred)
{
    const int half = penWidth / 2;
    if (toEnd) {
        const int to = start + length - half;
        return {to - side + half, to};
    }
    if (centred) {
        const int centre = start + length / 2;
        return {centre - side / 2 + half, centre + side / 2 - half};
    }
    const int from = start + half;
    return {from, from + side - penWidth};
}

struct Bubble {
    QPointF centre;
    qreal radius;
    qreal tail;

    QPointF arcStart() const { return {centre.x() - radius, centre.y()}; }
    QPointF hookStart() const { return {centre.x(), centre.y() + radius + tail}; }
    QPointF hookControl() const { return {centre.x() - radius, centre.y() + radius}; }
    QRectF circle() const
    {
        return {centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius};
    }
};

// The outline from the left of the circle over the top and the right side down to the tail,
// then back along the hook; each piece drawn up to its fraction, none when negative.
QPainterPath outline(const Bubble &bubble, qreal arc, qreal tail, qreal hook)
{
    QPainterPath path(bubble.arcStart());
    if (arc < 0)
        return path;
    path.arcTo(bubble.circle(), 180, -270 * arc);
    if (tail < 0)
        return path;
    path.lineTo(bubble.centre.x(), bubble.centre.y() + bubble.radius + bubble.tail * tail);
    if (hook < 0)
        return path;
    // The first part of the quadratic curve up to the parameter t (de Casteljau).
    const QPointF p0 = bubble.hookStart();
    const QPointF p1 = bubble.hookControl();
    const QPointF p2 = bubble.arcStart();
    const qreal t = hook;
    path.quadTo((1 - t) * p0 + t * p1, (1 - t) * (1 - t) * p0 + 2 * t * (1 - t) * p1 + t * t * p2);
    return path;
}

} // namespace

ZDKorvainProgressBar::ZDKorvainProgressBar(QWidget *parent, bool noBlink)
    : QWidget(parent)
    , noBlink(noBlink)
{
    if (!noBlink) {
        blinkTimer = new QTimer(this);
        blinkTimer->setInterval(blinkInterval);
        connect(blinkTimer, &QTimer::timeout, this, &ZDKorvainProgressBar::onBlinkTimerTimeout);
    }
}

void ZDKorvainProgressBar::setValue(int value)
{
    if (value < 0 || value > 100)
        return;
    currentValue = value;
    update();
    started = true;
    // A hidden bar wakes nobody up: the blinking starts or resumes when it is shown.
    if (blinkTimer && !blinkTimer->isActive() && isVisible())
        blinkTimer->start();
}

void ZDKorvainProgressBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (blinkTimer && started)
        blinkTimer->start();
}

void ZDKorvainProgressBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (blinkTimer)
        blinkTimer->stop();
}

void ZDKorvainProgressBar::setAlignment(Qt::Alignment alignment)
{
    this->alignment = alignment;
    update();
}

void ZDKorvainProgressBar::setColorProgress(const QColor &color)
{
    if (color == progressColor)
        return;
    progressColor = color;
    emit colorProgressChanged();
}

void ZDKorvainProgressBar::setColorContour(const QColor &color)
{
    if (color == contourColor)
        return;
    contourColor = color;
    emit colorContourChanged();
}

void ZDKorvainProgressBar::onBlinkTimerTimeout()
{
    if (currentValue >= 100) {
        std::swap(progressColor, contourColor);
        setValue(0);
    } else if (currentValue + 10 <= 100) {
        setValue(currentValue + 10);
    }
}

void ZDKorvainProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen;
    pen.setWidth(penWidth);
    pen.setColor(contourColor);
    painter.setPen(pen);

    // The whole widget, not the event's rectangle: a partial repaint must not draw a smaller
    // bubble into the exposed part.
    const QRect area = rect();
    const int side = qMin(area.width(), area.height());
    const auto [x1, x2] = extent(area.left(), area.width(), side, penWidth,
                                 alignment & Qt::AlignRight, alignment & Qt::AlignHCenter);
    const auto [y1, y2] = extent(area.top(), area.height(), side, penWidth,
                                 alignment & Qt::AlignBottom, alignment & Qt::AlignVCenter);

    const qreal w = x2 - x1;
    Bubble bubble;
    bubble.tail = w * 3 / 16;
    bubble.radius = w / 2 - w * 3 / 32;
    bubble.centre = QPointF(x1 + w / 2, y1 + qreal(y2 - y1) / 2 - w * 3 / 32);

    const QPainterPath arcOnly = outline(bubble, 1, -1, -1);
    const QPainterPath withTail = outline(bubble, 1, 1, -1);
    const QPainterPath whole = outline(bubble, 1, 1, 1);
    const qreal a = arcOnly.length();
    const qreal b = withTail.length() - a;
    const qreal c = whole.length() - a - b;
    painter.drawPath(whole);

    const qreal p = whole.length() * currentValue / 100;
    if (p <= 0)
        return;
    const qreal arc = p >= a ? 1 : p / a;
    const qreal tail = p <= a ? -1 : (p >= a + b ? 1 : (p - a) / b);
    const qreal hook = p <= a + b ? -1 : (p >= a + b + c ? 1 : (p - a - b) / c);
    pen.setColor(progressColor);
    painter.setPen(pen);
    painter.drawPath(outline(bubble, arc, tail, hook));
}
