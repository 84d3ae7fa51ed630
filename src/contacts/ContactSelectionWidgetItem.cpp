/*
 * Puts a contact view and a check box side by side and passes the user's clicks on the box to the
 * owner, together with the row itself. The view must not be null; view() returns null if it is of
 * another widget type.
 */
#include "contacts/ContactSelectionWidgetItem.h"

#include "contacts/AbstractContactListItemView.h"
#include "contacts/StyleSheetText.h"

#include "ui_ContactSelectionWidgetItem.h"

ContactSelectionWidgetItem::ContactSelectionWidgetItem(QWidget *view, QWidget *parent)
    : QWidget(parent)
    , form(new Ui_ContactSelectionWidgetItem)
    , rowView(qobject_cast<AbstractContactListItemView *>(view))
{
    form->setupUi(this);
    setStyleSheet(styleSheetText(QStringLiteral(
        ":/style/newStyle/qss/Forms/ContactSelectionWidget/contactSelectionWidgetItem.qss")));
    // The layout makes this row the parent of the view, which is then deleted with it.
    form->horizontalLayout->insertWidget(0, view);
    view->setMaximumWidth(350);
    // `clicked` comes from the user's action and not from setChecked(), which is why setting the
    // box by code stays silent.
    connect(form->checkBox, &QCheckBox::clicked, this,
            &ContactSelectionWidgetItem::onCheckBoxClicked);
}

ContactSelectionWidgetItem::~ContactSelectionWidgetItem()
{
    delete form;
}

bool ContactSelectionWidgetItem::isChecked() const
{
    return form->checkBox->isChecked();
}

void ContactSelectionWidgetItem::setChecked(bool checked)
{
    form->checkBox->setChecked(checked);
}

void ContactSelectionWidgetItem::onCheckBoxClicked(bool checked)
{
    emit onItemClicked(this, checked);
}
