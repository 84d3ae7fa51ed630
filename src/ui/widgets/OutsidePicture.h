#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Pictures that come from outside (a peer's avatar, a chat's icon, a record from the server, a
// file the user picks) are decoded only here. Only PNG and JPEG are read, each as its signature
// names it: their IHDR or frame header gives the dimensions the decoder allocates, so those are
// checked before anything is decoded. Formats whose header need not say what gets decoded (an icon
// holding a PNG of any size, an SVG drawing embedded pictures, GIF frames, the plug-ins' formats)
// are refused. Nothing larger than the client ever shows comes back.
class OutsidePicture {
public:
    // Bytes of the text, or of the picture data, handed in.
    static constexpr int MaxTextSize = 1024 * 1024;
    // Larger pictures come back scaled to fit a square of this side.
    static constexpr int MaxSide = 1024;
    // Pictures of more pixels are refused unread: decoding one would cost many times what the
    // largest picture shown does.
    static constexpr qint64 MaxSourcePixels = 2048 * 2048;
    // A file the user picks may be a camera's photo.
    static constexpr qint64 MaxPickedFileSize = 32 * 1024 * 1024;
    static constexpr qint64 MaxPickedPixels = 8192 * 6144;

    // The format a picture's signature names ("png" or "jpeg") and the dimensions its IHDR or its
    // first frame header gives; an empty format for anything else.
    struct Header {
        QByteArray format;
        QSize size;
    };
    static Header header(const QByteArray &data);

    // Null when the data holds no PNG or JPEG, or one too large to read. `only` ("PNG" or
    // "JPEG") refuses the other format too.
    static QImage read(const QByteArray &data, const char *only = nullptr);
    // The picture of Base64 text.
    static QImage fromBase64(const QByteArray &text, const char *only = nullptr);
    // The picture of an icon text "data:image/<suffix>;base64,<Base64>": the part after its first
    // comma. Null for a text without a comma.
    static QImage fromIconText(const QByteArray &iconText);
    // The picture of a file the user picked, within the larger bounds of MaxPickedFileSize and
    // MaxPickedPixels; null when it cannot be read.
    static QImage fromPickedFile(const QString &path);
    // What a picture of `source` dimensions is decoded to: itself, scaled to fit MaxSide, or an
    // invalid size when it must not be decoded at all.
    static QSize decodedSize(const QSize &source, qint64 maxPixels = MaxSourcePixels);
};
