/*
 * Passes the parent and window flags straight on to QWidget.
 */
#include "ui/main/AlertWidget.h"

AlertWidget::AlertWidget(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
}
