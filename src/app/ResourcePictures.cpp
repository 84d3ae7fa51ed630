#include "app/ResourcePictures.h"

#include <QFile>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QImageReader>
#include <QSize>
#include <QStringList>
#include <QtPlugin>

#include <climits>

namespace {

// While set on a thread, the plug-in below declines, so that the reader it hands a picture to
// takes Qt's built-in handler instead of coming back to it.
thread_local bool readingInside = false;

class ReadingInside {
public:
    ReadingInside()
        : before(readingInside)
    {
        readingInside = true;
    }
    ~ReadingInside() { readingInside = before; }
    ReadingInside(const ReadingInside &) = delete;
    ReadingInside &operator=(const ReadingInside &) = delete;

private:
    const bool before;
};

bool startsAsPng(QIODevice *device)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    return device && device->isReadable() && device->peek(signature.size()) == signature;
}

// The width and height of the header chunk, which a PNG has first; invalid if it is not there.
QSize headerSize(QIODevice *device)
{
    const QByteArray head = device->peek(24);
    if (head.size() < 24 || head.mid(12, 4) != "IHDR")
        return QSize();
    const auto bigEndian = [&head](int at) {
        return qint64(quint8(head[at])) << 24 | quint8(head[at + 1]) << 16 |
               quint8(head[at + 2]) << 8 | quint8(head[at + 3]);
    };
    const qint64 width = bigEndian(16);
    const qint64 height = bigEndian(20);
    if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX)
        return QSize();
    return QSize(int(width), int(height));
}

bool isPackedPng(QIODevice *device)
{
    const auto *file = qobject_cast<QFile *>(device);
    return file && file->fileName().startsWith(QLatin1Char(':')) && startsAsPng(device);
}

// Hands everything to a reader of the same device that is told the format and may not guess,
// but the size, which the header gives: a style sheet asks each picture's size apart from
// reading it, and every reader made costs a walk over the installed plug-ins.
class PackedPngHandler : public QImageIOHandler {
public:
    explicit PackedPngHandler(QIODevice *device)
        : inner(device, "png")
        , size(headerSize(device))
    {
        inner.setAutoDetectImageFormat(false);
    }

    // Asked while Qt holds the lock its readers take to find a handler: the inner reader, which
    // would take it again, is not asked.
    bool canRead() const override { return startsAsPng(device()); }

    bool read(QImage *image) override
    {
        ReadingInside inside;
        return inner.read(image);
    }

    bool supportsOption(ImageOption option) const override
    {
        if (option == Size && size.isValid())
            return true;
        ReadingInside inside;
        return inner.supportsOption(option);
    }

    QVariant option(ImageOption option) const override
    {
        if (option == Size && size.isValid())
            return size;
        ReadingInside inside;
        switch (option) {
        case Size:
            return inner.size();
        case ImageFormat:
            return inner.imageFormat();
        case Gamma:
            return inner.gamma();
        case Quality:
            return inner.quality();
        case ClipRect:
            return inner.clipRect();
        case ScaledSize:
            return inner.scaledSize();
        case ScaledClipRect:
            return inner.scaledClipRect();
        case Description: {
            // As the PNG handler gives it: "key: value" pairs between empty lines.
            QStringList pairs;
            const QStringList keys = inner.textKeys();
            for (const QString &key : keys)
                pairs << key + QStringLiteral(": ") + inner.text(key);
            return pairs.join(QStringLiteral("\n\n"));
        }
        default:
            return QVariant();
        }
    }

    void setOption(ImageOption option, const QVariant &value) override
    {
        switch (option) {
        case Gamma:
            inner.setGamma(value.toFloat());
            break;
        case Quality:
            inner.setQuality(value.toInt());
            break;
        case ClipRect:
            inner.setClipRect(value.toRect());
            break;
        case ScaledSize:
            inner.setScaledSize(value.toSize());
            break;
        case ScaledClipRect:
            inner.setScaledClipRect(value.toRect());
            break;
        default:
            break;
        }
    }

private:
    // Its handler is made at its first use, always inside ReadingInside.
    mutable QImageReader inner;
    const QSize size;
};

} // namespace

// Claims "png" only for a packed picture that is one; anything else goes Qt's usual way.
class PackedPngPlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "ResourcePictures.json")

public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override
    {
        if (readingInside || format != "png" || !isPackedPng(device))
            return {};
        return CanRead;
    }

    QImageIOHandler *create(QIODevice *device, const QByteArray &format) const override
    {
        auto *handler = new PackedPngHandler(device);
        handler->setDevice(device);
        handler->setFormat(format);
        return handler;
    }
};

// Defined by moc below.
extern const QStaticPlugin qt_static_plugin_PackedPngPlugin();

void ResourcePictures::install()
{
    static const bool installed = [] {
        qRegisterStaticPluginFunction(qt_static_plugin_PackedPngPlugin());
        return true;
    }();
    Q_UNUSED(installed)
}

#include "ResourcePictures.moc"
