/*
 * Declares the requests that read, create, change, move, delete and link units, groups and users,
 * and what they hand on when the reply comes. One template serves commands about a single object,
 * another those about an object and its pending link changes; macros then stamp out the concrete
 * classes. Objects are held through QPointer, so a target may turn null between sending and reply,
 * and code that takes a result has to expect that.
 */
#pragma once

#include "common/Helpers.h"
#include "core/web/CommandHandler.h"
#include "ou/OuLists.h"

#include <QJsonObject>
#include <QPointer>

#include <tuple>

namespace logic {
namespace ou {
// Names are enough for the declarations here, but a source file that creates a link command needs
// the full cache class, because QPointer must convert it to QObject.
class CacheUserList;
class CacheLinkUserList;
class CacheLinkUnitList;
class CacheLinkGroupList;
} // namespace ou
} // namespace logic

// The "admin." commands. Each borrows the objects it is made with and builds its request from
// their state when it is sent.
namespace command {
namespace ou {

using logic::ou::OrganizationalUnit;
using logic::ou::SecurityGroup;
using logic::ou::User;

using AllLists = std::tuple<logic::ou::UnitList, logic::ou::GroupList, logic::ou::UserList>;

class GetAllList : public CommandHandler<AllLists> {
public:
    explicit GetAllList(QObject *parent);
    bool isSameArgs(const ICommandHandler *other) const override;

protected:
    QJsonValue onSerialize() const override;
    ParseResult onDeserialize(const QJsonValue &payload) const override;

private:
    QPointer<QObject> parent; // a reply after the storage is gone creates nothing
};

// A command about one object whose reply only confirms it.
template <typename Object> class ObjectCommand : public CommandHandler<Object *> {
public:
    using ParseResult = typename CommandHandler<Object *>::ParseResult;

    ObjectCommand(const QString &name, Object *object)
        : CommandHandler<Object *>(name)
        , object(object)
    {
    }
    Object *target() const { return object; }

protected:
    // The payload is ignored, so nothing in the reply can make this step fail. If the object is
    // gone by then, done receives a null pointer.
    ParseResult onDeserialize(const QJsonValue &) const override { return this->done(object); }

    // A create reply names the new object's id; `what` names the object in the refusal.
    ParseResult adoptCreatedId(const QJsonValue &payload, const QString &what) const
    {
        if (!payload.isObject())
            return this->fail(QStringLiteral("it is not QJsonObject"));
        // Checked before the id is applied, since setId below would otherwise be called through
        // null.
        if (!object)
            return this->fail(QString());
        const int id = jsonNumberToInt(payload.toObject().value(QLatin1String("id")));
        // A reply with id 12 passes and the object becomes 12; with id 0 or a negative id the
        // command fails and the object keeps the id it had.
        if (id <= 0)
            return this->fail(QStringLiteral("error index for ") + what);
        // Set before done, so whoever takes the result already finds the new id on the object.
        object->setId(id);
        return this->done(object);
    }

    // Guarded: the reply may come after the page or a reload took the object away.
    QPointer<Object> object;
};

// Declares only: each class still needs its constructor, isSameArgs and onSerialize defined in a
// source file. Replies go to ObjectCommand::onDeserialize. A // comment inside the body would
// swallow the lines joined to it by the backslashes.
#define KORVAIN_OU_COMMAND(Class, Object)                                                          \
    class Class : public ObjectCommand<Object> {                                                   \
    public:                                                                                        \
        explicit Class(Object *object);                                                            \
        bool isSameArgs(const ICommandHandler *other) const override;                              \
                                                                                                   \
    protected:                                                                                     \
        QJsonValue onSerialize() const override;                                                   \
    };

// Moving a group or a user takes just the object, with no destination argument; MoveUnit is
// separate because it carries two units.
KORVAIN_OU_COMMAND(ChangeUnit, OrganizationalUnit)
KORVAIN_OU_COMMAND(DeleteUnit, OrganizationalUnit)
KORVAIN_OU_COMMAND(ChangeGroup, SecurityGroup)
KORVAIN_OU_COMMAND(DeleteGroup, SecurityGroup)
KORVAIN_OU_COMMAND(MoveGroup, SecurityGroup)
KORVAIN_OU_COMMAND(ChangeUser, User)
KORVAIN_OU_COMMAND(DeleteUser, User)
KORVAIN_OU_COMMAND(MoveUser, User)
#undef KORVAIN_OU_COMMAND

// Creations: the reply carries the new id.
#define KORVAIN_OU_CREATE(Class, Object)                                                           \
    class Class : public ObjectCommand<Object> {                                                   \
    public:                                                                                        \
        explicit Class(Object *object);                                                            \
        bool isSameArgs(const ICommandHandler *other) const override;                              \
                                                                                                   \
    protected:                                                                                     \
        QJsonValue onSerialize() const override;                                                   \
        ParseResult onDeserialize(const QJsonValue &payload) const override;                       \
    };

KORVAIN_OU_CREATE(CreateUnit, OrganizationalUnit)
KORVAIN_OU_CREATE(CreateGroup, SecurityGroup)
KORVAIN_OU_CREATE(CreateUser, User)
#undef KORVAIN_OU_CREATE

using UnitMove = std::tuple<OrganizationalUnit *, OrganizationalUnit *>;

class MoveUnit : public CommandHandler<UnitMove> {
public:
    // Both parameters have the same type, so swapped arguments would still compile: the unit comes
    // first, its owner second.
    MoveUnit(OrganizationalUnit *unit, OrganizationalUnit *owner);
    bool isSameArgs(const ICommandHandler *other) const override;

protected:
    QJsonValue onSerialize() const override;
    ParseResult onDeserialize(const QJsonValue &payload) const override;

private:
    QPointer<OrganizationalUnit> unit;
    QPointer<OrganizationalUnit> owner;
};

// The bulk link commands: the added and removed entries of one pending list as two id arrays.
template <typename Object, typename Cache>
class LinkCommand : public CommandHandler<std::tuple<Object *, Cache *>> {
public:
    using Result = std::tuple<Object *, Cache *>;
    using ParseResult = typename CommandHandler<Result>::ParseResult;

    LinkCommand(const QString &name, Object *object, Cache *changes)
        : CommandHandler<Result>(name)
        , object(object)
        , changes(changes)
    {
    }
    Object *target() const { return object; }

protected:
    ParseResult onDeserialize(const QJsonValue &) const override
    {
        // Built when the reply arrives, so each half is the pointer as it stands then: a cache
        // destroyed in the meantime gives (object, null).
        return this->done(Result(object, changes));
    }

    QPointer<Object> object;
    QPointer<Cache> changes;
};

// Cache is passed without its namespace, which the macro adds: CacheUserList becomes
// logic::ou::CacheUserList.
#define KORVAIN_OU_LINK(Class, Object, Cache)                                                      \
    class Class : public LinkCommand<Object, logic::ou::Cache> {                                   \
    public:                                                                                        \
        Class(Object *object, logic::ou::Cache *changes);                                          \
        bool isSameArgs(const ICommandHandler *other) const override;                              \
                                                                                                   \
    protected:                                                                                     \
        QJsonValue onSerialize() const override;                                                   \
    };

// The object is a unit here and a security group in the other three. Each command names its own
// cache class, so passing another kind of list does not compile.
KORVAIN_OU_LINK(ChangeUserToUnitAsAdmin, OrganizationalUnit, CacheUserList)
KORVAIN_OU_LINK(ChangeUserToGroupLink, SecurityGroup, CacheLinkUserList)
KORVAIN_OU_LINK(ChangeUnitToGroupLink, SecurityGroup, CacheLinkUnitList)
KORVAIN_OU_LINK(ChangeGroupDiscoverable, SecurityGroup, CacheLinkGroupList)
#undef KORVAIN_OU_LINK

} // namespace ou
} // namespace command
