/*
 * Keeps the full text apart from QLabel's own and shortens it afresh at every paint, so a resize
 * needs no extra handling.
 */
#include "ui/widgets/ZDElidedLabel.h"

#include <QPainter>

ZDElidedLabel::ZDElidedLabel(QWidget *parent)
    : ZDElidedLabel(QString(), parent)
{
}

ZDElidedLabel::ZDElidedLabel(const QString &text, QWidget *parent)
    : QLabel(parent)
    , fullText(text)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ZDElidedLabel::setText(const QString &text)
{
    fullText = text;
    update();
}

void ZDElidedLabel::paintEvent(QPaintEvent *event)
{
    // Draws the frame and style background first, under the text.
    QLabel::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetrics metrics = painter.fontMetrics();
    const QString elided = metrics.elidedText(fullText, Qt::ElideRight, width());
    // The point is the baseline's left end: height 20 and ascent 12 give 16.
    painter.drawText(QPoint(0, height() / 2 + metrics.ascent() / 2), elided);
}
