#include "ui/widgets/OutsidePicture.h"

#include <QBuffer>
#include <QImageReader>

QSize OutsidePicture::decodedSize(const QSize &source)
{
    if (source.isEmpty() || qint64(source.width()) * source.height() > MaxSourcePixels)
        return QSize();
    if (source.width() <= MaxSide && source.height() <= MaxSide)
        return source;
    return source.scaled(MaxSide, MaxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage OutsidePicture::read(const QByteArray &data, const char *format)
{
    if (data.isEmpty() || data.size() > MaxTextSize)
        return QImage();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The header's dimensions decide before a single pixel is allocated; a format that cannot
    // tell them without decoding is not read at all.
    const QSize source = reader.size();
    const QSize target = decodedSize(source);
    if (!target.isValid())
        return QImage();
    if (target != source)
        reader.setScaledSize(target);
    QImage image = reader.read();
    // A handler may ignore the scaled size; the picture handed on never exceeds it.
    if (!image.isNull() && (image.width() > target.width() || image.height() > target.height()))
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage OutsidePicture::fromBase64(const QByteArray &text, const char *format)
{
    if (text.size() > MaxTextSize)
        return QImage();
    return read(QByteArray::fromBase64(text), format);
}

QImage OutsidePicture::fromIconText(const QByteArray &iconText)
{
    const int comma = iconText.indexOf(',');
    if (comma < 0 || iconText.size() - comma - 1 > MaxTextSize)
        return QImage();
    return fromBase64(iconText.mid(comma + 1));
}
