#include "platform/UpdateInstaller.h"

#include <QProcess>

namespace {

// A fixed text: D, the pid and the restart flag arrive as $1, $2 and $3, so no path is ever
// read as shell code. Polling with kill -0 because the program is not our child.
// Never writes into an installed file: every staged file is first copied to a name of its own
// beside its target, and only when all copies are whole are they renamed over the targets.
// A failed copy removes those copies and leaves the installation as it was.
// walk MODE STAGED INSTALLED: MODE is copy, commit or clean; each folder in a subshell, so the
// recursion keeps its own variables.
const char InstallScript[] =
    "walk() {\n"
    "  for s in \"$2\"/* \"$2\"/.[!.]* \"$2\"/..?*; do\n"
    "    [ -e \"$s\" ] || [ -L \"$s\" ] || continue\n"
    "    n=${s##*/}; t=$3/$n; p=$3/.$n.korvain-new\n"
    "    if [ -d \"$s\" ] && [ ! -L \"$s\" ]; then\n"
    "      if [ \"$1\" = copy ] && [ ! -d \"$t\" ]; then mkdir -- \"$t\" || return 1; fi\n"
    "      ( walk \"$1\" \"$s\" \"$t\" ) || return 1\n"
    "    elif [ \"$1\" = copy ]; then\n"
    "      if [ -d \"$t\" ] && [ ! -L \"$t\" ]; then return 1; fi\n"
    "      rm -f -- \"$p\" && cp -- \"$s\" \"$p\" || return 1\n"
    "      if [ -e \"$t\" ]; then chmod --reference=\"$t\" -- \"$p\" || return 1; fi\n"
    "    elif [ \"$1\" = commit ]; then\n"
    "      mv -fT -- \"$p\" \"$t\" || return 1\n"
    "    else\n"
    "      rm -f -- \"$p\"\n"
    "    fi\n"
    "  done\n"
    "}\n"
    "cd / || exit 1\n"
    "while kill -0 \"$2\" 2>/dev/null; do sleep 1; done\n"
    "if ! ( walk copy \"$1/temp\" \"$1\" && walk commit \"$1/temp\" \"$1\" ); then\n"
    "  ( walk clean \"$1/temp\" \"$1\" ); exit 1\n"
    "fi\n"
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
