#pragma once

// What the fuzzers over server JSON share: a GUI application on the offscreen platform whose
// settings and data live in a private directory, removed at exit.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QString>

#include <dlfcn.h>
#include <sanitizer/lsan_interface.h>

#include <cstdlib>

// Qt 5.15's JSON parser loses its partial containers on some malformed input (repeated keys in
// an object left unclosed); reproduced with QJsonDocument::fromJson alone, outside our code.
// Every call, the client's included, comes here first: what Qt allocates inside is not ours to
// report. (A suppression can't name it: Qt's parser has no exported symbols and no frame
// pointers, and unwinding whole stacks at every allocation cost most of each execution.)
QJsonDocument QJsonDocument::fromJson(const QByteArray &json, QJsonParseError *error)
{
    using Parse = QJsonDocument (*)(const QByteArray &, QJsonParseError *);
    static const auto parse = reinterpret_cast<Parse>(
        dlsym(RTLD_NEXT, "_ZN13QJsonDocument8fromJsonERK10QByteArrayP15QJsonParseError"));
    if (!parse)
        abort();
    __lsan_disable();
    QJsonDocument document = parse(json, error);
    __lsan_enable();
    return document;
}

// Fontconfig keeps its parsed configuration for the process once widgets lay out text. A fuzzer
// may name more before including this.
#ifndef KORVAIN_FUZZ_LSAN_SUPPRESSIONS
#define KORVAIN_FUZZ_LSAN_SUPPRESSIONS ""
#endif
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n" KORVAIN_FUZZ_LSAN_SUPPRESSIONS;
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
    // A nested event loop started while a server frame is delivered ends the run.
    qputenv("KORVAIN_FAIL_NESTED_LOOPS", "1");
    QGuiApplication *app = widgets ? new QApplication(*argc, *argv)
                                   : new QGuiApplication(*argc, *argv);
    QCoreApplication::setApplicationName(QStringLiteral("Korvain"));
    return app;
}

} // namespace FuzzSandbox
