#pragma once

#include "admin/BaseRightWidget.h"

namespace logic {
namespace ou {
class SecurityGroup;
} // namespace ou
} // namespace logic

namespace presenter {
namespace ou {
class DiscoverableGroupModel;
class LinkItemModel;
} // namespace ou
} // namespace presenter

// The security-group page of the administration section: help, or the dialog of one group.
class GroupWidget : public BaseRightWidget {
    Q_OBJECT
public:
    explicit GroupWidget(logic::ou::Director *director, QWidget *parent = nullptr);

public slots:
    void setEmptyGroup();
    void setGroup(logic::ou::SecurityGroup *group);
    void clearContext() override;

protected:
    QString helpPageUrl() const override;
    QString mainPageUrl() const override;

private:
    void setCurrent(logic::ou::SecurityGroup *group, bool isCreate);

    presenter::ou::DiscoverableGroupModel *discoverableGroupModel;
    presenter::ou::LinkItemModel *linkItemModel;
};
