/*
 * Shows contacts and groups as widget rows in a QListWidget and turns clicks, double clicks and
 * context menu requests into signals carrying the model behind the row. Rows come either from a
 * list handed to setContacts() or from ContactList's organised items, and both paths go through
 * addViews() and addRow(). New users and groups are followed in the second case alone. The rows
 * point at models owned elsewhere, so sgAboutToClear empties the widget.
 */
#include "contacts/ContactListWidget.h"

#include "app/ServerParameters.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Group.h"
#include "contacts/ZD_SearchItem.h"
#include "contacts/ZD_User.h"
#include "contacts/ZdGroupView.h"
#include "contacts/ZdSearchItemView.h"
#include "contacts/ZdUserView.h"

#include "ui_ContactListWidget.h"

ContactListWidget::ContactListWidget(QWidget *parent)
    : QWidget(parent)
    , form(new Ui_ContactListWidget)
{
    // This must come first: it creates the listWidget that the lines below and setupConnections()
    // use.
    form->setupUi(this);
    form->listWidget->setResizeMode(QListView::Adjust);
    form->listWidget->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    setupConnections();
}

ContactListWidget::ContactListWidget(ZDModelList contacts, QWidget *parent)
    : ContactListWidget(parent)
{
    setContacts(contacts);
}

ContactListWidget::~ContactListWidget()
{
    // Frees the struct of pointers alone; the widgets it names are children of this widget and go
    // with it.
    delete form;
}

void ContactListWidget::setupConnections()
{
    connect(form->listWidget, &QListWidget::itemClicked, this, &ContactListWidget::itemClicked);
    connect(form->listWidget, &QListWidget::itemDoubleClicked, this,
            &ContactListWidget::itemDoubleClicked);
    connect(form->listWidget, &QWidget::customContextMenuRequested, this,
            &ContactListWidget::contextMenuRequested);
    // The rows point at items the list is about to delete.
    connect(ContactList::instance(), &ContactList::sgAboutToClear, this,
            &ContactListWidget::clearList);
}

void ContactListWidget::followNewItems(bool follow)
{
    ContactList *list = ContactList::instance();
    if (follow) {
        // showAllContactList() and search() come here repeatedly; without UniqueConnection a
        // second call would add two rows for one new user.
        connect(list, &ContactList::sgUserAdded, this, &ContactListWidget::userAdd,
                Qt::UniqueConnection);
        connect(list, &ContactList::sgGroupAdded, this, &ContactListWidget::groupAdd,
                Qt::UniqueConnection);
    } else {
        disconnect(list, &ContactList::sgUserAdded, this, &ContactListWidget::userAdd);
        disconnect(list, &ContactList::sgGroupAdded, this, &ContactListWidget::groupAdd);
    }
}

void ContactListWidget::addRow(AbstractContactListItemView *row)
{
    auto *entry = new QListWidgetItem;
    // The entry must be in the list before setItemWidget(), which needs its index and hands the
    // row to the list.
    form->listWidget->addItem(entry);
    form->listWidget->setItemWidget(entry, row);
    // Measured in the list, where the style sheets of the page holding it reach the row.
    row->ensurePolished();
    entry->setSizeHint(row->sizeHint());
}

void ContactListWidget::addViews(const ZDModelList &vector)
{
    for (ZDModelAbstract *item : vector) {
        // A null pointer or an item of another type matches neither cast and gets no row.
        if (auto *user = qobject_cast<ZD_User *>(item))
            addRow(new ZdUserView(user));
        else if (auto *group = qobject_cast<ZD_Group *>(item))
            addRow(new ZdGroupView(group));
    }
}

void ContactListWidget::clearList()
{
    form->listWidget->clear();
    items.clear();
}

const ZDModelList &ContactListWidget::organizedContactItems()
{
    return ContactList::instance()->organizedItems(ServerParameters::instance()->myUserId());
}

void ContactListWidget::setContacts(ZDModelList list)
{
    followNewItems(false);
    clearList();
    items = list;
    addViews(items);
}

void ContactListWidget::showAllContactList()
{
    clearList();
    addViews(organizedContactItems());
    followNewItems(true);
}

void ContactListWidget::search(QString substr)
{
    items.clear();
    for (ZDModelAbstract *item : organizedContactItems()) {
        // Case counts, and a group is tested apart from its members: "team" finds "team A" but not
        // "Team B". An empty text keeps every item.
        if (item->name().contains(substr))
            items.append(item);
    }
    form->listWidget->clear();
    addViews(items);
    followNewItems(true);
}

void ContactListWidget::setStyleLIstView(QString qss)
{
    form->listWidget->setStyleSheet(qss);
}

void ContactListWidget::userAdd(ZD_User *model)
{
    // Appended at the end, outside the organiser's order, until the list is next rebuilt.
    addRow(new ZdUserView(model));
}

void ContactListWidget::groupAdd(ZD_Group *model)
{
    addRow(new ZdGroupView(model));
}

void ContactListWidget::removeRowOf(ZDModelAbstract *model)
{
    for (int i = 0; i < form->listWidget->count(); ++i) {
        AbstractContactListItemView *row = rowOf(form->listWidget->item(i));
        if (row && row->model() == model) {
            // takeItem() gives up ownership of the entry, so it is deleted here; the search stops
            // at the first match.
            delete form->listWidget->takeItem(i);
            return;
        }
    }
}

void ContactListWidget::userDeleted(ZD_User *model)
{
    removeRowOf(model);
}

void ContactListWidget::groupDeleted(ZD_Group *model)
{
    removeRowOf(model);
}

AbstractContactListItemView *ContactListWidget::rowOf(QListWidgetItem *item) const
{
    // A null item, which itemAt() returns over empty space, gives a null row, so callers test the
    // row alone.
    return item ? qobject_cast<AbstractContactListItemView *>(form->listWidget->itemWidget(item))
                : nullptr;
}

void ContactListWidget::itemClicked(QListWidgetItem *item)
{
    AbstractContactListItemView *row = rowOf(item);
    if (!row || !row->model())
        return;
    // The row's class stands for the model's type: addRow() gets a ZdUserView built from a ZD_User
    // or a ZdGroupView from a ZD_Group, which the static_casts rely on.
    if (qobject_cast<ZdUserView *>(row))
        emit user_clicked(static_cast<ZD_User *>(row->model()));
    else if (qobject_cast<ZdGroupView *>(row))
        emit group_clicked(static_cast<ZD_Group *>(row->model()));
    else if (qobject_cast<ZdSearchItemView *>(row))
        emit si_clicked(qobject_cast<ZD_SearchItem *>(row->model()));
}

void ContactListWidget::itemDoubleClicked(QListWidgetItem *item)
{
    AbstractContactListItemView *row = rowOf(item);
    if (qobject_cast<ZdUserView *>(row) && row->model())
        emit user_dblclicked(static_cast<ZD_User *>(row->model()));
}

void ContactListWidget::contextMenuRequested(QPoint point)
{
    // The point is in viewport coordinates, as itemAt() expects, and is emitted unchanged: a
    // handler must map it from the viewport to place a menu on screen.
    AbstractContactListItemView *row = rowOf(form->listWidget->itemAt(point));
    if (!row || !row->model())
        return;
    if (qobject_cast<ZdUserView *>(row))
        emit user_contextMenu(static_cast<ZD_User *>(row->model()), point);
    else if (qobject_cast<ZdGroupView *>(row))
        emit group_contextMenu(static_cast<ZD_Group *>(row->model()), point);
    else if (qobject_cast<ZdSearchItemView *>(row))
        emit si_contextMenu(qobject_cast<ZD_SearchItem *>(row->model()), point);
}
