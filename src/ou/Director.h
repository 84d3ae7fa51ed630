#pragma once

#include "core/web/CommandBuilder.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace presenter {
namespace ou {
class Presenter;
} // namespace ou
} // namespace presenter

namespace logic {
class Invite;

namespace ou {
class Storage;
class BaseObject;
class OrganizationalUnit;
class SecurityGroup;
class User;
class LinkUnit;
class CacheUserList;
class CacheLinkUserList;
class CacheLinkUnitList;
class CacheLinkGroupList;

// Every change an administrator makes goes through here: one command per operation, and the
// storage and the models change only once the server has confirmed it.
class Director : public QObject {
    Q_OBJECT
    Q_PROPERTY(logic::Invite *invite READ invite CONSTANT)
    Q_PROPERTY(logic::ou::OrganizationalUnit *rootUnit READ rootUnit CONSTANT)
    Q_PROPERTY(logic::ou::OrganizationalUnit *firstUnit READ firstUnit CONSTANT)
public:
    explicit Director(QObject *parent = nullptr);
    ~Director() override;

    Invite *invite() const { return m_invite; }
    OrganizationalUnit *rootUnit() const;
    OrganizationalUnit *firstUnit() const;
    Storage *storage() const { return m_storage; }
    presenter::ou::Presenter *presenter() const { return m_presenter; }

    // True when a change can reach the server now; says why not otherwise. The dialogs ask
    // before they write what the user typed into the objects.
    Q_INVOKABLE bool canSend();

public slots:
    void getAllList();
    void createUnit(OrganizationalUnit *unit);
    void createUnitClose(OrganizationalUnit *unit, CacheUserList *list);
    void createGroup(SecurityGroup *group);
    void createUser(User *user);
    void createUserAsAdmin(User *user);
    void createUnitFull(OrganizationalUnit *unit, CacheUserList *list);
    void createGroupFull(SecurityGroup *group, CacheLinkUserList *users, CacheLinkGroupList *groups,
                         CacheLinkUnitList *units);
    void createGroupClose(SecurityGroup *group, CacheLinkUnitList *units, CacheLinkUserList *users);
    void createUserFull(User *user);
    void changeUnit(OrganizationalUnit *unit);
    void changeGroup(SecurityGroup *group);
    void changeUser(User *user);
    // True when the request went out; a refusal (and why) is told through errorMessage.
    bool deleteUnit(logic::ou::OrganizationalUnit *unit);
    bool deleteGroup(logic::ou::SecurityGroup *group);
    bool deleteUser(logic::ou::User *user);
    void moveUnit(OrganizationalUnit *unit, OrganizationalUnit *parentUnit);
    void moveGroup(SecurityGroup *group);
    void moveUser(User *user);
    void changeUsersToUnitAsAdmin(OrganizationalUnit *unit, CacheUserList *list);
    void changeUserToUnitAsAdmin(OrganizationalUnit *unit, logic::ou::User *user);
    void changeUserToLinkUnitAsAdmin(LinkUnit *unit, logic::ou::User *user);
    void changeUserToGroupLink(SecurityGroup *group, CacheLinkUserList *list);
    void changeUnitToGroupLink(SecurityGroup *group, CacheLinkUnitList *list);
    void changeGroupDiscoverable(SecurityGroup *group, CacheLinkGroupList *list);
    void createInvite();
    void sendInvite();

signals:
    void okMessage(const QString &message);
    void errorMessage(const QString &message);
    void beginResetData();
    void endResetData();

private:
    struct Texts {
        QString alreadyRunning; // null: no already-running message
        QString failed;         // null: the framework's text
    };
    // Installs the callbacks and runs the command; false when it was refused as a duplicate.
    // No callback reaches a destroyed Director.
    template <typename Command, typename Done>
    bool issue(std::unique_ptr<Command> command, Done done, const Texts &texts,
               std::function<void(bool)> finished = {});
    // The checks before a user is created; false (and a message) when one fails.
    bool checkNewUser(User *user);
    // Objects the logged-in administrator may not change are refused here.
    bool refuseLocked(BaseObject *object, const QString &name);
    void adminChange(OrganizationalUnit *unit, User *user, const QString &shownName);
    // Sends a group's pending link list as `Command`; once confirmed, `toggle(object, group,
    // added)` updates the other side of each changed link and `okPrefix` name `okSuffix` is
    // told. `busy` follows the group's name when a change of the list is already running.
    template <typename Command, typename List, typename Toggle>
    void changeGroupLinks(SecurityGroup *group, List *list, Toggle toggle, const QString &okPrefix,
                          const QString &okSuffix, const QString &busy);

    Storage *m_storage;
    presenter::ou::Presenter *m_presenter;
    Invite *m_invite;
    QString issuedCode; // the code of the last successful "create_invite", the only one sent
};

} // namespace ou
} // namespace logic
