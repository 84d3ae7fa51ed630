#pragma once

#include <QImage>
#include <QSize>

class QIODevice;

// A PNG decoded a row at a time and averaged down to the size asked for as the rows come, so
// that what decoding holds is a few rows and the result, whatever the picture's dimensions, bit
// depth, colour type or interlacing. Qt's own reader decodes most PNGs whole before it scales
// them: a 16-bit camera picture held eight bytes a pixel.
class ScaledPngReader {
public:
    // The picture of `source`, `target` in size; null when the data is no PNG libpng reads
    // whole, or its IHDR does not give `expected`. Opaque pictures come back as RGB32, the others
    // as premultiplied ARGB32, each pixel the mean of the pixels it stands for.
    static QImage read(QIODevice *source, const QSize &expected, const QSize &target);

    // What reading a PNG `width` pixels wide into `target` holds, in bytes: the decoder's rows
    // (at most eight bytes a pixel each), the row handed on and where its pixels go, and the sums
    // and the result.
    static qint64 heldBytes(int width, const QSize &target);
};
