#pragma once

#include <QWidget>

class ZDModelAbstract;

// One contact-list item shown as a row widget of a list. The row never owns its item; the item
// may go while the row lives, and model() then gives null.
class AbstractContactListItemView : public QWidget {
    Q_OBJECT
public:
    explicit AbstractContactListItemView(QWidget *parent = nullptr);

    virtual ZDModelAbstract *model() = 0;
    virtual void updateView() = 0;
};
