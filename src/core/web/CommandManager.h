#pragma once

#include <QString>

#include <memory>

class ICommandHandler;

// What runs command objects: takes them over, sends them and hands them their replies.
class CommandManager {
public:
    // The oldest pending command with exactly this name, or null.
    virtual ICommandHandler *findPending(const QString &name) const = 0;
    // Takes the command over; returns its action id (1 or more).
    virtual int execute(std::unique_ptr<ICommandHandler> command) = 0;
    // Forgets a sent command without running any of its callbacks.
    virtual bool cancel(int actionId) = 0;
    virtual ~CommandManager();
};

// The manager that exists now, or null; set and cleared by the manager itself.
extern CommandManager *commandManager;
