#pragma once

#include "app/SingleApplicationGuard.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QSystemSemaphore>

#include <memory>

// The built program, started in the test's sandbox (the environment is inherited: directories,
// guard key, no system bus) with the changes a test asks for.
class KorvainProcess {
public:
    explicit KorvainProcess(const QStringList &arguments = {},
                            const QProcessEnvironment &changes = QProcessEnvironment())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &name : changes.keys())
            environment.insert(name, changes.value(name));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(KORVAIN_BINARY), arguments);
    }

    ~KorvainProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(30000);
        }
    }

    // True when it ended by itself within the time.
    bool finished(int milliseconds = 60000) { return process.waitForFinished(milliseconds); }
    bool endedWithZero() const
    {
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    QString errorOutput() { return QString::fromLocal8Bit(process.readAllStandardError()); }
    QByteArray standardOutput() { return process.readAllStandardOutput(); }
    // Ends it as a crash would: nothing of it is cleaned up (see InstanceJanitor).
    void crash()
    {
        process.kill();
        process.waitForFinished(30000);
    }

    QProcess process;
};

// System V semaphores and segments outlive their processes. Made before a test starts an instance
// that it later kills, this owns the instance's two semaphores (their creator removes them), and
// at its end lets the killed instance's segment go.
class InstanceJanitor {
public:
    explicit InstanceJanitor(const QString &key)
        : key(key)
        , guard(key)
        , segmentLock(SingleApplicationGuard::keyHash(key, QStringLiteral("_sharedMemKey")), 1,
                      QSystemSemaphore::Open)
    {
    }
    ~InstanceJanitor() { SingleApplicationGuard sweep(key); }

private:
    const QString key;
    SingleApplicationGuard guard;
    QSystemSemaphore segmentLock;
};

// True once a process holds the instance segment of this key (asking it to come to the front).
inline bool instanceRunning(const QString &key)
{
    SingleApplicationGuard probe(key);
    return probe.isAnotherRunning();
}
