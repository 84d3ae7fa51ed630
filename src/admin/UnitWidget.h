#pragma once

#include "admin/BaseRightWidget.h"

namespace logic {
namespace ou {
class OrganizationalUnit;
} // namespace ou
} // namespace logic

namespace presenter {
namespace ou {
class AdminUserModel;
class GroupInUnitModel;
class UserInUnitModel;
} // namespace ou
} // namespace presenter

// The unit page of the administration section: help, or the dialog of one unit.
class UnitWidget : public BaseRightWidget {
    Q_OBJECT
public:
    explicit UnitWidget(logic::ou::Director *director, QWidget *parent = nullptr);

public slots:
    void setEmptyUnit();
    void setUnit(logic::ou::OrganizationalUnit *unit);
    void clearContext() override;

protected:
    QString helpPageUrl() const override;
    QString mainPageUrl() const override;

private:
    void setCurrent(logic::ou::OrganizationalUnit *unit, bool isCreate);

    presenter::ou::AdminUserModel *adminUserModel;
    presenter::ou::GroupInUnitModel *groupInUnitModel;
    presenter::ou::UserInUnitModel *userInUnitModel;
};
