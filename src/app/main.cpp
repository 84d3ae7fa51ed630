#include "app/Application.h"
#include "app/CommandLine.h"

#include <QApplication>
#include <QSurfaceFormat>

int main(int argc, char **argv)
{
    // Every OpenGL surface of the process, the QML screens' included, gets an alpha channel.
    QSurfaceFormat format;
    format.setAlphaBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);

    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    qputenv("QML_DISABLE_DISK_CACHE", "1");

    // Qt takes the rendering attributes only before the QApplication exists.
    {
        CommandLine early;
        early.parse(CommandLine::arguments(argc, argv));
        CommandLine::setRenderingAttributes(early.softwareOpenGL());
    }

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Korvain"));
    QCoreApplication::setApplicationVersion(QStringLiteral("v3.8.7"));

    CommandLine commandLine;
    commandLine.parse(QCoreApplication::arguments());

    Application::registerQmlTypes();
    {
        Application application;
        application.run();
    }
    // Neither another running instance nor how the event loop ended changes the exit code.
    return 0;
}
