/*
 * Paints two corner pictures by filling rectangles with them as textures. This paintEvent replaces
 * the base's, so the style's widget background is not drawn here.
 */
#include "ui/widgets/QPaintedWidgetClick.h"

#include <QPainter>
#include <QPixmap>

QPaintedWidgetClick::QPaintedWidgetClick(QWidget *parent)
    : QWidgetClick(parent)
{
}

void QPaintedWidgetClick::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QPixmap topLeft(QStringLiteral(":/style/newStyle/pics/wnd/topleft.png"));
    painter.setBrush(QBrush(topLeft));
    painter.fillRect(QRect(0, 0, topLeft.width(), topLeft.height()), painter.brush());

    const QPixmap bottomRight(QStringLiteral(":/style/newStyle/pics/wnd/bottomright.png"));
    // Recomputed from the current size at each paint: a 300-wide widget and a 100-wide picture put
    // its left edge at 200.
    const QPoint corner(width() - bottomRight.width(), height() - bottomRight.height());
    // The texture starts at the corner, so the picture is drawn whole rather than tiled.
    painter.setBrushOrigin(corner);
    painter.setBrush(QBrush(bottomRight));
    painter.fillRect(QRect(corner, bottomRight.size()), painter.brush());
}
