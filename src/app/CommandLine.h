#pragma once

#include <QCommandLineParser>
#include <QStringList>

// The program's command line: help, version and "sgl"/"useSoftwareOpenGL". Parsed before the
// QApplication exists too, since Qt reads the rendering attributes only then.
class CommandLine {
public:
    CommandLine();

    // Unknown options and other errors are passed over; the program does not act on help or
    // version.
    void parse(const QStringList &arguments);
    bool softwareOpenGL() const;

    static QStringList arguments(int argc, char **argv);
    // High-DPI scaling always; the OpenGL flavour only where Qt offers a choice (Windows).
    static void setRenderingAttributes(bool softwareOpenGL);

private:
    QCommandLineParser parser;
    QCommandLineOption softwareOpenGLOption;
};
