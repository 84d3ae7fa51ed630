#include "ui/widgets/ScaledPngReader.h"

#include <QIODevice>

#include <png.h>

#include <csetjmp>
#include <limits>
#include <vector>

// libpng reports errors by a long jump back into the function that set it: the functions that
// set one below hold nothing that needs its destructor run, and touch no C++ object libpng's
// jump could leave half made.

namespace {

void readSource(png_structp png, png_bytep data, size_t length)
{
    auto *source = static_cast<QIODevice *>(png_get_io_ptr(png));
    size_t done = 0;
    while (done < length) {
        const qint64 read =
            source->read(reinterpret_cast<char *>(data) + done, qint64(length - done));
        if (read <= 0)
            png_error(png, "the data ends early");
        done += size_t(read);
    }
}

[[noreturn]] void fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void warn(png_structp, png_const_charp) {}

struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool interlaced = false;
    bool alpha = false;
};

// Reads the IHDR and the chunks before the pixels, and asks for every row as 8-bit RGBA.
bool readHeader(png_structp png, png_infop info, Header *header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    int depth = 0;
    int colour = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &header->width, &header->height, &depth, &colour, &interlace, nullptr,
                 nullptr);
    header->interlaced = interlace == PNG_INTERLACE_ADAM7;
    header->alpha =
        (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_expand(png); // a palette, grey of fewer bits and tRNS become RGB(A) of 8 bits
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    // No interlace handling: an interlaced picture comes as its seven passes, each a picture of
    // its own, so that no whole picture is ever held to combine them.
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == size_t(header->width) * 4;
}

// Where the rows go: the cell of the result each column and row of the picture falls in, and
// the sums of the cells, four a cell, the colours premultiplied.
struct Cells {
    const int *column;
    const int *line;
    int width;
    quint32 *sums;
};

inline quint32 premultiplied(quint32 value, quint32 alpha)
{
    const quint32 product = value * alpha + 128;
    return (product + (product >> 8)) >> 8;
}

bool readRows(png_structp png, const Header *header, png_bytep row, const Cells *cells)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    const int passes = header->interlaced ? PNG_INTERLACE_ADAM7_PASSES : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const png_uint_32 columns =
            header->interlaced ? PNG_PASS_COLS(header->width, pass) : header->width;
        const png_uint_32 rows =
            header->interlaced ? PNG_PASS_ROWS(header->height, pass) : header->height;
        // libpng leaves out a pass that holds no pixel.
        if (columns == 0 || rows == 0)
            continue;
        for (png_uint_32 r = 0; r < rows; ++r) {
            png_read_row(png, row, nullptr);
            const png_uint_32 y = header->interlaced ? PNG_ROW_FROM_PASS_ROW(r, pass) : r;
            quint32 *sums = cells->sums + size_t(cells->line[y]) * size_t(cells->width) * 4;
            const png_byte *pixel = row;
            for (png_uint_32 c = 0; c < columns; ++c, pixel += 4) {
                const png_uint_32 x = header->interlaced ? PNG_COL_FROM_PASS_COL(c, pass) : c;
                quint32 *cell = sums + size_t(cells->column[x]) * 4;
                const quint32 alpha = pixel[3];
                if (alpha == 0xff) {
                    cell[0] += pixel[0];
                    cell[1] += pixel[1];
                    cell[2] += pixel[2];
                } else {
                    cell[0] += premultiplied(pixel[0], alpha);
                    cell[1] += premultiplied(pixel[1], alpha);
                    cell[2] += premultiplied(pixel[2], alpha);
                }
                cell[3] += alpha;
            }
        }
    }
    png_read_end(png, nullptr);
    return true;
}

// For each of `count` places of the picture, the one of `cells` it falls in; how many fall in
// each cell goes to `counts`.
std::vector<int> cellsOf(png_uint_32 count, int cells, std::vector<quint32> *counts)
{
    std::vector<int> cellOf(count);
    counts->assign(size_t(cells), 0);
    for (png_uint_32 i = 0; i < count; ++i) {
        cellOf[i] = int(quint64(i) * quint64(cells) / count);
        ++(*counts)[size_t(cellOf[i])];
    }
    return cellOf;
}

} // namespace

qint64 ScaledPngReader::heldBytes(int width, const QSize &target)
{
    return qint64(width) * (8 + 8 + 4 + 4) + qint64(target.width()) * target.height() * (16 + 4);
}

QImage ScaledPngReader::read(QIODevice *source, const QSize &expected, const QSize &target)
{
    if (expected.isEmpty() || target.isEmpty() || target.width() > expected.width() ||
        target.height() > expected.height())
        return QImage();
    // A cell's sums stay within 32 bits.
    const quint64 perCell = quint64((expected.width() + target.width() - 1) / target.width()) *
                            quint64((expected.height() + target.height() - 1) / target.height());
    if (perCell > std::numeric_limits<quint32>::max() / 255)
        return QImage();

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, warn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    struct Release {
        png_structp &png;
        png_infop &info;
        ~Release() { png_destroy_read_struct(&png, &info, nullptr); }
    } release{png, info};
    if (!info)
        return QImage();
    png_set_read_fn(png, source, readSource);

    Header header;
    if (!readHeader(png, info, &header) || int(header.width) != expected.width() ||
        int(header.height) != expected.height())
        return QImage();

    std::vector<quint32> across;
    std::vector<quint32> down;
    const std::vector<int> column = cellsOf(header.width, target.width(), &across);
    const std::vector<int> line = cellsOf(header.height, target.height(), &down);
    std::vector<quint32> sums(size_t(target.width()) * size_t(target.height()) * 4);
    std::vector<png_byte> row(size_t(header.width) * 4);
    const Cells cells{column.data(), line.data(), target.width(), sums.data()};
    if (!readRows(png, &header, row.data(), &cells))
        return QImage();

    QImage image(target, header.alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull())
        return QImage();
    const quint32 *cell = sums.data();
    for (int y = 0; y < target.height(); ++y) {
        auto *pixels = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < target.width(); ++x, cell += 4) {
            const quint32 count = across[size_t(x)] * down[size_t(y)];
            const auto mean = [count](quint32 sum) { return int((sum + count / 2) / count); };
            pixels[x] = qRgba(mean(cell[0]), mean(cell[1]), mean(cell[2]),
                              header.alpha ? mean(cell[3]) : 0xff);
        }
    }
    return image;
}
