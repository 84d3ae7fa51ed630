/*
 * Watches the events of the objects it is installed on and signals the left-button presses among
 * them.
 */
#include "contacts/HeadersClickHandler.h"

#include <QMouseEvent>

HeadersClickHandler::HeadersClickHandler(QObject *parent)
    : QObject(parent)
{
}

bool HeadersClickHandler::eventFilter(QObject *, QEvent *event)
{
    // The type is tested first because the cast holds only for mouse events.
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        emit onHeaderClicked();
    return false;
}
