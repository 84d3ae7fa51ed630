/*
 * Paints an icon and a text as a button and reports left clicks. Enter and leave events store the
 * hover state in a dynamic property and repaint at once; paintEvent() reads it back to choose the
 * icon's colour.
 */
#include "ui/widgets/ZDTextIconButton.h"

#include "common/Helpers.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QVariant>

ZDTextIconButton::ZDTextIconButton(const QString &text, const QString &iconPath, QWidget *parent)
    : QWidget(parent)
    , text(text)
    , iconPath(iconPath)
{
    setMouseTracking(true);
}

QSize ZDTextIconButton::sizeHint() const
{
    // The text's length is not counted, so the width it needs has to come from the layout.
    return QSize(28, 28);
}

void ZDTextIconButton::enterEvent(QEvent *)
{
    setProperty("hovered", true);
    repaint();
}

void ZDTextIconButton::leaveEvent(QEvent *)
{
    setProperty("hovered", false);
    repaint();
}

void ZDTextIconButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Qt delivers the release to the pressed widget even when the pointer has left it, so dragging
    // out before releasing cancels the click.
    if (QRect(0, 0, width(), height()).contains(event->localPos().toPoint()))
        emit clicked();
}

void ZDTextIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    // A QWidget subclass with its own paintEvent() gets its style sheet background and border only
    // through this call.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);

    const bool hovered = property("hovered").toBool();
    const QRect contents = contentsRect();
    const int side = contents.height() - 4;
    const int iconLeft = contents.left() + 20;
    const int top = contents.top() + 2;
    drawTintedIcon(&painter, iconPath, QRect(iconLeft, top, side, side),
                   hovered ? activeColor : normalColor);

    painter.setPen(QColor(Qt::black));
    // With contents at 0 and 28 high, side is 24 and the icon spans x 20 to 43; the text starts at
    // 2 * 20 + 24 = 64, again 20 pixels on.
    painter.drawText(QRect(QPoint(2 * iconLeft + side, top),
                           QPoint(iconLeft + contents.width() - 1, top + contents.height() - 1)),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
}
