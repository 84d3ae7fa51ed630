/*
 * Shows a search result as a row with its name and initials, styled by the chat editor's sheet.
 * The item is held weakly, so a row that outlives it keeps its last text.
 */
#include "contacts/ZdSearchItemView.h"

#include "contacts/StyleSheetText.h"
#include "contacts/ZDModelAbstract.h"
#include "contacts/ZdIconWidget.h"

#include "ui_ZdSearchItemView.h"

ZdSearchItemView::ZdSearchItemView(ZDModelAbstract *item, QWidget *parent)
    : AbstractContactListItemView(parent)
    , form(new Ui_ZdSearchItemView)
    , item(item)
{
    form->setupUi(this);
    form->name->setTextFormat(Qt::PlainText);
    updateView();
    setStyleSheet(
        styleSheetText(QStringLiteral(":/style/newStyle/qss/Forms/Chat/chateditwidget.qss")));
}

ZdSearchItemView::~ZdSearchItemView()
{
    delete form;
}

ZDModelAbstract *ZdSearchItemView::model()
{
    return item;
}

void ZdSearchItemView::updateView()
{
    if (!item)
        return;
    form->name->setText(item->name());
    // Empty icon data has no comma, which makes showAvatar() use the initials.
    showAvatar(form->icon, QByteArray(), item->name());
}
