/*
 * Builds a row for each contact that matches the search line and tracks which contacts are ticked.
 * The ticks live in `selection`, not in the rows: init() throws the rows away on each edit of the
 * search, and the refill ends in setSelectedIds(), which ticks the new rows again. A click arrives
 * by one of two ways, from the list widget for the row or from the row's own signal for its check
 * box, and both update `selection` and emit countChanged. The selected pointers belong to the
 * contact list, so its sgAboutToClear must reach dropItems() before they dangle.
 */
#include "contacts/ContactSelectionWidget.h"

#include "app/ServerParameters.h"
#include "contacts/AbstractContactListItemView.h"
#include "contacts/ContactList.h"
#include "contacts/ContactSelectionWidgetItem.h"
#include "contacts/StyleSheetText.h"
#include "contacts/ZD_Group.h"
#include "contacts/ZD_User.h"
#include "contacts/ZdGroupView.h"
#include "contacts/ZdUserView.h"

#include "ui_ContactSelectionWidget.h"

ContactSelectionWidget::ContactSelectionWidget(QWidget *parent)
    : QWidget(parent)
    , form(new Ui_ContactSelectionWidget)
{
    form->setupUi(this);
    setStyleSheet(styleSheetText(QStringLiteral(
        ":/style/newStyle/qss/Forms/ContactSelectionWidget/contactSelectionWidget.qss")));
    connect(form->listWidget, &QListWidget::itemClicked, this,
            &ContactSelectionWidget::onItemClicked);
    connect(form->searchLine, &QLineEdit::returnPressed, this, &ContactSelectionWidget::init);
    connect(form->searchLine, &QLineEdit::textEdited, this, &ContactSelectionWidget::init);
    // Rows and the selection point at items the list is about to delete.
    connect(ContactList::instance(), &ContactList::sgAboutToClear, this,
            &ContactSelectionWidget::dropItems);
}

ContactSelectionWidget::~ContactSelectionWidget()
{
    delete form;
}

void ContactSelectionWidget::init()
{
    clearList();
    fillList(ContactList::instance()->organizedItems(4, ServerParameters::instance()->myUserId()));
}

void ContactSelectionWidget::reset()
{
    // Clearing by code does not raise textEdited, so init() does not run and the list stays empty.
    form->searchLine->clear();
    clearList();
    selection.clear();
}

void ContactSelectionWidget::dropItems()
{
    // Read before reset() empties the selection, so that listeners hear of a zero count only if
    // something was ticked.
    const bool hadSelection = !selection.isEmpty();
    reset();
    if (hadSelection)
        emit countChanged(0);
}

void ContactSelectionWidget::clearList()
{
    form->listWidget->clear();
}

void ContactSelectionWidget::fillList(const ZDModelList &items)
{
    // An empty search text is contained in every name, so it filters nothing out.
    const QString text = form->searchLine->text().toLower();
    for (ZDModelAbstract *item : items) {
        if (!item->name().toLower().contains(text))
            continue;
        if (auto *user = qobject_cast<ZD_User *>(item)) {
            // Users need to be authorised to get a row; groups are added without that test.
            if (user->authType() == CLDeclarations::Authed)
                addRow(new ZdUserView(user), item);
        } else if (auto *group = qobject_cast<ZD_Group *>(item)) {
            addRow(new ZdGroupView(group), item);
        }
    }
    setSelectedIds(QVector<ZDModelAbstract *>(selection));
}

void ContactSelectionWidget::addRow(AbstractContactListItemView *view, ZDModelAbstract *)
{
    auto *row = new ContactSelectionWidgetItem(view);
    connect(row, &ContactSelectionWidgetItem::onItemClicked, this,
            &ContactSelectionWidget::onItemClicked2);
    auto *entry = new QListWidgetItem;
    // The list does not take an entry's height from its widget, so the hint is copied over. The
    // entry must be in the list before setItemWidget can attach the row to it.
    entry->setSizeHint(row->sizeHint());
    form->listWidget->addItem(entry);
    form->listWidget->setItemWidget(entry, row);
}

ContactSelectionWidgetItem *ContactSelectionWidget::rowAt(int index) const
{
    return qobject_cast<ContactSelectionWidgetItem *>(
        form->listWidget->itemWidget(form->listWidget->item(index)));
}

void ContactSelectionWidget::onItemClicked(QListWidgetItem *item)
{
    auto *row = qobject_cast<ContactSelectionWidgetItem *>(form->listWidget->itemWidget(item));
    if (!row || !row->view())
        return;
    ZDModelAbstract *model = row->view()->model();
    if (!model)
        return;
    // A click beside the check box toggles it here. setChecked() emits nothing, so onItemClicked2
    // does not run as well and change the selection twice.
    if (row->isChecked()) {
        row->setChecked(false);
        selection.removeOne(model);
    } else {
        row->setChecked(true);
        selection.append(model);
    }
    emit countChanged(selection.size());
}

void ContactSelectionWidget::onItemClicked2(ContactSelectionWidgetItem *wgt, bool isChecked)
{
    ZDModelAbstract *model = wgt->view() ? wgt->view()->model() : nullptr;
    if (!model)
        return;
    wgt->setChecked(isChecked);
    if (isChecked)
        selection.append(model);
    else
        selection.removeOne(model);
    emit countChanged(selection.size());
}

void ContactSelectionWidget::setSelectedIds(const QVector<ZDModelAbstract *> &items)
{
    // Ticks are only added to the selection for items that have a row, so the list must be filled
    // first. An item hidden by the search keeps its place in the selection.
    for (int i = 0; i < form->listWidget->count(); ++i) {
        ContactSelectionWidgetItem *row = rowAt(i);
        if (!row || !row->view())
            continue;
        ZDModelAbstract *model = row->view()->model();
        if (model && items.contains(model)) {
            row->setChecked(true);
            if (!selection.contains(model))
                selection.append(model);
        } else {
            row->setChecked(false);
        }
    }
    emit countChanged(selection.size());
}
