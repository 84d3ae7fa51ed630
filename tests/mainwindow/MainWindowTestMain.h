#pragma once

#include "FixturePairForCalls.h"
#include "SandboxTestMain.h"
#include "app/Application.h"
#include "app/BuiltIns.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Settings, data, runtime and temporary directories go into a sandbox before anything reads them;
// no system bus is reachable. The Application supplies the QML engine of the section bar; the
// working directory is the sandbox's, where a test may put "webRTC.config". The interface language
// is the default one, English. Call legs take the fixture's RSA pair (FixturePairForCalls.h).
#define KORVAIN_MAINWINDOW_TEST_MAIN(TestClass) KORVAIN_MAINWINDOW_TEST_MAIN_WITH(TestClass, )

// The same for a test that plays sound on the run's sound server.
#define KORVAIN_MAINWINDOW_SOUND_TEST_MAIN(TestClass)                                              \
    KORVAIN_MAINWINDOW_TEST_MAIN_WITH(TestClass, keepSoundServer();)

#define KORVAIN_MAINWINDOW_TEST_MAIN_WITH(TestClass, firstStep)                                    \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        firstStep QTemporaryDir sandbox;                                                           \
        if (!sandboxProcess(sandbox) || !useFixturePairForCalls())                                 \
            return 1;                                                                              \
        QApplication app(argc, argv);                                                              \
        QCoreApplication::setOrganizationName(QLatin1String(BuiltIns::OrganisationName));          \
        QCoreApplication::setApplicationName(QStringLiteral("Korvain"));                           \
        QCoreApplication::setApplicationVersion(QStringLiteral("3.8.7"));                          \
        Application::registerQmlTypes();                                                           \
        int result = 0;                                                                            \
        {                                                                                          \
            Application application;                                                               \
            QDir::setCurrent(sandbox.path());                                                      \
            TestClass test;                                                                        \
            QTEST_SET_MAIN_SOURCE_PATH                                                             \
            result = execTest(&test, argc, argv);                                                  \
        }                                                                                          \
        return result;                                                                             \
    }
