#pragma once

#include <QByteArray>
#include <QString>

// Which scene graph draws the QML screens. Where OpenGL would be a software rasteriser (Mesa's
// llvmpipe, softpipe or swrast), Qt Quick's own software renderer draws the same screens for a
// fraction of the CPU and memory: no GL context and shader compiler per screen, and no GL
// composition of the whole window on every repaint.
class QuickBackend {
public:
    // What the choice rests on, gathered cheaply: no OpenGL library is loaded to find it out.
    struct Facts {
        QByteArray quickBackend;     // QT_QUICK_BACKEND
        QByteArray qmlsceneDevice;   // QMLSCENE_DEVICE, its older name
        QByteArray alwaysSoftware;   // LIBGL_ALWAYS_SOFTWARE
        QByteArray galliumDriver;    // GALLIUM_DRIVER
        QString platform;            // the Qt platform plugin
        bool directRendering = true; // the X server offers DRI2 or DRI3
    };

    // "software", or empty for Qt's own default. A backend the user named always wins.
    static QString choose(const Facts &facts);
    // The facts of this process; needs the QGuiApplication.
    static Facts gather();
    // Sets the choice; after the QApplication exists and before the first QML screen.
    static void apply();
};
