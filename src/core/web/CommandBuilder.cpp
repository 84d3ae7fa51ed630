/*
 * Gives a command to the manager at most once, and not while the oldest pending one of its name
 * equals it.
 */
#include "core/web/CommandBuilder.h"

#include "core/web/CommandManager.h"

void CommandBuilder::execute()
{
    Q_ASSERT(!m_executed && "command was already executed");
    ICommandHandler *command = m_handler(false);
    Q_ASSERT(command && commandManager);
    if (m_executed || !command || !commandManager)
        return;

    // Only the oldest pending command of the name is asked.
    m_alreadyRunning = false;
    const ICommandHandler *pending = commandManager->findPending(command->name());
    if (pending && pending->isSame(command)) {
        command->onAlreadyRunning();
        m_alreadyRunning = true;
        return;
    }
    // Ownership leaves the caller's pointer only here; on every earlier return the caller still
    // owns the command.
    m_actionId = commandManager->execute(std::unique_ptr<ICommandHandler>(m_handler(true)));
    m_executed = true;
}
