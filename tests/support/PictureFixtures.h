#pragma once

// Picture data for the tests of pictures from outside: honest PNG and JPEG, pictures whose
// headers promise a small picture while holding a huge one, and pictures whose other parts cost
// far more than their pixels.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVector>
#include <QtEndian>

#include <cmath>

#include <zlib.h>

namespace PictureFixtures {

inline QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// An icon text as avatars and chat icons carry it: a data URL of a PNG of one colour.
inline QByteArray pngDataUrl(const QColor &colour, int side = 4)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    return "data:image/png;base64," + encoded(image, "PNG").toBase64();
}

// A red picture of any dimensions in a few kilobytes: one bit a pixel, both palette entries red.
// Decoded to 32 bits a pixel, as a pixmap is, 20000 × 20000 of it takes 1.6 GB.
inline QByteArray redPng(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 0, 0), qRgb(255, 0, 0)});
    image.fill(0);
    return encoded(image, "PNG");
}

inline const QByteArray &hugePng()
{
    static const QByteArray png = redPng(20000, 20000);
    return png;
}

inline QByteArray redJpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    return encoded(image, "JPEG");
}

inline QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The CRC-32 of PNG chunks (and of zlib), bit by bit.
inline quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose IHDR gives other dimensions than its pixel data holds; its checksum still fits.
inline QByteArray pngClaiming(QByteArray png, quint32 width, quint32 height)
{
    // Signature (8), IHDR length (4), "IHDR" (4), width, height, then 5 more bytes and the CRC.
    png.replace(16, 8, bigEndian32(width) + bigEndian32(height));
    png.replace(29, 4, bigEndian32(crc32Of(png.mid(12, 4 + 13))));
    return png;
}

// An icon file whose directory says `side` × `side` and whose one entry is `png`.
inline QByteArray icoHolding(const QByteArray &png, int side = 16)
{
    QByteArray ico;
    ico += QByteArray::fromHex("000001000100"); // reserved, type icon, one entry
    ico += char(side);                          // width and height, as the directory gives them
    ico += char(side);
    ico += QByteArray::fromHex("000001002000"); // colours, reserved, planes, 32 bits
    QByteArray length(4, '\0');
    qToLittleEndian(quint32(png.size()), length.data());
    ico += length;
    ico += QByteArray::fromHex("16000000"); // the picture right after the directory
    return ico + png;
}

// An SVG of `side` × `side` that draws an embedded picture.
inline QByteArray svgHolding(const QByteArray &png, int side = 16)
{
    const QByteArray size = QByteArray::number(side);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
           size + "\" height=\"" + size + "\"><image width=\"" + size + "\" height=\"" + size +
           "\" xlink:href=\"data:image/png;base64," + png.toBase64() + "\"/></svg>";
}

// A GIF whose screen is `side` × `side` and whose one frame claims `frame` × `frame`: a few
// pixels of colour 1, then the end of the data.
inline QByteArray gifClaiming(int side, int frame)
{
    auto le16 = [](int value) {
        return QByteArray(1, char(value & 0xff)) + char((value >> 8) & 0xff);
    };
    QByteArray gif = "GIF89a" + le16(side) + le16(side);
    gif += QByteArray::fromHex("800000"); // a global table of two colours
    gif += QByteArray::fromHex("ff0000ff0000");
    gif += ',' + le16(0) + le16(0) + le16(frame) + le16(frame) + '\0';
    // LZW of minimum code size 2: clear (4), 1, 1, 1, end (5), three bits a code; one sub-block
    // of two bytes, then the empty one.
    gif += QByteArray::fromHex("02024c5200");
    return gif + ';';
}

// A PNG chunk of `type` holding `data`, its checksum computed.
inline QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    return bigEndian32(quint32(data.size())) + type + data + bigEndian32(crc32Of(type + data));
}

// `png` with `chunks` put right after its IHDR.
inline QByteArray pngWith(QByteArray png, const QByteArray &chunks)
{
    // Signature (8), then the IHDR: length, type, 13 bytes, checksum.
    return png.insert(8 + 8 + 13 + 4, chunks);
}

// A zlib stream of `size` bytes of "a", as zTXt, iTXt and iCCP carry their data.
inline QByteArray deflatedText(int size)
{
    // qCompress puts the length before the zlib stream.
    return qCompress(QByteArray(size, 'a'), 9).mid(4);
}

// A 1 × 1 picture whose `count` compressed text chunks hold `size` bytes of text each: a few
// kilobytes a chunk.
inline QByteArray textBombPng(const QByteArray &type, int count, int size)
{
    const QByteArray text = deflatedText(size);
    QByteArray data;
    if (type == "zTXt")
        data = QByteArray("Comment\0\0", 9) + text; // keyword, NUL, method 0
    else // iTXt: keyword, NUL, compressed, method 0, no language, no translated keyword
        data = QByteArray("Comment\0\1\0\0\0", 12) + text;
    return pngWith(redPng(1, 1), pngChunk(type, data).repeated(count));
}

// A JPEG with `segments` (each a marker and its data) put right after its SOI.
inline QByteArray jpegWith(QByteArray jpeg, const QList<QPair<quint8, QByteArray>> &segments)
{
    QByteArray inserted;
    for (const auto &segment : segments) {
        inserted += char(0xff);
        inserted += char(segment.first);
        inserted += char((segment.second.size() + 2) >> 8);
        inserted += char((segment.second.size() + 2) & 0xff);
        inserted += segment.second;
    }
    return jpeg.insert(2, inserted);
}

// The bits of a baseline JPEG's entropy-coded data, most significant first, FF bytes stuffed.
class JpegBits {
public:
    // `count` of at most 24 bits.
    void put(quint32 bits, int count)
    {
        pending = (pending << count) | (bits & ((1u << count) - 1));
        filled += count;
        while (filled >= 8) {
            filled -= 8;
            const char byte = char((pending >> filled) & 0xff);
            bytes += byte;
            if (byte == char(0xff))
                bytes += '\0';
        }
    }
    QByteArray finish()
    {
        if (filled != 0)
            put((1u << (8 - filled)) - 1, 8 - filled); // padded with ones
        return bytes;
    }

private:
    QByteArray bytes;
    quint64 pending = 0;
    int filled = 0;
};

// The start of a JPEG made here: SOI, one quantisation table of ones, and the frame header of
// `marker` for its components (an id, sampling factors and table each), 8-bit samples.
inline QByteArray jpegStart(quint8 marker, int width, int height, const QByteArray &components)
{
    const int length = 2 + 6 + components.size();
    QByteArray jpeg = QByteArray::fromHex("ffd8ffdb004300") + QByteArray(64, '\1');
    for (int value : {0xff, int(marker), length >> 8, length & 0xff, 8, height >> 8, height & 0xff,
                      width >> 8, width & 0xff, components.size() / 3})
        jpeg += char(value);
    return jpeg + components;
}

// A JPEG whose frame header, baseline or progressive, gives other dimensions than its data holds.
inline QByteArray jpegClaiming(QByteArray jpeg, int width, int height)
{
    // Marker, length, precision, then height and width.
    int frame = jpeg.indexOf("\xff\xc0");
    if (frame < 0)
        frame = jpeg.indexOf("\xff\xc2");
    const char dimensions[] = {char(height >> 8), char(height & 0xff), char(width >> 8),
                               char(width & 0xff)};
    return jpeg.replace(frame + 5, 4, QByteArray(dimensions, 4));
}

// A JPEG of one colour in any size, written here block by block: every block holds its DC alone,
// so a 100-megapixel picture takes a megabyte. One quantisation table of ones, three components
// without subsampling (4:4:4). A progressive one is its DC scan alone, as the first of an
// encoder's scans: its decoder holds every block's coefficients, 128 bytes a block a component.
inline QByteArray flatJpeg(int width, int height, const QColor &colour, bool progressive = false)
{
    const double r = colour.red(), g = colour.green(), b = colour.blue();
    // JFIF's YCbCr; a block's DC is eight times its mean less 128.
    const double levels[3] = {0.299 * r + 0.587 * g + 0.114 * b,
                              128 - 0.168736 * r - 0.331264 * g + 0.5 * b,
                              128 + 0.5 * r - 0.418688 * g - 0.081312 * b};
    int dc[3];
    for (int i = 0; i < 3; ++i)
        dc[i] = qBound(-1023, int(std::lround((levels[i] - 128) * 8)), 1023);
    auto category = [](int value) {
        int bits = 0;
        for (int magnitude = std::abs(value); magnitude; magnitude >>= 1)
            ++bits;
        return bits;
    };
    // The DC table: category 0 first ("0"), then the others the three first blocks need, one
    // code length each ("10", "110", "1110"). The AC table holds the end of block alone ("0").
    QVector<int> categories{0};
    for (int value : dc) {
        if (!categories.contains(category(value)))
            categories << category(value);
    }
    QByteArray jpeg = jpegStart(progressive ? 0xc2 : 0xc0, width, height,
                                QByteArray::fromHex("011100021100031100"));
    QByteArray counts(16, '\0');
    for (int i = 0; i < categories.size(); ++i)
        counts[i] = 1;
    QByteArray symbols;
    for (int value : categories)
        symbols += char(value);
    const int dcLength = 2 + 1 + 16 + symbols.size();
    jpeg += QByteArray::fromHex("ffc4") + char(dcLength >> 8) + char(dcLength & 0xff) + '\0' +
            counts + symbols;
    jpeg += QByteArray::fromHex("ffc400141001") + QByteArray(15, '\0') + '\0';
    // The three components in one scan: all 64 coefficients, or the DC alone.
    jpeg += progressive ? QByteArray::fromHex("ffda000c03010002000300000000")
                        : QByteArray::fromHex("ffda000c03010002000300003f00");

    JpegBits bits;
    auto putCategory = [&](int value) {
        const int index = categories.indexOf(category(value));
        bits.put((1u << (index + 1)) - 2, index + 1); // index ones, then a zero
        const int size = category(value);
        if (size > 0)
            bits.put(quint32(value >= 0 ? value : value + (1 << size) - 1), size);
    };
    const qint64 blocks = qint64((width + 7) / 8) * ((height + 7) / 8);
    for (qint64 block = 0; block < blocks; ++block) {
        for (int component = 0; component < 3; ++component) {
            putCategory(block == 0 ? dc[component] : 0);
            if (!progressive)
                bits.put(0, 1); // end of block
        }
    }
    return jpeg + bits.finish() + QByteArray::fromHex("ffd9");
}

// A PNG of `width` × `height` pixels of one colour: `pixel` holds one pixel's samples as the
// IHDR's bit depth and colour type give them (for fewer than 8 bits a pixel, a whole byte of
// pixels; grey, RGB, grey and alpha or RGBA). Every row after the first is filtered against the
// one above, all zeros, so that a 50-megapixel picture of 16-bit samples takes a few megabytes;
// deflated a row at a time, as its rows take hundreds of megabytes.
inline QByteArray flatPng(int width, int height, int depth, int colourType, const QByteArray &pixel)
{
    const int samples = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    const int bitsPerPixel = depth * samples;
    const int rowBytes = (width * bitsPerPixel + 7) / 8;
    QByteArray first(1, '\0');
    while (first.size() < 1 + rowBytes)
        first += pixel;
    first.truncate(1 + rowBytes);
    QByteArray below(1 + rowBytes, '\0');
    below[0] = 2; // "Up": the same as the row above

    z_stream zlib{};
    deflateInit2(&zlib, 1, Z_DEFLATED, 15, 9, Z_RLE);
    QByteArray compressed;
    QByteArray chunk(1 << 16, '\0');
    auto feed = [&](const QByteArray &row, int flush) {
        zlib.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        zlib.avail_in = uInt(row.size());
        do {
            zlib.next_out = reinterpret_cast<Bytef *>(chunk.data());
            zlib.avail_out = uInt(chunk.size());
            deflate(&zlib, flush);
            compressed.append(chunk.constData(), chunk.size() - int(zlib.avail_out));
        } while (zlib.avail_out == 0);
    };
    for (int y = 0; y < height; ++y)
        feed(y == 0 ? first : below, y + 1 == height ? Z_FINISH : Z_NO_FLUSH);
    deflateEnd(&zlib);

    QByteArray header = bigEndian32(quint32(width)) + bigEndian32(quint32(height));
    header += char(depth);
    header += char(colourType);
    header += QByteArray(3, '\0'); // deflate, adaptive filtering, not interlaced
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", compressed) + pngChunk("IEND", QByteArray());
}

// `image` (ARGB32) as an interlaced PNG of 8-bit RGBA: the seven passes of Adam7, each a picture
// of its own, its rows unfiltered.
inline QByteArray interlacedPng(const QImage &image)
{
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    // Each pass: first column and row, then the steps between its columns and its rows.
    const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    QByteArray raw;
    for (const auto &pass : passes) {
        if (pass[0] >= source.width() || pass[1] >= source.height())
            continue;
        for (int y = pass[1]; y < source.height(); y += pass[3]) {
            raw += '\0';
            for (int x = pass[0]; x < source.width(); x += pass[2]) {
                const QRgb pixel = source.pixel(x, y);
                raw += char(qRed(pixel));
                raw += char(qGreen(pixel));
                raw += char(qBlue(pixel));
                raw += char(qAlpha(pixel));
            }
        }
    }
    QByteArray header =
        bigEndian32(quint32(source.width())) + bigEndian32(quint32(source.height()));
    header += QByteArray::fromHex("0806000001"); // 8 bits, RGBA, deflate, filtering, Adam7
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", qCompress(raw).mid(4)) + pngChunk("IEND", QByteArray());
}

// A progressive grey JPEG of `side` × `side` whose `scans` scans hold no data at all: each one
// still makes the decoder visit every block.
inline QByteArray emptyScansJpeg(int side, int scans)
{
    QByteArray jpeg = jpegStart(0xc2, side, side, QByteArray::fromHex("011100"));
    // A DC table of the one category 0.
    jpeg += QByteArray::fromHex("ffc400140001") + QByteArray(15, '\0') + '\0';
    // The DC scan of the one component.
    jpeg += QByteArray::fromHex("ffda0008010100000000").repeated(scans);
    return jpeg + QByteArray::fromHex("ffd9");
}

// The path of a file named `name` in `dir` holding `content`; empty when it cannot be written.
inline QString fileHolding(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() ? path
                                                                                    : QString();
}

// The chunk types of a PNG, or the markers of a JPEG's segments in hex, as Python reads them.
inline QByteArray pictureParts(const QByteArray &picture)
{
    const char *script =
        "import sys,struct\n"
        "b=sys.stdin.buffer.read()\n"
        "out=[]\n"
        "if b[:8]==b'\\x89PNG\\r\\n\\x1a\\n':\n"
        "  i=8\n"
        "  while i<len(b):\n"
        "    n=struct.unpack('>I',b[i:i+4])[0];out.append(b[i+4:i+8].decode());i+=12+n\n"
        "else:\n"
        "  i=0\n"
        "  while i<len(b):\n"
        "    m=b[i+1];out.append('%02X'%m)\n"
        "    if m in (0xd8,0xd9):i+=2;continue\n"
        "    i+=2+struct.unpack('>H',b[i+2:i+4])[0]\n"
        "    if m==0xda:\n"
        "      while not(b[i]==0xff and b[i+1]!=0 and not 0xd0<=b[i+1]<=0xd7):i+=1\n"
        "print(' '.join(out))\n";
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script)});
    python.write(picture);
    python.closeWriteChannel();
    if (!python.waitForFinished(60000))
        return QByteArray();
    return python.readAllStandardOutput().trimmed();
}

} // namespace PictureFixtures
