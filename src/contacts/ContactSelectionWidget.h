#pragma once

#include "contacts/ZDModelAbstract.h"

#include <QWidget>

class AbstractContactListItemView;
class ContactSelectionWidgetItem;
class QListWidgetItem;
class Ui_ContactSelectionWidget;

// The member picker of the group-chat editor: the authorised contacts, narrowed by a search
// text, each with a check box. Keeps the ticked items in ticking order across searches.
class ContactSelectionWidget : public QWidget {
    Q_OBJECT
public:
    explicit ContactSelectionWidget(QWidget *parent = nullptr);
    ~ContactSelectionWidget() override;

    // Empties search, rows and selection; emits nothing.
    void reset();
    void setSelectedIds(const QVector<ZDModelAbstract *> &items);
    QVector<ZDModelAbstract *> selectedIds() const { return selection; }

public slots:
    void init();

signals:
    void countChanged(int cnt);

private slots:
    void onItemClicked(QListWidgetItem *item);
    void onItemClicked2(ContactSelectionWidgetItem *wgt, bool isChecked);

private:
    void clearList();
    void fillList(const ZDModelList &items);
    void addRow(AbstractContactListItemView *view, ZDModelAbstract *item);
    void dropItems();
    ContactSelectionWidgetItem *rowAt(int index) const;

    Ui_ContactSelectionWidget *form;
    QVector<ZDModelAbstract *> selection;
};
