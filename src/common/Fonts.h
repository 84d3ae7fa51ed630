#pragma once

#include <QFont>

// The Open Sans fonts the widgets share; the font files are added to the application at start-up.
class Fonts {
public:
    static Fonts *instance();

    QFont normalFont() const { return normalFace; }
    QFont smallFont() const { return smallFace; }
    QFont boldFont() const { return boldFace; }
    QFont largeFont() const { return largeFace; }

private:
    Fonts();

    QFont normalFace;
    QFont smallFace;
    QFont boldFace;
    QFont largeFace;
};
