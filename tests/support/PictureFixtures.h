#pragma once

// Picture data for the tests of pictures from outside: honest PNG and JPEG, and pictures whose
// headers promise a small picture while holding a huge one.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QtEndian>

namespace PictureFixtures {

inline QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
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

} // namespace PictureFixtures
