#pragma once

#include "contacts/AbstractContactListItemView.h"

#include <QPointer>

class Ui_ZdSearchItemView;

// A user found by a search, as a row: initials and name.
class ZdSearchItemView : public AbstractContactListItemView {
    Q_OBJECT
public:
    explicit ZdSearchItemView(ZDModelAbstract *item, QWidget *parent = nullptr);
    ~ZdSearchItemView() override;

    ZDModelAbstract *model() override;
    void updateView() override;

private:
    Ui_ZdSearchItemView *form;
    QPointer<ZDModelAbstract> item;
};
