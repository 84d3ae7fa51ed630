/*
 * Registers the options once, then reads an argument list and answers whether software OpenGL was
 * asked for; the static helpers need no parser object.
 */
#include "app/CommandLine.h"

#include <QCoreApplication>

CommandLine::CommandLine()
    : softwareOpenGLOption({QStringLiteral("sgl"), QStringLiteral("useSoftwareOpenGL")},
                           QStringLiteral("use software OpenGL"))
{
    parser.setApplicationDescription(QStringLiteral("Korvain messanger"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(softwareOpenGLOption);
}

void CommandLine::parse(const QStringList &arguments)
{
    // Unlike process(), parse() neither exits nor prints on an error.
    parser.parse(arguments);
}

bool CommandLine::softwareOpenGL() const
{
    return parser.isSet(softwareOpenGLOption);
}

QStringList CommandLine::arguments(int argc, char **argv)
{
    // QCoreApplication::arguments() needs the application object; this works from argv alone.
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

void CommandLine::setRenderingAttributes(bool softwareOpenGL)
{
    // Qt requires this attribute before the application object is constructed; set later it has no
    // effect.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
#ifdef Q_OS_WIN
    if (softwareOpenGL)
        QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    else
        QCoreApplication::setAttribute(Qt::AA_UseOpenGLES);
#else
    // Desktop OpenGL is the only choice here.
    Q_UNUSED(softwareOpenGL)
#endif
}
