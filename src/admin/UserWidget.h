#pragma once

#include "admin/BaseRightWidget.h"

namespace logic {
namespace ou {
class User;
} // namespace ou
} // namespace logic

namespace presenter {
namespace ou {
class GroupInUserModel;
class UnitWhenAdminModel;
} // namespace ou
} // namespace presenter

// The user page of the administration section: help, or the dialog of one user.
class UserWidget : public BaseRightWidget {
    Q_OBJECT
public:
    UserWidget(logic::ou::Director *director, bool isSimple, QWidget *parent = nullptr);

public slots:
    void setEmptyUser();
    void setUser(logic::ou::User *user);
    void clearContext() override;
    void createInvite();
    void createUser();

protected:
    QString helpPageUrl() const override;
    QString mainPageUrl() const override;

private:
    void setCurrent(logic::ou::User *user, bool isCreate);

    presenter::ou::GroupInUserModel *groupInUserModel;
    presenter::ou::UnitWhenAdminModel *unitWhenAdminModel;
};
