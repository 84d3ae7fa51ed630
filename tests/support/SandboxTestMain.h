#pragma once

#include "app/BuiltIns.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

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

// A QApplication with the client's organisation, name and version, inside the sandbox.
#define KORVAIN_SANDBOXED_TEST_MAIN(TestClass)                                                     \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        QTemporaryDir sandbox;                                                                     \
        if (!sandboxProcess(sandbox))                                                              \
            return 1;                                                                              \
        QApplication app(argc, argv);                                                              \
        QCoreApplication::setOrganizationName(QLatin1String(BuiltIns::OrganisationName));          \
        QCoreApplication::setApplicationName(QStringLiteral("Korvain"));                           \
        QCoreApplication::setApplicationVersion(QStringLiteral("3.8.7"));                          \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
