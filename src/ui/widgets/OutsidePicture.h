#pragma once

#include <QByteArray>
#include <QImage>

// Pictures that come from outside (a peer's avatar, a chat's icon, a record from the server) are
// decoded only here. The data's size and the picture's dimensions are checked before anything is
// decoded, and nothing larger than the client ever shows comes back.
class OutsidePicture {
public:
    // Bytes of the text, or of the picture data, handed in.
    static constexpr int MaxTextSize = 1024 * 1024;
    // Larger pictures come back scaled to fit a square of this side.
    static constexpr int MaxSide = 1024;
    // Pictures of more pixels are refused unread: decoding one would cost many times what the
    // largest picture shown does.
    static constexpr qint64 MaxSourcePixels = 2048 * 2048;

    // Null when the data holds no readable picture or one too large to read. `format` as for
    // QImageReader; none detects it from the data.
    static QImage read(const QByteArray &data, const char *format = nullptr);
    // The picture of Base64 text.
    static QImage fromBase64(const QByteArray &text, const char *format = nullptr);
    // The picture of an icon text "data:image/<suffix>;base64,<Base64>": the part after its first
    // comma. Null for a text without a comma.
    static QImage fromIconText(const QByteArray &iconText);
    // What a picture of `source` dimensions is decoded to: itself, scaled to fit MaxSide, or an
    // invalid size when it must not be decoded at all.
    static QSize decodedSize(const QSize &source);
};
