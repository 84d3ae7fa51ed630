/*
 * Turns the widget's event handlers into signals, so that owners can react without subclassing.
 * Apart from deactivation and unlisted event types, the handlers do not call their base versions.
 */
#include "ui/widgets/QWidgetClick.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QVariant>

QWidgetClick::QWidgetClick(QWidget *parent)
    : QWidget(parent, Qt::Dialog)
{
}

bool QWidgetClick::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        // Handled here only: the base class never sees the activation.
        emit sgActivated();
        return true;
    case QEvent::WindowDeactivate:
        emit sgDeactivated();
        return QWidget::event(event);
    default:
        return QWidget::event(event);
    }
}

void QWidgetClick::mousePressEvent(QMouseEvent *event)
{
    // A left press emits both signals, the specific one first; other buttons emit only clicked.
    if (event->button() == Qt::LeftButton)
        emit leftButtonClicked();
    emit clicked();
}

void QWidgetClick::mouseDoubleClickEvent(QMouseEvent *)
{
    // The base version would call mousePressEvent; without it the second press adds no further
    // clicked.
    emit dblclicked();
}

void QWidgetClick::timerEvent(QTimerEvent *)
{
    emit timer();
}

void QWidgetClick::showEvent(QShowEvent *)
{
    emit sgShow();
}

void QWidgetClick::hideEvent(QHideEvent *)
{
    emit sgHide();
}

void QWidgetClick::enterEvent(QEvent *)
{
    setProperty("hover", true);
    emit sgEnter();
}

void QWidgetClick::leaveEvent(QEvent *)
{
    setProperty("hover", false);
    emit sgLeave();
}

void QWidgetClick::keyPressEvent(QKeyEvent *event)
{
    // The event stays accepted unless a slot ignores it, so the key does not go on to the parent.
    emit sgKeyPress(event);
}

void QWidgetClick::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
