/*
 * Builds an empty widget, owned by its parent when given one.
 */
#include "admin/MassMailingWidget.h"

namespace Administration {

MassMailingWidget::MassMailingWidget(QWidget *parent)
    : QWidget(parent)
{
}

} // namespace Administration
