#pragma once

// A child process that never outlives the test that started it. It leads a process group of
// its own, so that what it starts in turn goes with it; the group is killed when the object
// goes (a pass or a failure) and when a signal ends the test. Should the test die without a
// word (SIGKILL, as CTest's time-out sends), the kernel kills the child itself.

#include <QProcess>

#include <atomic>
#include <csignal>
#include <cstring>

#include <sys/prctl.h>
#include <unistd.h>

class OwnedProcess : public QProcess {
public:
    explicit OwnedProcess(QObject *parent = nullptr) : QProcess(parent)
    {
        connect(this, &QProcess::started, this, [this] {
            group = pid_t(processId());
            watch(group);
        });
    }

    ~OwnedProcess() override { end(); }

    // Asks the process to end, waits up to `graceMs` for it and then kills it; whatever it
    // started and left in its group is killed in any case.
    void end(int graceMs = 10000)
    {
        if (state() != NotRunning) {
            terminate();
            if (!waitForFinished(graceMs)) {
                kill();
                waitForFinished(10000);
            }
        }
        if (group > 0) {
            ::kill(-group, SIGKILL);
            unwatch(group);
            group = 0;
        }
    }

protected:
    // Runs in the child between fork and exec.
    void setupChildProcess() override
    {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test may have died before the line above took effect.
        if (getppid() != parent)
            _exit(127);
    }

private:
    static constexpr int MaxGroups = 64;
    using Table = std::atomic<pid_t>[MaxGroups];

    static Table &table()
    {
        static Table groups{};
        return groups;
    }

    static struct sigaction *previous()
    {
        static struct sigaction actions[NSIG];
        return actions;
    }

    // The signals that end a process by default and that CTest, a shell or a sanitiser send.
    static constexpr int Fatal[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT,
                                    SIGSEGV, SIGBUS, SIGFPE, SIGILL,  SIGPIPE};

    static void onSignal(int signum)
    {
        for (auto &entry : table()) {
            const pid_t pid = entry.load();
            if (pid > 0)
                ::kill(-pid, SIGKILL);
        }
        // Then whatever the test had for it (QTest's report of the signal, a sanitiser's).
        const struct sigaction &before = previous()[signum];
        if (before.sa_handler == SIG_IGN)
            return;
        if (before.sa_handler != SIG_DFL && !(before.sa_flags & SA_SIGINFO)) {
            before.sa_handler(signum);
            return;
        }
        // A handler that wants its siginfo cannot be given a true one: the default ends the
        // process.
        signal(signum, SIG_DFL);
        raise(signum);
    }

    // Installed at the first start: QTest sets its own handlers when the test begins to run,
    // and this one passes every signal on to them.
    static void watch(pid_t pid)
    {
        static const bool installed = [] {
            for (int signum : Fatal) {
                struct sigaction action;
                std::memset(&action, 0, sizeof action);
                action.sa_handler = onSignal;
                sigemptyset(&action.sa_mask);
                action.sa_flags = SA_RESTART;
                sigaction(signum, &action, &previous()[signum]);
            }
            return true;
        }();
        Q_UNUSED(installed);
        for (auto &entry : table()) {
            pid_t free = 0;
            if (entry.compare_exchange_strong(free, pid))
                return;
        }
    }

    static void unwatch(pid_t pid)
    {
        for (auto &entry : table()) {
            pid_t expected = pid;
            if (entry.compare_exchange_strong(expected, 0))
                return;
        }
    }

    pid_t parent = getpid();
    pid_t group = 0;
};
