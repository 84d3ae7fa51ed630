/*
 * Overrides the frame's mouse and hover handlers to emit a signal each, without calling the base
 * versions.
 */
#include "ui/widgets/ZDClickableFrame.h"

ZDClickableFrame::ZDClickableFrame(QWidget *parent)
    : QFrame(parent)
{
}

void ZDClickableFrame::mousePressEvent(QMouseEvent *)
{
    emit clicked();
}

void ZDClickableFrame::mouseDoubleClickEvent(QMouseEvent *)
{
    emit dblclicked();
}

void ZDClickableFrame::enterEvent(QEvent *)
{
    emit enterMouse();
}

void ZDClickableFrame::leaveEvent(QEvent *)
{
    emit leaveMouse();
}
