/*
 * Gives a widget test program its entry point and keeps its user files in a throwaway directory.
 * The macro's main creates that directory, has the function point four XDG variables into it, and
 * only then builds the application and the test object. If the directories cannot be prepared,
 * main returns 1 and no test runs.
 */
#pragma once

#include "app/BuiltIns.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Settings, data and runtime directories go into a sandbox before anything reads them: QSettings
// fixes its directories at first use.
inline bool sandboxUserDirectories(const QTemporaryDir &sandbox)
{
    if (!sandbox.isValid())
        return false;
    const char *const variables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                     "XDG_RUNTIME_DIR"};
    for (const char *variable : variables) {
        // XDG_CONFIG_HOME, for example, becomes the subdirectory xdg_config_home.
        const QString path = sandbox.filePath(QString::fromLatin1(variable).toLower());
        if (!QDir().mkpath(path))
            return false;
        // XDG wants the runtime directory open to its owner alone (0700); the other three get the
        // same mode.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(variable, QFile::encodeName(path));
    }
    return true;
}

// The sandbox is declared first and so destroyed last, after the test and the application. The
// names are set before TestClass is constructed, so settings opened in its constructor already use
// them.
#define KORVAIN_WEB_TEST_MAIN(TestClass)                                                           \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        QTemporaryDir sandbox;                                                                     \
        if (!sandboxUserDirectories(sandbox))                                                      \
            return 1;                                                                              \
        QApplication app(argc, argv);                                                              \
        QCoreApplication::setOrganizationName(QLatin1String(BuiltIns::OrganisationName));          \
        QCoreApplication::setApplicationName(QStringLiteral("Korvain"));                           \
        QCoreApplication::setApplicationVersion(QStringLiteral("3.8.7"));                          \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
