#include "ui/widgets/OutsidePicture.h"

#include "ui/widgets/PictureStream.h"
#include "ui/widgets/ScaledPngReader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QtMath>

#include <cstring>

namespace {

// The dimensions a JPEG's decoder produces when asked for `target`: Qt's reader has libjpeg
// scale by n/8, n the smallest that still gives at least the target.
QSize jpegDecodedSize(const QSize &source, const QSize &target)
{
    if (target == source)
        return source;
    const double factor =
        qMin(double(source.width()) / target.width(), double(source.height()) / target.height());
    const qint64 eighths = qBound(1, qCeil(8 / factor), 8);
    return QSize(int((source.width() * eighths + 7) / 8), int((source.height() * eighths + 7) / 8));
}

// The bytes decoding a picked file holds: a PNG's rows and what they are averaged into; a JPEG's
// picture at the scale its decoder reads it at, and its coefficients when its scans cannot be
// decoded one by one.
qint64 decodingBytes(const PictureStream::Shape &shape, const QSize &target)
{
    if (shape.format == "png")
        return ScaledPngReader::heldBytes(shape.size.width(), target);
    const QSize decoded = jpegDecodedSize(shape.size, target);
    return qint64(decoded.width()) * decoded.height() * 4 + shape.coefficientBytes;
}

OutsidePicture::PickedBounds pickedBounds{OutsidePicture::MaxPickedBytes,
                                          OutsidePicture::MaxPickedPixels};

} // namespace

OutsidePicture::Header OutsidePicture::header(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    const PictureStream::Shape shape = PictureStream::walk(&buffer);
    return {shape.format, shape.size};
}

QSize OutsidePicture::decodedSize(const QSize &source, qint64 maxPixels)
{
    if (source.isEmpty() || qint64(source.width()) * source.height() > maxPixels)
        return QSize();
    if (source.width() <= MaxSide && source.height() <= MaxSide)
        return source;
    return source.scaled(MaxSide, MaxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

OutsidePicture::Picked OutsidePicture::decode(QIODevice &source, const char *only, bool picked)
{
    Picked result;
    // The whole file is walked first: what decoding will hold is known only at its end.
    const PictureStream::Shape shape = PictureStream::walk(&source);
    result.size = shape.size;
    if (shape.format.isEmpty() || (only && shape.format.compare(only, Qt::CaseInsensitive) != 0)) {
        result.refusal = Refusal::NotPicture;
        return result;
    }
    if (shape.broken || shape.size.isEmpty()) {
        result.refusal = Refusal::Damaged;
        return result;
    }
    const QSize target = decodedSize(shape.size, picked ? pickedBounds.pixels : MaxSourcePixels);
    if (!target.isValid() || (picked && decodingBytes(shape, target) > pickedBounds.bytes)) {
        result.refusal = Refusal::TooLarge;
        return result;
    }

    result.refusal = Refusal::Damaged;
    if (!source.seek(0))
        return result;
    PictureStream stream(&source);
    stream.open(QIODevice::ReadOnly);
    // A picked PNG of any size is averaged down as its rows come.
    if (picked && shape.format == "png") {
        const QImage image = ScaledPngReader::read(&stream, shape.size, target);
        const PictureStream::Shape read = stream.shape();
        if (!image.isNull() && !read.broken && read.size == shape.size) {
            result.picture = image;
            result.refusal = Refusal::None;
        }
        return result;
    }
    // The format named, and no other: the plug-ins never get to guess from the data.
    QImageReader reader(&stream, shape.format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    // A picture turned by its Exif data would not have the checked dimensions.
    reader.setAutoTransform(false);
    // The decoder must see the header that was checked.
    if (reader.size() != shape.size)
        return result;
    // A JPEG's decoder then reads it at a fraction of its scale. A PNG is decoded whole, and
    // smoothing it down from there would first turn all of it into full colour: it is sampled
    // down to twice what is handed on, in the form it was decoded to, and smoothed from that.
    if (target != shape.size && shape.format == "jpeg")
        reader.setScaledSize(target);
    QImage image = reader.read();
    // The file must not have changed since it was walked.
    const PictureStream::Shape read = stream.shape();
    if (image.isNull() || read.broken || read.size != shape.size || read.scans > shape.scans)
        return result;
    if (image.width() > 2 * target.width() || image.height() > 2 * target.height())
        image = image.scaled(2 * target, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // A handler may ignore the scaled size; the picture handed on never exceeds it.
    if (image.width() > target.width() || image.height() > target.height())
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.picture = image;
    result.refusal = Refusal::None;
    return result;
}

QImage OutsidePicture::read(const QByteArray &data, const char *only)
{
    if (data.size() > MaxTextSize)
        return QImage();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return decode(buffer, only, false).picture;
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

OutsidePicture::PickedBounds OutsidePicture::pickedFileBounds()
{
    return pickedBounds;
}

void OutsidePicture::setPickedFileBounds(const PickedBounds &bounds)
{
    pickedBounds = bounds;
}

OutsidePicture::Picked OutsidePicture::fromPickedFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Picked result;
        result.refusal = Refusal::Unreadable;
        return result;
    }
    return decode(file, nullptr, true);
}

QString OutsidePicture::refusalText(Refusal refusal, const QSize &size)
{
    switch (refusal) {
    case Refusal::None:
        break;
    case Refusal::Unreadable:
        return tr("Файл не удалось прочитать.");
    case Refusal::NotPicture:
        return tr("Картинки PNG или JPEG в файле нет.");
    case Refusal::TooLarge:
        // The dimensions stay on one line.
        return tr("Картинка слишком велика: %1\u00a0×\u00a0%2 пикселей.")
            .arg(size.width())
            .arg(size.height());
    case Refusal::Damaged:
        return tr("Картинка в файле повреждена или не читается.");
    case Refusal::NoFormat:
        return tr("Подходят только файлы .png и .jpg: у этого файла другое расширение.");
    }
    return QString();
}

OutsidePicture::Icon OutsidePicture::pickedIcon(const QString &path, int side)
{
    Icon icon;
    const QString suffix = QFileInfo(path).suffix();
    const QString lower = suffix.toLower();
    const char *format = nullptr;
    if (lower == QLatin1String("png"))
        format = "PNG";
    else if (lower == QLatin1String("jpg") || lower == QLatin1String("jpeg"))
        format = "JPEG";
    if (!format) {
        icon.refusal = refusalText(Refusal::NoFormat, QSize());
        return icon;
    }
    const Picked picked = fromPickedFile(path);
    if (picked.picture.isNull()) {
        icon.refusal = refusalText(picked.refusal, picked.size);
        return icon;
    }
    const QImage picture =
        picked.picture.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QByteArray bytes = written(picture, format);
    if (bytes.isEmpty()) {
        icon.refusal = refusalText(Refusal::NoFormat, picked.size);
        return icon;
    }
    icon.picture = picture;
    icon.text = QByteArrayLiteral("data:image/") + suffix.toUtf8() + ";base64," + bytes.toBase64();
    return icon;
}

QByteArray OutsidePicture::written(const QImage &picture, const char *format)
{
    // Made from the pixel rows alone: the decoded picture's text, colour space and resolution
    // stay behind.
    const QImage source = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                            : QImage::Format_RGB32);
    QImage pixels(source.size(), source.format());
    if (pixels.isNull())
        return QByteArray();
    for (int y = 0; y < source.height(); ++y)
        memcpy(pixels.scanLine(y), source.constScanLine(y), size_t(source.width()) * 4);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(pixels))
        return QByteArray();
    buffer.close();
    // The writer still adds parts of its own (the resolution): only those of the pixels stay.
    buffer.open(QIODevice::ReadOnly);
    PictureStream stream(&buffer);
    stream.open(QIODevice::ReadOnly);
    const QByteArray kept = stream.readAll();
    return stream.shape().broken ? QByteArray() : kept;
}
