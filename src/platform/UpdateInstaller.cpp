#include "platform/UpdateInstaller.h"

#include <QProcess>

namespace {

// A fixed text: D, the pid and the restart flag arrive as $1, $2 and $3, so no path is ever
// read as shell code. Polling with kill -0 because the program is not our child.
const char InstallScript[] = "cd / || exit 1\n"
                             "while kill -0 \"$2\" 2>/dev/null; do sleep 1; done\n"
                             "cp -Rf -- \"$1/temp/.\" \"$1/\" || exit 1\n"
                             "rm -rf -- \"$1/temp\"\n"
                             "if [ \"$3\" = 1 ]; then exec \"$1/korvain\"; fi\n";

UpdateInstaller::Launcher &launcher()
{
    static UpdateInstaller::Launcher current;
    return current;
}

// A PowerShell literal: inside single quotes nothing is expanded; a quote, of any of the four
// kinds PowerShell accepts, is written twice.
QString powerShellLiteral(const QString &text)
{
    static const QString quotes = QStringLiteral("'\u2018\u2019\u201A\u201B");
    QString literal = QStringLiteral("'");
    for (const QChar c : text) {
        literal += c;
        if (quotes.contains(c))
            literal += c;
    }
    return literal + QLatin1Char('\'');
}

} // namespace

UpdateInstaller::Command UpdateInstaller::command(const QString &directory, qint64 pid,
                                                  bool restart)
{
#ifdef Q_OS_WIN
    return powerShellCommand(directory, pid, restart);
#else
    return shellCommand(directory, pid, restart);
#endif
}

UpdateInstaller::Command UpdateInstaller::powerShellCommand(const QString &directory, qint64 pid,
                                                            bool restart)
{
    // Paths are taken literally (no wildcards); the staging goes only after a good copy.
    const QString d = powerShellLiteral(directory);
    const QString staging = powerShellLiteral(directory + QStringLiteral("/temp"));
    QString script = QStringLiteral("Wait-Process -Id %1 -ErrorAction SilentlyContinue; "
                                    "try { Get-ChildItem -LiteralPath %2 -Force | Copy-Item "
                                    "-Destination %3 -Recurse -Force -ErrorAction Stop; "
                                    "Remove-Item -LiteralPath %2 -Recurse -Force } "
                                    "catch { exit 1 }")
                         .arg(pid)
                         .arg(staging, d);
    if (restart)
        script += QStringLiteral("; Start-Process -FilePath %1")
                      .arg(powerShellLiteral(directory + QStringLiteral("/Korvain.exe")));
    return {QStringLiteral("powershell"),
            {QStringLiteral("-WindowStyle"), QStringLiteral("Minimized"),
             QStringLiteral("-Command"), script}};
}

UpdateInstaller::Command UpdateInstaller::shellCommand(const QString &directory, qint64 pid,
                                                       bool restart)
{
    return {QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QString::fromLatin1(InstallScript), QStringLiteral("sh"),
             directory, QString::number(pid), restart ? QStringLiteral("1") : QStringLiteral("0")}};
}

bool UpdateInstaller::start(const QString &directory, qint64 pid, bool restart)
{
    const Command helper = command(directory, pid, restart);
    if (launcher())
        return launcher()(helper.program, helper.arguments);
    return QProcess::startDetached(helper.program, helper.arguments);
}

void UpdateInstaller::setLauncher(Launcher replacement)
{
    launcher() = std::move(replacement);
}
