/*
 * Builds the request and reads the reply for each invitation command. onSerialize takes its values
 * from the borrowed invitation at the moment it runs, so edits made after the command was
 * constructed are still sent. onDeserialize hands the same pointer back as the result, and only
 * the create and get commands write reply data into it first. isSameArgs decides which two
 * requests count as the same one.
 */
#include "ou/InviteCommands.h"

#include "common/Helpers.h"
#include "ou/Invite.h"
#include "ou/OrganizationalUnit.h"

#include <QJsonObject>

namespace command {
namespace invite {

namespace {
const QString notObject = QStringLiteral("it is not QJsonObject");

// Equal means the same command class and the same invitation id, even for two separate Invite
// objects. Two deletes of id 7 match; a delete and an edit of id 7 do not, because the cast gives
// null.
template <typename Class> bool sameId(const Class *self, const ICommandHandler *other)
{
    const auto *that = dynamic_cast<const Class *>(other);
    return that && that->target()->id() == self->target()->id();
}
} // namespace

CreateInvite::CreateInvite(logic::Invite *invite)
    : CommandHandler(QStringLiteral("create_invite"))
    , invite(invite)
{
}

// Two create requests are never the same, since each one asks for an invitation of its own.
bool CreateInvite::isSameArgs(const ICommandHandler *) const
{
    return false;
}

QJsonValue CreateInvite::onSerialize() const
{
    QJsonObject json{{QStringLiteral("ttl"), 0}};
    // Without a unit the key is left out altogether, not sent as null.
    if (invite->unit())
        json.insert(QStringLiteral("ou_id"), invite->unit()->id());
    return json;
}

CreateInvite::ParseResult CreateInvite::onDeserialize(const QJsonValue &payload) const
{
    if (!payload.isObject())
        return fail(notObject);
    const QJsonObject json = payload.toObject();
    const int id = jsonNumberToInt(json.value(QLatin1String("id")));
    // Checked before anything is written, so a reply with id 0 or below fails and leaves the
    // invitation as it was.
    if (id <= 0)
        return fail(QStringLiteral("error index for invate "));
    // The method is const, but that covers only the pointer, not the invitation behind it. The
    // setters are used here so that listeners hear of the new code and ttl.
    invite->setId(id);
    invite->setCode(json.value(QLatin1String("code")).toString());
    invite->setTtl(QDateTime::fromSecsSinceEpoch(
        jsonToSeconds(json.value(QLatin1String("ttl"))).value_or(0), Qt::LocalTime));
    return done(invite);
}

SendInvite::SendInvite(logic::Invite *invite)
    : CommandHandler(QStringLiteral("send_invite"))
    , invite(invite)
{
}

bool SendInvite::isSameArgs(const ICommandHandler *) const
{
    return false;
}

QJsonValue SendInvite::onSerialize() const
{
    // The code must already be in the invitation, as CreateInvite leaves it after a successful
    // reply.
    return QJsonObject{{QStringLiteral("email"), invite->email().toJsonValue()},
                       {QStringLiteral("code"), invite->code()}};
}

SendInvite::ParseResult SendInvite::onDeserialize(const QJsonValue &) const
{
    return done(invite);
}

DeleteInvite::DeleteInvite(logic::Invite *invite)
    : CommandHandler(QStringLiteral("delete_invite"))
    , invite(invite)
{
}

bool DeleteInvite::isSameArgs(const ICommandHandler *other) const
{
    return sameId(this, other);
}

QJsonValue DeleteInvite::onSerialize() const
{
    return QJsonObject{{QStringLiteral("id"), invite->id()}};
}

DeleteInvite::ParseResult DeleteInvite::onDeserialize(const QJsonValue &) const
{
    return done(invite);
}

EditInvite::EditInvite(logic::Invite *invite)
    : CommandHandler(QStringLiteral("edit_invite"))
    , invite(invite)
{
}

bool EditInvite::isSameArgs(const ICommandHandler *other) const
{
    return sameId(this, other);
}

QJsonValue EditInvite::onSerialize() const
{
    // Sends what toJson writes: created and ttl are not part of it, and ou_id is there only if the
    // unit pointer is set.
    return invite->toJson();
}

EditInvite::ParseResult EditInvite::onDeserialize(const QJsonValue &) const
{
    return done(invite);
}

GetInvite::GetInvite(logic::Invite *invite)
    : CommandHandler(QStringLiteral("get_invite"))
    , invite(invite)
{
}

bool GetInvite::isSameArgs(const ICommandHandler *) const
{
    return false;
}

QJsonValue GetInvite::onSerialize() const
{
    return QJsonObject{{QStringLiteral("id"), invite->id()}};
}

GetInvite::ParseResult GetInvite::onDeserialize(const QJsonValue &payload) const
{
    // fromJson silently ignores anything but an object, so without this check a bad reply would be
    // reported as success.
    if (!payload.isObject())
        return fail(notObject);
    // Fills in the unit's id but not its pointer; resolve still has to be called for that.
    invite->fromJson(payload);
    return done(invite);
}

GetInviteList::GetInviteList(logic::Invite *invite)
    : CommandHandler(QStringLiteral("get_invite_list"))
    , invite(invite)
{
}

bool GetInviteList::isSameArgs(const ICommandHandler *other) const
{
    // The request has no arguments, so any other list request is the same, whichever invitation it
    // holds.
    return dynamic_cast<const GetInviteList *>(other) != nullptr;
}

QJsonValue GetInviteList::onSerialize() const
{
    return QJsonValue();
}

GetInviteList::ParseResult GetInviteList::onDeserialize(const QJsonValue &) const
{
    return done(invite);
}

} // namespace invite
} // namespace command
