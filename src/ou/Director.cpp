/*
 * Sends the administrator's changes to units, groups and users to the server and applies them
 * locally once they are confirmed. Each public operation checks its arguments and rights, then
 * passes a command to issue() with a callback for success and the texts for the other outcomes.
 * The callbacks update the storage, the presenter's models and both sides of each link, then
 * report through okMessage. Operations that need several commands start the later ones in the
 * callback of the first, because they need the created object. Invites work the same way, with the
 * issued code remembered between creating and sending.
 */
#include "ou/Director.h"

#include "admin/Presenter.h"
#include "app/ServerParameters.h"
#include "ou/CacheLists.h"
#include "ou/Invite.h"
#include "ou/InviteCommands.h"
#include "ou/LinkGroup.h"
#include "ou/LinkListOps.h"
#include "ou/LinkUnit.h"
#include "ou/LinkUser.h"
#include "ou/Logging.h"
#include "ou/OrganizationalUnit.h"
#include "ou/OuCommands.h"
#include "ou/SecurityGroup.h"
#include "ou/Storage.h"
#include "ou/User.h"
#include "ui/widgets/UnsentNotice.h"

#include <QSet>

namespace logic {
namespace ou {

namespace {

// Inclusive: a name of 49 characters passes and one of 50 is refused.
constexpr int LongestName = 49;

// Applies a confirmed pending list to its source, then the other side of each link through
// `counterpart(entry, added)`.
template <typename Cache, typename Counterpart>
void applyPending(Cache *cache, Counterpart counterpart)
{
    // Removals come first, so an id found in both lists ends up present. With source 1, 2, removed
    // 2 and added 2, 3, the source becomes 1, then 1, 2 and finally 1, 2, 3.
    for (auto *entry : qAsConst(cache->removed)) {
        links::removeId(*cache->source, entry->id());
        counterpart(entry, false);
    }
    for (auto *entry : qAsConst(cache->added)) {
        // An id already in the source is not appended twice, but its counterpart is still told, so
        // the other side is brought in line.
        if (links::indexOfId(*cache->source, entry->id()) < 0)
            cache->source->append(entry);
        counterpart(entry, true);
    }
    // Cleared only after both loops, so the same cache can collect new changes without sending
    // these again.
    cache->added.clear();
    cache->removed.clear();
}

// The other side of a confirmed link: `append` when it was added, else `remove`; the other side
// does not call back.
template <typename Object, typename Changed>
auto bothSides(void (Object::*append)(Changed *, bool), void (Object::*remove)(Changed *, bool))
{
    // The pointers are captured by value because the returned function runs later, in a reply.
    // Both methods have the same signature, so one expression can pick between them.
    return [append, remove](Object *object, Changed *changed, bool added) {
        (object->*(added ? append : remove))(changed, false);
    };
}

// Applies a confirmed change of a unit's administrators to the users too; the unit, or null when
// the reply names none.
OrganizationalUnit *applyAdmins(std::tuple<OrganizationalUnit *, CacheUserList *> result)
{
    OrganizationalUnit *changed = std::get<0>(result);
    CacheUserList *applied = std::get<1>(result);
    if (!changed || !applied)
        return nullptr;
    // The unit's own list of administrators is the cache's source; this updates the matching list
    // of units in each user.
    const auto toggle = bothSides(&User::appendAdminUnit, &User::removeAdminUnit);
    applyPending(applied, [&](User *user, bool added) { toggle(user, changed, added); });
    return changed;
}

// Drops a moved object from the unit that listed it before, so that it is listed only by its
// new owner.
template <typename List>
void leaveOldOwners(Storage *storage, BaseObject *object, List OrganizationalUnit::*list)
{
    // The root is added to the copied list so that it is searched as well; it may be null, which
    // the loop checks for.
    QList<OrganizationalUnit *> units = storage->units();
    units.append(storage->rootUnit());
    for (OrganizationalUnit *unit : qAsConst(units)) {
        // The present owner is skipped, so the object's link must already name the new unit when
        // this runs. An object without an owner unit is taken out of each list.
        if (unit && unit != object->ownerUnit())
            (unit->*list).removeAll(static_cast<typename List::value_type>(object));
    }
}

} // namespace

// The presenter is given m_storage, so that member must be declared before m_presenter: members
// are initialised in the order of declaration, not of this list.
Director::Director(QObject *parent)
    : QObject(parent)
    , m_storage(new Storage(this))
    , m_presenter(new presenter::ou::Presenter(m_storage, this))
    , m_invite(new Invite(this))
{
}

Director::~Director() = default;

OrganizationalUnit *Director::rootUnit() const
{
    return m_storage->rootUnit();
}

// Finds the highest unit on the first-child path that the user may edit. If the root and its first
// child are locked and that child's first child is editable, the last one is returned. Without an
// editable unit on the path the result is the last one reached, which is locked, and without a
// root it is null.
OrganizationalUnit *Director::firstUnit() const
{
    OrganizationalUnit *unit = m_storage->rootUnit();
    QSet<OrganizationalUnit *> seen;
    // The set ends the walk if the child lists ever form a loop.
    while (unit && !unit->isEditable() && unit->childCount() > 0 && !seen.contains(unit)) {
        seen.insert(unit);
        unit = unit->children.first();
    }
    return unit;
}

// Reports the lack of a connection itself, so callers can just stop on false.
bool Director::canSend()
{
    if (UnsentNotice::canSend())
        return true;
    emit errorMessage(UnsentNotice::changesNotSaved());
    return false;
}

// The single way to the server for all operations here. Done receives the command's result, which
// may be null and is checked by each callback. The return value tells whether the command was
// started, not whether it succeeded, and finished is not called when there is no connection.
template <typename Command, typename Done>
bool Director::issue(std::unique_ptr<Command> command, Done done, const Texts &texts,
                     std::function<void(bool)> finished)
{
    // Sent without a connection, the command would only time out, half a minute later.
    if (!canSend())
        return false;
    // Replies arrive later, when the director may be gone; each callback checks this pointer
    // before using it.
    QPointer<Director> self(this);
    command->setOnDone([self, done](auto value) {
        if (self)
            done(value);
    });
    const QString failed = texts.failed;
    command->setOnFail([self, failed](int, const QString &text) {
        // A null text means that the server's own explanation is shown; a given one replaces it.
        if (self)
            emit self->errorMessage(failed.isNull() ? text : failed);
    });
    command->setOnTimeout(-1, [self] {
        if (self)
            emit self->errorMessage(tr("Сервер не отвечает"));
    });
    // Without this text, a command that is already running is not reported.
    if (!texts.alreadyRunning.isNull()) {
        const QString already = texts.alreadyRunning;
        command->setOnAlreadyRunning([self, already] {
            if (self)
                emit self->errorMessage(already);
        });
    }
    if (finished) {
        command->setOnFinished([self, finished](bool ok) {
            if (self)
                finished(ok);
        });
    }
    CommandBuilder builder(command);
    builder.execute();
    return builder.executed();
}

// Returns true when the change must not go ahead, the opposite sense of canSend(), and has then
// already told the user. The object must not be null, so callers test that first.
bool Director::refuseLocked(BaseObject *object, const QString &name)
{
    if (object->isEditable())
        return false;
    emit errorMessage(tr("Нет прав на изменение: ") + name);
    return true;
}

// Checks password, login and name in that order and reports only the first problem. The password
// minimum is fixed at 8, while the minimums for login and name come from the server's parameters.
bool Director::checkNewUser(User *user)
{
    const ServerParameters *parameters = ServerParameters::instance();
    if (user->password().value().size() < 8) {
        emit errorMessage(tr("Недопустимая длина пароля пользователя"));
        return false;
    }
    if (user->login().value().size() < parameters->loginLength()) {
        emit errorMessage(tr("Недопустимая длина логина"));
        return false;
    }
    const int nameLength = user->name().value().size();
    if (nameLength < parameters->usernameLength() || nameLength > LongestName) {
        emit errorMessage(tr("Недопустимая длина имени"));
        return false;
    }
    return true;
}

// The storage keeps its present content until the reply arrives and is then replaced in one step.
// Listeners get endResetData only after that, so they read the new lists.
void Director::getAllList()
{
    emit beginResetData();
    issue(std::make_unique<command::ou::GetAllList>(m_storage),
          [this](command::ou::AllLists lists) {
              m_storage->reset(std::get<0>(lists), std::get<1>(lists), std::get<2>(lists));
              emit okMessage(tr("Данные успешно получены"));
              emit endResetData();
          },
          {tr("Данные в процессе получения"), QString()});
}

// The new unit is added through the presenter's model, whereas groups and users are also added to
// the storage directly.
void Director::createUnit(OrganizationalUnit *unit)
{
    if (!unit)
        return;
    issue(std::make_unique<command::ou::CreateUnit>(unit),
          [this](OrganizationalUnit *created) {
              if (!created)
                  return;
              m_presenter->unitModel()->append(created);
              emit okMessage(tr("отдел ") + created->name().value() + tr(" успешно создан"));
          },
          {tr("Отдел ") + unit->name().value() + tr(" в процессе создания"), QString()});
}

// Creates the unit and then sends its administrators in a second command, since that one needs a
// unit the server already knows.
void Director::createUnitFull(OrganizationalUnit *unit, CacheUserList *list)
{
    if (!unit)
        return;
    // The cache belongs to the caller and may be deleted before the reply; the pointer is then
    // null and changeUsersToUnitAsAdmin() returns without sending anything.
    QPointer<CacheUserList> admins(list);
    issue(std::make_unique<command::ou::CreateUnit>(unit),
          [this, admins](OrganizationalUnit *created) {
              if (!created)
                  return;
              m_presenter->unitModel()->append(created);
              changeUsersToUnitAsAdmin(created, admins);
              emit okMessage(tr("отдел ") + created->name().value() + tr(" успешно создан"));
          },
          {tr("Отдел ") + unit->name().value() + tr(" в процессе создания"), QString()});
}

// Runs a chain of commands: the unit, then its administrators and a group of the same name that
// the new unit owns and is linked to. The message at the end confirms only the unit; the later
// commands report for themselves.
void Director::createUnitClose(OrganizationalUnit *unit, CacheUserList *list)
{
    if (!unit)
        return;
    QPointer<CacheUserList> admins(list);
    issue(std::make_unique<command::ou::CreateUnit>(unit),
          [this, admins](OrganizationalUnit *created) {
              if (!created)
                  return;
              m_presenter->unitModel()->append(created);
              changeUsersToUnitAsAdmin(created, admins);
              // The unit's own group: it names its owner now but joins the unit's list only
              // once the server has created it.
              auto *group = new SecurityGroup(m_storage);
              group->setName(created->name());
              // With false the group knows its owner but the unit does not list it yet; addGroup()
              // does that after the server has confirmed the group.
              group->setOwner(created, false);
              // Stays empty, so no change of members is sent for the new group; only the unit link
              // below is pending.
              auto *users = new CacheLinkUserList(&group->linkedUsers, this);
              auto *units = new CacheLinkUnitList(&group->linkedUnits, this);
              links::addPending(units, created->link());
              createGroupClose(group, units, users);
              emit okMessage(tr("отдел ") + created->name().value() + tr(" успешно создан"));
          },
          {tr("Отдел ") + unit->name().value() + tr(" в процессе создания"), QString()});
}

// Creates the group alone; use createGroupFull() to set its links in the same go.
void Director::createGroup(SecurityGroup *group)
{
    if (!group)
        return;
    issue(std::make_unique<command::ou::CreateGroup>(group),
          [this](SecurityGroup *created) {
              if (!created)
                  return;
              m_storage->addGroup(created);
              m_presenter->groupModel()->append(created);
              emit okMessage(tr("Группа видимости ") + created->name().value() +
                             tr(" успешно создана"));
          },
          {tr("Группа ") + group->name().value() + tr(" в процессе создания"), QString()});
}

// Creates the group first and then sends up to three link changes, each as its own command. A list
// that is null, gone by then or without changes is skipped by changeGroupLinks(), so callers can
// pass only what they have.
void Director::createGroupFull(SecurityGroup *group, CacheLinkUserList *users,
                               CacheLinkGroupList *groups, CacheLinkUnitList *units)
{
    if (!group)
        return;
    // All three caches may disappear while the request is under way, so they are watched instead
    // of kept as plain pointers.
    QPointer<CacheLinkUserList> userList(users);
    QPointer<CacheLinkGroupList> groupList(groups);
    QPointer<CacheLinkUnitList> unitList(units);
    issue(std::make_unique<command::ou::CreateGroup>(group),
          [this, userList, groupList, unitList](SecurityGroup *created) {
              if (!created)
                  return;
              // Joins its owner unit's list too: both sides, once confirmed.
              m_storage->addGroup(created);
              m_presenter->groupModel()->append(created);
              // These need the confirmed group, which is why they start here and not next to the
              // create command.
              changeUnitToGroupLink(created, unitList);
              changeUserToGroupLink(created, userList);
              changeGroupDiscoverable(created, groupList);
              emit okMessage(tr("Группа видимости ") + created->name().value() +
                             tr(" успешно создана"));
          },
          {tr("Группа ") + group->name().value() + tr(" в процессе создания"), QString()});
}

// Adds one rule to createGroupFull(): the new group is entered in its own list of discoverable
// groups. Mind the order of the arguments, units before users here and the reverse there.
void Director::createGroupClose(SecurityGroup *group, CacheLinkUnitList *units,
                                CacheLinkUserList *users)
{
    if (!group)
        return;
    auto *groups = new CacheLinkGroupList(&group->discoverableGroups, this);
    links::addPending(groups, group->link());
    createGroupFull(group, users, groups, units);
}

// Input that breaks the limits is reported by checkNewUser() and never sent.
void Director::createUser(User *user)
{
    if (!user || !checkNewUser(user))
        return;
    issue(std::make_unique<command::ou::CreateUser>(user),
          [this](User *created) {
              if (!created)
                  return;
              m_storage->addUser(created);
              m_presenter->userModel()->append(created);
              emit okMessage(tr("Пользователь ") + created->login().value() +
                             tr(" успешно создан"));
          },
          {tr("Пользователь ") + user->name().value() + tr(" в процессе создания"), QString()});
}

// Does exactly what createUser() does, including its checks.
void Director::createUserFull(User *user)
{
    createUser(user);
}

void Director::createUserAsAdmin(User *user)
{
    // The same limits as any new user: a short login is no better for an administrator.
    if (!user || !checkNewUser(user))
        return;
    issue(std::make_unique<command::ou::CreateUser>(user),
          [this](User *created) {
              if (!created)
                  return;
              m_storage->addUser(created);
              m_presenter->userModel()->append(created);
              emit okMessage(tr("Пользователь ") + created->login().value() +
                             tr(" успешно создан"));
              // The unit is chosen when the reply arrives, from the tree as it is then. Whether
              // the user is added or removed there depends on isAdmin(), so that flag must be set
              // before the user is created. If there is no unit at all, nothing is sent.
              changeUserToUnitAsAdmin(firstUnit(), created);
          },
          {tr("Пользователь ") + user->name().value() + tr(" в процессе создания"), QString()});
}

// Like the other change operations, it sends an object that has already been edited, so the
// callback only refreshes the model row and has no data to copy.
void Director::changeUnit(OrganizationalUnit *unit)
{
    if (!unit || refuseLocked(unit, unit->name().value()))
        return;
    issue(std::make_unique<command::ou::ChangeUnit>(unit),
          [this](OrganizationalUnit *changed) {
              if (!changed)
                  return;
              m_presenter->unitModel()->update(changed);
              emit okMessage(tr("данные отдела успешно изменены"));
          },
          {tr("Отдел ") + unit->name().value() + tr(" уже модифицируется"), QString()});
}

void Director::changeGroup(SecurityGroup *group)
{
    if (!group || refuseLocked(group, group->name().value()))
        return;
    issue(std::make_unique<command::ou::ChangeGroup>(group),
          [this](SecurityGroup *changed) {
              if (!changed)
                  return;
              m_presenter->groupModel()->update(changed);
              emit okMessage(tr("данные группы изменены успешно"));
          },
          {tr("Группа ") + group->name().value() + tr(" уже модифицируется"), QString()});
}

void Director::changeUser(User *user)
{
    if (!user)
        return;
    // Logged before the check of rights, so refused attempts appear in the log too.
    qCInfo(lcOuDirector).noquote()
        << "void logic::ou::Director::changeUser(logic::ou::User*)" << user->login().value();
    if (refuseLocked(user, user->name().value()))
        return;
    issue(std::make_unique<command::ou::ChangeUser>(user),
          [this](User *changed) {
              if (!changed)
                  return;
              // The storage becomes the parent, so the user's lifetime follows the storage and not
              // whatever held it during editing.
              changed->setParent(m_storage);
              // A later change sends no password unless one is typed again.
              changed->setPassword(PasswordValue(QString(), true));
              m_presenter->userModel()->update(changed);
              emit okMessage(tr("данные пользователя успешно изменены"));
          },
          {tr("Пользователь ") + user->name().value() + tr(" уже модифицируется"), QString()});
}

// True means only that the command was started. The unit stays in the model until the server
// confirms, so a caller must not treat it as gone on return. deleteGroup() and deleteUser() follow
// the same rule.
bool Director::deleteUnit(OrganizationalUnit *unit)
{
    if (!unit || refuseLocked(unit, unit->name().value()))
        return false;
    return issue(std::make_unique<command::ou::DeleteUnit>(unit),
                 [this](OrganizationalUnit *deleted) {
                     if (!deleted)
                         return;
                     m_presenter->unitModel()->remove(deleted);
                     emit okMessage(tr("Отдел ") + deleted->name().value() + tr(" удален"));
                 },
                 {tr("Отдел ") + unit->name().value() + tr(" удаляется"), QString()});
}

bool Director::deleteGroup(SecurityGroup *group)
{
    if (!group || refuseLocked(group, group->name().value()))
        return false;
    return issue(std::make_unique<command::ou::DeleteGroup>(group),
                 [this](SecurityGroup *deleted) {
                     if (!deleted)
                         return;
                     m_presenter->groupModel()->remove(deleted);
                     emit okMessage(tr("Группа ") + deleted->name().value() + tr(" удалена"));
                 },
                 {tr("Группа ") + group->name().value() + tr(" удаляется"), QString()});
}

bool Director::deleteUser(User *user)
{
    if (!user || refuseLocked(user, user->name().value()))
        return false;
    return issue(std::make_unique<command::ou::DeleteUser>(user),
                 [this](User *deleted) {
                     if (!deleted)
                         return;
                     m_presenter->userModel()->remove(deleted);
                     emit okMessage(tr("Пользователь ") + deleted->login().value() + tr(" удален"));
                 },
                 {tr("Пользователь ") + user->name().value() + tr(" удаляется"), QString()});
}

// Unlike moveGroup() and moveUser(), this takes the target as an argument and hands it to the
// command.
void Director::moveUnit(OrganizationalUnit *unit, OrganizationalUnit *parentUnit)
{
    if (!unit || refuseLocked(unit, unit->name().value()))
        return;
    // Moving a unit below itself would cut the branch off from the root. With A above B above C,
    // moving A under C is refused, while moving C directly under A is allowed.
    if (parentUnit && unit->isAncestorOf(parentUnit)) {
        emit errorMessage(tr("Отдел ") + unit->name().value() +
                          tr(" нельзя перенести в свой же подотдел"));
        return;
    }
    issue(std::make_unique<command::ou::MoveUnit>(unit, parentUnit),
          [this](command::ou::UnitMove move) {
              OrganizationalUnit *moved = std::get<0>(move);
              if (!moved)
                  return;
              // The new parent is taken from the reply, so the model moves the row to the place
              // that was confirmed.
              m_presenter->unitModel()->move(moved, std::get<1>(move));
              emit okMessage(tr("Отдел ") + moved->name().value() + tr(" сменил владельца"));
          },
          {tr("Отдел ") + unit->name().value() + tr(" уже переносится"), QString()});
}

// Takes no target: the new owner is the one named by the group's owner link when the reply is
// handled.
void Director::moveGroup(SecurityGroup *group)
{
    if (!group || refuseLocked(group, group->name().value()))
        return;
    issue(std::make_unique<command::ou::MoveGroup>(group),
          [this](SecurityGroup *moved) {
              if (!moved)
                  return;
              // First the old listing goes, then the group joins its new owner's list, and only
              // then is the row refreshed, so the model sees the final state. moveUser() keeps the
              // same order.
              leaveOldOwners(m_storage, moved, &OrganizationalUnit::groups);
              moved->owner()->appendGroup(moved, false);
              m_presenter->groupModel()->update(moved);
              emit okMessage(tr("Группа ") + moved->name().value() + tr(" поменяла владельца"));
          },
          {tr("Группа ") + group->name().value() + tr(" уже переносится"), QString()});
}

void Director::moveUser(User *user)
{
    if (!user || refuseLocked(user, user->name().value()))
        return;
    issue(std::make_unique<command::ou::MoveUser>(user),
          [this](User *moved) {
              if (!moved)
                  return;
              leaveOldOwners(m_storage, moved, &OrganizationalUnit::users);
              // Passes false because the user already names this owner; only the unit's list is
              // still behind.
              moved->owner()->appendUser(moved, false);
              m_presenter->userModel()->update(moved);
              emit okMessage(tr("Пользователь ") + moved->login().value() +
                             tr(" изменил свой отдел"));
          },
          {tr("Пользователь ") + user->name().value() + tr(" уже переносится"), QString()});
}

void Director::changeUsersToUnitAsAdmin(OrganizationalUnit *unit, CacheUserList *list)
{
    qCInfo(lcOuDirector).noquote()
        << "void logic::ou::Director::changeUsersToUnitAsAdmin(logic::ou::OrganizationalUnit*, "
           "logic::ou::CacheUserList*)"
        << (unit ? unit->id() : -1);
    // An empty set of changes ends here, so createUnitFull() and createUnitClose() can call this
    // without checking their lists. It comes after the log line, which shows -1 for a null unit.
    if (!unit || !list || !list->hasChanges() || refuseLocked(unit, unit->name().value()))
        return;
    issue(std::make_unique<command::ou::ChangeUserToUnitAsAdmin>(unit, list),
          [this](std::tuple<OrganizationalUnit *, CacheUserList *> result) {
              if (OrganizationalUnit *changed = applyAdmins(result))
                  emit okMessage(tr("Список администраторов ") + changed->name().value() +
                                 tr(" изменен"));
          },
          {tr("Отдел ") + unit->name().value() + tr(" уже меняет админов"), QString()});
}

// Changes one administrator by wrapping the user in a temporary pending list. The user's isAdmin()
// flag decides the direction and must hold the wanted state beforehand. Both pointers must be
// valid, which the two callers check. The shown name is used only in the text about a running
// change.
void Director::adminChange(OrganizationalUnit *unit, User *user, const QString &shownName)
{
    if (refuseLocked(unit, unit->name().value()))
        return;
    auto *list = new CacheUserList(&unit->admins, this);
    if (user->isAdmin())
        links::addPending(list, user);
    else
        links::removePending(list, user);
    // The list has to live until the command is over, longer than this function, so the finished
    // callback deletes it.
    QPointer<CacheUserList> temporary(list);
    const bool sent = issue(
        std::make_unique<command::ou::ChangeUserToUnitAsAdmin>(unit, list),
        [this](std::tuple<OrganizationalUnit *, CacheUserList *> result) {
            if (OrganizationalUnit *changed = applyAdmins(result))
                emit okMessage(tr("Список администраторов ") + changed->name().value() +
                               tr(" изменен"));
        },
        {tr("Отдел ") + shownName + tr(" уже меняет админов"), QString()},
        [temporary](bool) { delete temporary.data(); });
    // A command that was not started does not take care of the list, so it is deleted here.
    if (!sent)
        delete list;
}

void Director::changeUserToUnitAsAdmin(OrganizationalUnit *unit, User *user)
{
    qCInfo(lcOuDirector).noquote()
        << "void logic::ou::Director::changeUserToUnitAsAdmin(logic::ou::OrganizationalUnit*, "
           "logic::ou::User*)"
        << (user ? user->login().value() : QString());
    if (!unit || !user)
        return;
    adminChange(unit, user, unit->name().value());
}

// Same as changeUserToUnitAsAdmin() but starting from a link, which can carry a name without its
// unit being loaded. That case is reported, since there would be no list of administrators to
// change.
void Director::changeUserToLinkUnitAsAdmin(LinkUnit *unit, User *user)
{
    qCInfo(lcOuDirector).noquote()
        << "void logic::ou::Director::changeUserToLinkUnitAsAdmin(logic::ou::LinkUnit*, "
           "logic::ou::User*)"
        << (user ? user->login().value() : QString());
    if (!unit || !user)
        return;
    if (!unit->object()) {
        emit errorMessage(tr("Отдел ") + unit->name().value() + tr(" не найден"));
        return;
    }
    adminChange(unit->object(), user, unit->name().value());
}

// Shared by the three kinds of group links. Only the command type has to be named by the caller;
// list and toggle types are deduced. Toggle updates the object at the other end of a link, and the
// texts are put together around the group's name.
template <typename Command, typename List, typename Toggle>
void Director::changeGroupLinks(SecurityGroup *group, List *list, Toggle toggle,
                                const QString &okPrefix, const QString &okSuffix,
                                const QString &busy)
{
    if (!group || !list || !list->hasChanges() || refuseLocked(group, group->name().value()))
        return;
    issue(std::make_unique<Command>(group, list),
          [this, toggle, okPrefix, okSuffix](std::tuple<SecurityGroup *, List *> result) {
              SecurityGroup *changed = std::get<0>(result);
              List *applied = std::get<1>(result);
              if (!changed || !applied)
                  return;
              applyPending(applied, [changed, &toggle](auto *link, bool added) {
                  // A link whose object is not loaded still enters or leaves the group's own list;
                  // there is just no other side to update.
                  if (auto *object = link->object())
                      toggle(object, changed, added);
              });
              emit okMessage(okPrefix + changed->name().value() + okSuffix);
          },
          {tr("Группа ") + group->name().value() + busy, QString()});
}

// The other side here is the user's list of groups.
void Director::changeUserToGroupLink(SecurityGroup *group, CacheLinkUserList *list)
{
    changeGroupLinks<command::ou::ChangeUserToGroupLink>(
        group, list, bothSides(&User::appendGroup, &User::removeGroup), tr("Состав группы "),
        tr(" изменен"), tr(" уже меняет наполнение"));
}

// The other side is the unit's list of groups linked to it, which is separate from the groups the
// unit owns.
void Director::changeUnitToGroupLink(SecurityGroup *group, CacheLinkUnitList *list)
{
    changeGroupLinks<command::ou::ChangeUnitToGroupLink>(
        group, list,
        bothSides(&OrganizationalUnit::appendLinkedGroup, &OrganizationalUnit::removeLinkedGroup),
        tr("Состав группы видимомости "), tr(" успешно изменен"), tr(" уже меняет наполнение"));
}

// The link has a direction: this group lists those it can discover, and each of them records this
// group as one that discovers it.
void Director::changeGroupDiscoverable(SecurityGroup *group, CacheLinkGroupList *list)
{
    changeGroupLinks<command::ou::ChangeGroupDiscoverable>(
        group, list,
        bothSides(&SecurityGroup::appendDiscoverableBy, &SecurityGroup::removeDiscoverableBy),
        tr("Правила видимомости для "), tr(" успешно изменены"), tr(" уже меняет видимость"));
}

void Director::createInvite()
{
    // A failed request must not leave the previous code to be mailed.
    issuedCode.clear();
    m_invite->setCode(QString());
    issue(std::make_unique<command::invite::CreateInvite>(m_invite),
          [this](Invite *invite) {
              // Set only from a reply, so issuedCode is empty whenever no request has succeeded
              // since the last createInvite().
              if (invite)
                  issuedCode = invite->code();
          },
          {QString(), tr("Проблема при создании приглашения")});
}

void Director::sendInvite()
{
    // The code must be present and equal to the one last issued. Sending before the reply to
    // createInvite() has arrived, or after the code was changed, stops here with an error.
    if (m_invite->code().isEmpty() || m_invite->code() != issuedCode) {
        emit errorMessage(tr("Приглашение не было отправленно"));
        return;
    }
    issue(std::make_unique<command::invite::SendInvite>(m_invite),
          [this](Invite *invite) {
              if (invite)
                  emit okMessage(tr("Приглашение отправленно на ") + invite->email().value());
          },
          {QString(), tr("Приглашение не было отправленно")});
}

} // namespace ou
} // namespace logic
