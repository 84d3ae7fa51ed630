/*
 * Supplies an empty closeChildDialogs() for pages with no dialogs to close.
 */
#include "ui/widgets/ZDWidget.h"

ZDWidget::ZDWidget(QWidget *parent)
    : QWidget(parent)
{
}

void ZDWidget::closeChildDialogs() {}
