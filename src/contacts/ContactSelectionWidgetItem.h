#pragma once

#include <QWidget>

class AbstractContactListItemView;
class Ui_ContactSelectionWidgetItem;

// One row of the member picker: a contact row with a check box at its right end.
class ContactSelectionWidgetItem : public QWidget {
    Q_OBJECT
public:
    ContactSelectionWidgetItem(QWidget *view, QWidget *parent = nullptr);
    ~ContactSelectionWidgetItem() override;

    bool isChecked() const;
    // Emits nothing.
    void setChecked(bool checked);
    AbstractContactListItemView *view() const { return rowView; }

signals:
    void onItemClicked(ContactSelectionWidgetItem *item, bool checked);

private slots:
    void onCheckBoxClicked(bool checked);

private:
    Ui_ContactSelectionWidgetItem *form;
    AbstractContactListItemView *rowView;
};
