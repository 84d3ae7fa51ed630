/*
 * Reserves room for a square icon in a line edit and paints it there; both sizes derive from the
 * contents height, so they must change together.
 */
#include "ui/widgets/ZDSearchLineEdit.h"

#include "common/Helpers.h"

#include <QPainter>

ZDSearchLineEdit::ZDSearchLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setContentsMargins(16, 16, 16, 16);
}

void ZDSearchLineEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    // The text starts after the icon, whose side follows the height.
    setTextMargins(contentsRect().height(), 4, 4, 4);
}

void ZDSearchLineEdit::paintEvent(QPaintEvent *event)
{
    // The base paints first, or its background would cover the icon. At height 64 the contents are
    // 32 high: the icon takes x 20 to 47, and the text margin ends at 48.
    QLineEdit::paintEvent(event);
    const QRect contents = contentsRect();
    const int side = contents.height() - 4;
    QPainter painter(this);
    drawTintedIcon(&painter, QStringLiteral(":/style/newStyle/pics/contact-list/search.svg"),
                   QRect(contents.left() + 4, contents.top() + 2, side, side),
                   palette().color(QPalette::Highlight));
}
