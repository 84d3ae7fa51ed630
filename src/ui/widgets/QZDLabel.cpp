/*
 * Replaces the label's mouse and hover handlers with signals; the base handlers are not called, so
 * a press does not reach QLabel's own link and text selection handling.
 */
#include "ui/widgets/QZDLabel.h"

#include <QVariant>

QZDLabel::QZDLabel(QWidget *parent, Qt::WindowFlags flags)
    : QLabel(parent, flags)
{
}

QZDLabel::QZDLabel(const QString &text, QWidget *parent, Qt::WindowFlags flags)
    : QLabel(text, parent, flags)
{
}

void QZDLabel::mousePressEvent(QMouseEvent *)
{
    emit clicked();
}

void QZDLabel::mouseDoubleClickEvent(QMouseEvent *)
{
    emit dblclicked();
}

void QZDLabel::enterEvent(QEvent *)
{
    setProperty("hover", true);
    emit enterMouse();
}

void QZDLabel::leaveEvent(QEvent *)
{
    setProperty("hover", false);
    emit leaveMouse();
}
