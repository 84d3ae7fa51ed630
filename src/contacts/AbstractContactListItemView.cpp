/*
 * Hands the parent to QWidget; the row's behaviour is left to subclasses.
 */
#include "contacts/AbstractContactListItemView.h"

AbstractContactListItemView::AbstractContactListItemView(QWidget *parent)
    : QWidget(parent)
{
}
