#pragma once

#include "app/BuiltIns.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <cstdio>

// Settings, data, runtime and temporary directories go into a sandbox before anything reads
// them (QSettings fixes its directories at first use), and so does everything the client's
// process-wide services touch: the single-instance key is the test's own, and no system bus is
// reachable. Children started by the test inherit all of it.
inline bool sandboxProcess(const QTemporaryDir &sandbox)
{
    if (!sandbox.isValid())
        return false;
    const char *const variables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                     "XDG_RUNTIME_DIR", "TMPDIR"};
    for (const char *variable : variables) {
        const QString path = sandbox.filePath(QString::fromLatin1(variable).toLower());
        if (!QDir().mkpath(path))
            return false;
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(variable, QFile::encodeName(path));
    }
    qputenv("KORVAIN_GUARD_KEY",
            "KorvainTest_" + QByteArray::number(QCoreApplication::applicationPid()));
    qputenv("DBUS_SYSTEM_BUS_ADDRESS",
            "unix:path=" + QFile::encodeName(sandbox.filePath(QStringLiteral("no-bus"))));
    return true;
}

// The sound server's socket is found through the runtime directory, which the sandbox moves:
// its address is taken first.
inline void keepSoundServer()
{
    if (!qEnvironmentVariableIsSet("PULSE_SERVER") && qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        qputenv("PULSE_SERVER", "unix:" + qgetenv("XDG_RUNTIME_DIR") + "/pulse/native");
}

// QtTest names the running test function in every line it logs, and reads that name without a
// lock while the main thread changes it between functions: a line from a worker thread (a key
// generation job, a call library callback) at that moment reads a null or freed name and the
// test crashes. Lines from other threads go straight to stderr instead.
namespace SandboxLog {
inline std::atomic<QtMessageHandler> &testHandler()
{
    static std::atomic<QtMessageHandler> handler{nullptr};
    return handler;
}

inline void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QCoreApplication *app = QCoreApplication::instance();
    const QtMessageHandler test = testHandler().load();
    if (test && app && QThread::currentThread() == app->thread()) {
        test(type, context, message);
        return;
    }
    static const char *const kinds[] = {"QDEBUG ", "QWARN  ", "QCRITICAL", "QFATAL ", "QINFO  "};
    const char *kind = type >= QtDebugMsg && type <= QtInfoMsg ? kinds[type] : "QSYSTEM";
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    std::fprintf(stderr, "%s: (another thread) %s\n", kind,
                 qPrintable(qFormatLogMessage(type, context, message)));
    std::fflush(stderr);
}
} // namespace SandboxLog

// QTest::qExec with worker threads' lines kept away from QtTest's logger; QtTest's cleanup puts
// back the handler that was there before the run.
inline int execTest(QObject *test, int argc, char **argv)
{
    QTest::qInit(test, argc, argv);
    SandboxLog::testHandler() = qInstallMessageHandler(&SandboxLog::handle);
    const int failures = QTest::qRun();
    QTest::qCleanup();
    // The pool's idle threads end 30 s after their last task: one ending while the leak check
    // at exit holds every thread stopped crashes the check's tracer. Ended here, none is left.
    QThreadPool::globalInstance()->waitForDone(60000);
    return failures;
}

// Runs the test in a QApplication with the client's organisation, name and version, inside the
// sandbox; `after` runs once the test is done, before the application goes.
template <typename TestClass> int runSandboxed(int argc, char **argv, void (*after)() = nullptr)
{
    QTemporaryDir sandbox;
    // Kept with the client-process tests' work folders, to read their logs after a failure.
    sandbox.setAutoRemove(qEnvironmentVariableIsEmpty("KORVAIN_KEEP_TWO_CLIENTS"));
    if (!sandboxProcess(sandbox))
        return 1;
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QLatin1String(BuiltIns::OrganisationName));
    QCoreApplication::setApplicationName(QStringLiteral("Korvain"));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.8.7"));
    TestClass test;
    const int failures = execTest(&test, argc, argv);
    if (after)
        after();
    return failures;
}

#define KORVAIN_SANDBOXED_TEST_MAIN(TestClass)                                                     \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return runSandboxed<TestClass>(argc, argv);                                                \
    }

// The same for a test that plays or records sound on the run's sound server.
#define KORVAIN_SOUND_TEST_MAIN(TestClass)                                                         \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        keepSoundServer();                                                                         \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return runSandboxed<TestClass>(argc, argv);                                                \
    }
