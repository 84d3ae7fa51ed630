#pragma once

#include "core/web/ICommandHandler.h"

#include <functional>
#include <memory>
#include <type_traits>

// Hands one command over to the current command manager, unless an equal command is still
// pending: then only the command's already-running callback runs and the caller keeps it.
class CommandBuilder {
public:
    template <typename Command>
    explicit CommandBuilder(std::unique_ptr<Command> &handler)
        : m_handler([&handler](bool release) -> ICommandHandler * {
            return release ? handler.release() : handler.get();
        })
    {
        static_assert(std::is_base_of<ICommandHandler, Command>::value,
                      "only command objects can be handed over");
    }

    void execute();

    bool executed() const { return m_executed; }
    bool alreadyRunning() const { return m_alreadyRunning; }
    int actionId() const { return m_actionId; }

private:
    bool m_executed = false;
    bool m_alreadyRunning = false;
    int m_actionId = 0;
    // The caller's owning pointer: peeked at, or given up when the manager takes the command.
    std::function<ICommandHandler *(bool release)> m_handler;
};
