#pragma once

#include <QQuickWidget>

namespace logic {
namespace ou {
class Director;
class OrganizationalUnit;
class SecurityGroup;
class User;
} // namespace ou
} // namespace logic

// The left side of the administration section: the organisation's list view in QML. Its root
// item's requests come out as this widget's signals.
class AdministrationWidget : public QQuickWidget {
    Q_OBJECT
public:
    AdministrationWidget(logic::ou::Director *director, bool isSimple, QWidget *parent = nullptr);

signals:
    void addUnit();
    void addGroup();
    void addUser();
    void deleteUnit(logic::ou::OrganizationalUnit *unit);
    void deleteGroup(logic::ou::SecurityGroup *group);
    void deleteUser(logic::ou::User *user);
    void selectUnit(logic::ou::OrganizationalUnit *unit);
    void selectRoot();
    void selectUser(logic::ou::User *user);
    void selectGroup(logic::ou::SecurityGroup *group);
    void changeUnitPage();
    void changeGroupPage();
    void changeUserPage();
    void createInvite();
    void reloadAll();

private slots:
    // QML hands objects over as QVariant; these narrow them to the signals' types.
    void onDeleteUnit(const QVariant &unit);
    void onDeleteGroup(const QVariant &group);
    void onDeleteUser(const QVariant &user);
    void onSelectUnit(const QVariant &unit);
    void onSelectUser(const QVariant &user);
    void onSelectGroup(const QVariant &group);

private:
    logic::ou::Director *director;
};
