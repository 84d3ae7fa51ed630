#pragma once

// What the fuzzers over server JSON share: a GUI application on the offscreen platform whose
// settings and data live in a private directory, removed at exit.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QGuiApplication>
#include <QString>

#include <cstdlib>

// Qt 5.15's JSON parser loses its partial containers on some malformed input (a repeated key in
// an unclosed object); reproduced with QJsonDocument::fromJson alone, outside our code. The
// suppression needs whole allocation stacks: Qt is built without frame pointers.
extern "C" const char *__lsan_default_suppressions()
{
    // Fontconfig keeps its parsed configuration for the process once widgets lay out text.
    return "leak:QJsonDocument::fromJson\n"
           "leak:libfontconfig.so\n";
}

extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

namespace FuzzSandbox {

// `widgets`: the input reaches widgets, which need the widget application.
inline QGuiApplication *start(int *argc, char ***argv, const char *name, bool widgets = false)
{
    // Settings and data go to a private directory, never the user's.
    static QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/korvain-" + name +
                                "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        abort();
    std::atexit([] { QDir(QFile::decodeName(pattern)).removeRecursively(); });
    for (const char *variable :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QByteArray path = pattern + '/' + QByteArray(variable).toLower();
        QDir().mkpath(QFile::decodeName(path));
        QFile::setPermissions(QFile::decodeName(path),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(variable, path);
    }
    // Messages hold pixmaps, which need the GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication *app = widgets ? new QApplication(*argc, *argv)
                                   : new QGuiApplication(*argc, *argv);
    QCoreApplication::setApplicationName(QStringLiteral("Korvain"));
    return app;
}

} // namespace FuzzSandbox
