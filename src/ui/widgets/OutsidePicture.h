#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QString>

class QIODevice;

// Pictures that come from outside (a peer's avatar, a chat's icon, a record from the server, a
// file the user picks) are decoded only here. Only PNG and JPEG are read, each as its signature
// names it, and only what makes their pixels reaches the decoder (PictureStream): the IHDR or
// frame header gives the dimensions the decoder allocates, and the walk through the whole file
// what else decoding would hold, so both are checked before anything is decoded. Formats whose
// header need not say what gets decoded (an icon holding a PNG of any size, an SVG drawing
// embedded pictures, GIF frames, the plug-ins' formats) are refused. Nothing larger than the
// client ever shows comes back.
class OutsidePicture {
    Q_DECLARE_TR_FUNCTIONS(OutsidePicture)
public:
    // Bytes of the text, or of the picture data, handed in.
    static constexpr int MaxTextSize = 1024 * 1024;
    // Larger pictures come back scaled to fit a square of this side.
    static constexpr int MaxSide = 1024;
    // Pictures of more pixels are refused unread: decoding one would cost many times what the
    // largest picture shown does.
    static constexpr qint64 MaxSourcePixels = 2048 * 2048;
    // What decoding a file the user picked may hold, in bytes. A PNG is read a row at a time and
    // a baseline JPEG at the reduced scale its decoder reads it at, so only a JPEG whose scans
    // cannot be decoded one by one (progressive) comes near it: its decoder holds the
    // coefficients of every block, 128 bytes a block of each component, whatever the scale.
    // This is what a 50-megapixel progressive JPEG of four full components (CMYK) holds, eight
    // bytes a pixel; one of three takes six, one with its colour at half resolution three.
    static constexpr qint64 MaxPickedBytes = 400 * 1024 * 1024;
    // A picked picture of more pixels is refused: a JPEG's decoder visits every block even when
    // it reads at an eighth of the scale, and a PNG's every row is inflated. The largest camera
    // photos have 200 megapixels.
    static constexpr qint64 MaxPickedPixels = 16384 * 16384;

    // The format a picture's signature names ("png" or "jpeg") and the dimensions its IHDR or its
    // frame header gives; an empty format for anything else.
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

    // Why a picked file gave no picture.
    enum class Refusal { None, Unreadable, NotPicture, TooLarge, Damaged, NoFormat };
    struct Picked {
        QImage picture; // null when refused
        Refusal refusal = Refusal::None;
        QSize size; // what the file's header says, when it says it
    };
    // The picture of a file the user picked, of any size within MaxPickedBytes and
    // MaxPickedPixels, read from the file as it goes.
    static Picked fromPickedFile(const QString &path);
    // Test seam: the bounds a picked file is read within. A fuzzer sets its own, so that each of
    // its inputs stays cheap; the program never changes them.
    struct PickedBounds {
        qint64 bytes;
        qint64 pixels;
    };
    static PickedBounds pickedFileBounds();
    static void setPickedFileBounds(const PickedBounds &bounds);

    // A picked file as the icon the client sends: `side` × `side` (the aspect ratio ignored),
    // written in the format its suffix names (.png, .jpg or .jpeg), from its pixels alone, as the
    // text "data:image/<suffix as written>;base64,<Base64>".
    struct Icon {
        QImage picture; // null when refused
        QByteArray text;
        QString refusal; // for the user: why the file gave no icon
    };
    static Icon pickedIcon(const QString &path, int side);

    // For the user: why a picked file gave no picture.
    static QString refusalText(Refusal refusal, const QSize &size);

    // `picture` in `format` ("PNG" or "JPEG"): its pixels and nothing else, no text, colour
    // profile or resolution. Empty when it cannot be written.
    static QByteArray written(const QImage &picture, const char *format);

    // What a picture of `source` dimensions is decoded to: itself, scaled to fit MaxSide, or an
    // invalid size when it must not be decoded at all.
    static QSize decodedSize(const QSize &source, qint64 maxPixels = MaxSourcePixels);

private:
    static Picked decode(QIODevice &source, const char *only, bool picked);
};
