#pragma once

#include "contacts/ZDModelAbstract.h"

#include <QWidget>

class AbstractContactListItemView;
class QListWidgetItem;
class Ui_ContactListWidget;
class ZD_Group;
class ZD_SearchItem;
class ZD_User;

// A plain list of contact and group rows: a given list of items (a chat's members), or the items
// of the contact list's current organiser, optionally narrowed by a search text.
class ContactListWidget : public QWidget {
    Q_OBJECT
public:
    explicit ContactListWidget(QWidget *parent = nullptr);
    ContactListWidget(ZDModelList contacts, QWidget *parent = nullptr);
    ~ContactListWidget() override;

public slots:
    void showAllContactList();
    void search(QString substr);
    void setContacts(ZDModelList list);
    void setStyleLIstView(QString qss);

signals:
    void user_clicked(ZD_User *user);
    void group_clicked(ZD_Group *group);
    void si_clicked(ZD_SearchItem *item);
    void user_dblclicked(ZD_User *user);
    void user_contextMenu(ZD_User *user, QPoint point);
    void group_contextMenu(ZD_Group *group, QPoint point);
    void si_contextMenu(ZD_SearchItem *item, QPoint point);

private slots:
    void userAdd(ZD_User *model);
    void groupAdd(ZD_Group *model);
    void userDeleted(ZD_User *model);
    void groupDeleted(ZD_Group *model);
    void itemClicked(QListWidgetItem *item);
    void itemDoubleClicked(QListWidgetItem *item);
    void contextMenuRequested(QPoint point);

private:
    void setupConnections();
    // New contacts join only a list of all contacts, never a given list such as a chat's members.
    void followNewItems(bool follow);
    void addRow(AbstractContactListItemView *row);
    void addViews(const ZDModelList &vector);
    void clearList();
    void removeRowOf(ZDModelAbstract *model);
    AbstractContactListItemView *rowOf(QListWidgetItem *item) const;
    const ZDModelList &organizedContactItems();

    Ui_ContactListWidget *form;
    ZDModelList items;
};
