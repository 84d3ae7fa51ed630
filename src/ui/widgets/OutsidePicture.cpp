#include "ui/widgets/OutsidePicture.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <cstring>
#include <limits>

namespace {

const char PngSignature[] = "\x89PNG\r\n\x1a\n";

quint32 bigEndian(const uchar *bytes, int count)
{
    quint32 value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

QSize sizeOf(quint32 width, quint32 height)
{
    constexpr quint32 largest = std::numeric_limits<int>::max();
    return width > largest || height > largest ? QSize() : QSize(int(width), int(height));
}

// The decoder takes the dimensions from the IHDR, which must be the first chunk.
QSize pngSize(const uchar *bytes, int size)
{
    const int headerEnd = 8 + 8 + 13;
    if (size < headerEnd || bigEndian(bytes + 8, 4) != 13 || memcmp(bytes + 12, "IHDR", 4) != 0)
        return QSize();
    return sizeOf(bigEndian(bytes + 16, 4), bigEndian(bytes + 20, 4));
}

bool isFrameHeader(uchar marker)
{
    // SOF0 … SOF15, without DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// The first frame header's dimensions; the decoder refuses a second one. Segments are walked
// from the start: no scan may come before the frame header.
QSize jpegSize(const uchar *bytes, int size)
{
    int at = 2;
    while (at + 4 <= size) {
        if (bytes[at] != 0xff)
            return QSize();
        const uchar marker = bytes[at + 1];
        if (marker == 0xff) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) { // no length follows
            at += 2;
            continue;
        }
        if (marker == 0xd8 || marker == 0xd9 || marker == 0xda)
            return QSize();
        const int length = int(bigEndian(bytes + at + 2, 2));
        if (length < 2)
            return QSize();
        if (isFrameHeader(marker)) {
            // Length, precision, height, width.
            if (length < 7 || at + 2 + 7 > size)
                return QSize();
            return sizeOf(bigEndian(bytes + at + 7, 2), bigEndian(bytes + at + 5, 2));
        }
        at += 2 + length;
    }
    return QSize();
}

QImage decode(const QByteArray &data, const char *only, qint64 maxPixels)
{
    const OutsidePicture::Header header = OutsidePicture::header(data);
    if (header.format.isEmpty() || (only && header.format.compare(only, Qt::CaseInsensitive) != 0))
        return QImage();
    const QSize target = OutsidePicture::decodedSize(header.size, maxPixels);
    if (!target.isValid())
        return QImage();

    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // The format named, and no other: the plug-ins never get to guess from the data.
    QImageReader reader(&buffer, header.format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    // A picture turned by its Exif data would not have the checked dimensions.
    reader.setAutoTransform(false);
    // The decoder must see the header that was checked.
    if (reader.size() != header.size)
        return QImage();
    if (target != header.size)
        reader.setScaledSize(target);
    QImage image = reader.read();
    // A handler may ignore the scaled size; the picture handed on never exceeds it.
    if (!image.isNull() && (image.width() > target.width() || image.height() > target.height()))
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

OutsidePicture::Header OutsidePicture::header(const QByteArray &data)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    if (data.startsWith(QByteArray::fromRawData(PngSignature, sizeof PngSignature - 1)))
        return {QByteArrayLiteral("png"), pngSize(bytes, data.size())};
    if (data.startsWith("\xff\xd8\xff"))
        return {QByteArrayLiteral("jpeg"), jpegSize(bytes, data.size())};
    return {};
}

QSize OutsidePicture::decodedSize(const QSize &source, qint64 maxPixels)
{
    if (source.isEmpty() || qint64(source.width()) * source.height() > maxPixels)
        return QSize();
    if (source.width() <= MaxSide && source.height() <= MaxSide)
        return source;
    return source.scaled(MaxSide, MaxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage OutsidePicture::read(const QByteArray &data, const char *only)
{
    if (data.size() > MaxTextSize)
        return QImage();
    return decode(data, only, MaxSourcePixels);
}

QImage OutsidePicture::fromBase64(const QByteArray &text, const char *only)
{
    if (text.size() > MaxTextSize)
        return QImage();
    return read(QByteArray::fromBase64(text), only);
}

QImage OutsidePicture::fromIconText(const QByteArray &iconText)
{
    const int comma = iconText.indexOf(',');
    if (comma < 0 || iconText.size() - comma - 1 > MaxTextSize)
        return QImage();
    return fromBase64(iconText.mid(comma + 1));
}

QImage OutsidePicture::fromPickedFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxPickedFileSize)
        return QImage();
    return decode(file.read(MaxPickedFileSize), nullptr, MaxPickedPixels);
}
