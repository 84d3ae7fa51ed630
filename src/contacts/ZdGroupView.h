#pragma once

#include "contacts/AbstractContactListItemView.h"

#include <QPointer>

class Ui_ZdGroupView;
class ZD_Group;

// A contact group as a row: a header that folds out the group's contact rows.
class ZdGroupView : public AbstractContactListItemView {
    Q_OBJECT
public:
    explicit ZdGroupView(ZD_Group *group, QWidget *parent = nullptr);
    ~ZdGroupView() override;

    ZDModelAbstract *model() override;
    void updateView() override;

private slots:
    void onHeaderClicked();

private:
    void addMemberViews();
    void updateDropDownIcon();
    void expand();
    void collapse();

    Ui_ZdGroupView *form;
    QPointer<ZD_Group> group;
    int expanded = 0; // 0 collapsed, 1 expanded
};
