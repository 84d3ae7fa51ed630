/*
 * Builds the four shared faces together on the first instance() call, through one helper that
 * fixes the family and varies size and weight.
 */
#include "common/Fonts.h"

namespace {
QFont openSans(int pixelSize, int weight)
{
    QFont font(QStringLiteral("Open Sans"));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}
} // namespace

Fonts *Fonts::instance()
{
    // Kept until the process ends.
    static Fonts *fonts = new Fonts;
    return fonts;
}

Fonts::Fonts()
    : normalFace(openSans(14, QFont::Normal))
    , smallFace(openSans(12, QFont::Normal))
    , boldFace(openSans(15, QFont::Bold))
    , largeFace(openSans(15, QFont::Normal))
{
}
