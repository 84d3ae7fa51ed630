#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Hands a staged update to the system: a detached helper waits for the program to end, copies
// D/temp over D (on Linux each file written aside and renamed into place), removes the staging
// folder only after a good copy and, when asked, starts the program again. Paths travel as separate arguments and never become part of a command text.
class UpdateInstaller {
public:
    struct Command {
        QString program;
        QStringList arguments;
    };

    // The helper of this platform for `directory` (D), waiting for the process `pid`.
    static Command command(const QString &directory, qint64 pid, bool restart);
    // The two helpers, built on every platform so that both can be checked.
    static Command shellCommand(const QString &directory, qint64 pid, bool restart);
    static Command powerShellCommand(const QString &directory, qint64 pid, bool restart);

    // Starts command() detached; false when it could not be started.
    static bool start(const QString &directory, qint64 pid, bool restart);

    // Test seam: receives the command instead of the system; an empty launcher restores it.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;
    static void setLauncher(Launcher launcher);
};
