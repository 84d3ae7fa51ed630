/*
 * Declares the invitation commands, which share one class shape and differ only in the bodies
 * defined in the source file. Each command keeps a plain pointer to its invitation and also
 * returns that pointer as its result, so the invitation must be non-null and outlive the command.
 */
#pragma once

#include "core/web/CommandHandler.h"

namespace logic {
// A forward declaration is enough because the commands here only pass and store pointers to it.
class Invite;
}

// The invitation commands; each borrows its invitation.
namespace command {
namespace invite {

// Keep // comments out of the body: the backslashes join its lines, so one would swallow
// everything after it.
#define KORVAIN_INVITE_COMMAND(Class)                                                              \
    class Class : public CommandHandler<logic::Invite *> {                                         \
    public:                                                                                        \
        explicit Class(logic::Invite *invite);                                                     \
        bool isSameArgs(const ICommandHandler *other) const override;                              \
        logic::Invite *target() const { return invite; }                                           \
                                                                                                   \
    protected:                                                                                     \
        QJsonValue onSerialize() const override;                                                   \
        ParseResult onDeserialize(const QJsonValue &payload) const override;                       \
                                                                                                   \
    private:                                                                                       \
        logic::Invite *invite;                                                                     \
    };

// A new command needs a line here and four definitions: constructor, isSameArgs, onSerialize and
// onDeserialize.
KORVAIN_INVITE_COMMAND(CreateInvite)
KORVAIN_INVITE_COMMAND(SendInvite)
KORVAIN_INVITE_COMMAND(DeleteInvite)
KORVAIN_INVITE_COMMAND(EditInvite)
KORVAIN_INVITE_COMMAND(GetInvite)
KORVAIN_INVITE_COMMAND(GetInviteList)
#undef KORVAIN_INVITE_COMMAND

} // namespace invite
} // namespace command
