// Pictures from outside are decoded within bounds: only PNG and JPEG, known by their signatures;
// the dimensions their IHDR or frame header gives decide, before anything is decoded, whether
// they are read as they are, read scaled to what is ever shown, or refused; data past the size
// cap is refused unread; pictures of any other format (icons, SVG, GIF, BMP) are refused
// whatever their headers say, without the memory their pictures would take; compressed text
// costs nothing, and a JPEG of more scans than encoders write is refused; the avatar widgets
// show what that gives. A file the user picks is read at any size its decoding fits in, and
// what the client writes of it holds its pixels alone.
#include "contacts/ZdIconWidget.h"
#include "ui/widgets/OutsidePicture.h"
#include "ui/widgets/PictureStream.h"

#include <QtTest>

#include "AllocationCount.h"
#include "PictureFixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

Q_DECLARE_METATYPE(OutsidePicture::Refusal)

namespace {

using namespace PictureFixtures;

// Picture data padded to `size` bytes: readers stop at the picture's end.
QByteArray padded(QByteArray data, int size)
{
    data.append(QByteArray(size - data.size(), '\0'));
    return data;
}

QByteArray dataUrl(const QByteArray &png)
{
    return "data:image/png;base64," + png.toBase64();
}

// The most that `work` held at once of what it asked the allocator for, above what was held
// before it, in KiB: what the process's resident size would show depends on the allocator, the
// sanitiser and the kernel, this does not.
qint64 peakGrowthKiB(const std::function<void()> &work)
{
    const qint64 bytes = AllocationCount::peakGrowth(work);
    return bytes < 0 ? -1 : bytes / 1024;
}

// A JPEG whose first frame header is small and whose second claims 20000 × 20000.
QByteArray jpegWithSecondFrame()
{
    QByteArray jpeg = redJpeg(4, 4);
    const int sof = jpeg.indexOf("\xff\xc0");
    const int length = (uchar(jpeg.at(sof + 2)) << 8) | uchar(jpeg.at(sof + 3));
    const QByteArray second = jpegClaiming(jpeg, 20000, 20000).mid(sof, 2 + length);
    return jpeg.insert(sof + 2 + length, second);
}

// A picture of 2 × 2 blocks, each block a colour whose four pixels lie above and below it by turns,
// its alpha (when `alpha`) the same across the block; and the picture of the blocks' colours, which
// the picture averaged down to half its size is. Sampled instead of averaged, it is 24 off.
struct Blocks {
    QImage picture;
    QImage means;
};

Blocks blocks(const QSize &half, bool alpha)
{
    QRandomGenerator random(half.width() * 7919 + half.height());
    const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    Blocks made{QImage(half * 2, format), QImage(half, format)};
    for (int y = 0; y < half.height(); ++y) {
        for (int x = 0; x < half.width(); ++x) {
            const int r = random.bounded(24, 232);
            const int g = random.bounded(24, 232);
            const int b = random.bounded(24, 232);
            const int a = alpha ? random.bounded(128, 256) : 255;
            made.means.setPixel(x, y, qRgba(r, g, b, a));
            for (int i = 0; i < 4; ++i) {
                const int turn = (i == 0 || i == 3) ? 24 : -24;
                made.picture.setPixel(2 * x + i % 2, 2 * y + i / 2,
                                      qRgba(r + turn, g + turn, b + turn, a));
            }
        }
    }
    return made;
}

// A picture of any pixels at all.
QImage noise(const QSize &size, bool alpha)
{
    QRandomGenerator random(size.width() * 31 + size.height());
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, random.generate() | (alpha ? 0x80000000u : 0xff000000u));
    return image;
}

// The largest difference between two pictures' samples, alpha included, each taken unpremultiplied.
int farthest(const QImage &one, const QImage &other)
{
    if (one.size() != other.size())
        return 256;
    const QImage a = one.convertToFormat(QImage::Format_ARGB32);
    const QImage b = other.convertToFormat(QImage::Format_ARGB32);
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            most = std::max({most, qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)),
                             qAbs(qBlue(p) - qBlue(q)), qAbs(qAlpha(p) - qAlpha(q))});
        }
    }
    return most;
}

// A PNG whose transparency is its tRNS chunk alone, written by Python: a palette of four colours,
// the first clear and the second partly (tRNS shorter than the palette leaves the rest opaque),
// 8-bit grey with grey 64 clear, or 8-bit RGB with (1, 2, 3) clear. Each pixel follows the
// square of `block` × `block` it lies in, so that averaged down by `block` the picture is the
// same at a smaller size; `transparent()` makes that picture.
enum class Keyed { Palette, Grey, Rgb };

QByteArray keyedPng(Keyed kind, const QSize &size, int block)
{
    const char *script =
        "import struct,sys,zlib\n"
        "kind=sys.argv[1];w,h,k=map(int,sys.argv[2:5])\n"
        "def chunk(t,d):return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
        "def pixel(x,y):\n"
        "  if kind=='palette':return bytes([(x+2*y)%4])\n"
        "  if kind=='grey':return bytes([(3*x+7*y)%256])\n"
        "  return bytes([1,2,3]) if (x+y)%3==0 else bytes([9*x%256,13*y%256,200])\n"
        "rows=b''.join(b'\\0'+b''.join(pixel(x//k,y//k) for x in range(w)) for y in range(h))\n"
        "colour={'palette':3,'grey':0,'rgb':2}[kind]\n"
        "extra={'palette':chunk(b'PLTE',bytes([200,30,30,30,200,30,30,30,200,240,240,20]))"
        "+chunk(b'tRNS',bytes([0,96])),'grey':chunk(b'tRNS',struct.pack('>H',64)),"
        "'rgb':chunk(b'tRNS',struct.pack('>HHH',1,2,3))}[kind]\n"
        "sys.stdout.buffer.write(b'\\x89PNG\\r\\n\\x1a\\n'"
        "+chunk(b'IHDR',struct.pack('>IIBBBBB',w,h,8,colour,0,0,0))+extra"
        "+chunk(b'IDAT',zlib.compress(rows))+chunk(b'IEND',b''))\n";
    const char *names[] = {"palette", "grey", "rgb"};
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(script),
                  QString::fromLatin1(names[int(kind)]), QString::number(size.width()),
                  QString::number(size.height()), QString::number(block)});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return QByteArray();
    return python.readAllStandardOutput();
}

// The picture keyedPng() writes, of one pixel a block; clear pixels are clear black.
QImage transparent(Keyed kind, const QSize &size)
{
    static const QRgb palette[] = {qRgba(0, 0, 0, 0), qRgba(30, 200, 30, 96), qRgb(30, 30, 200),
                                   qRgb(240, 240, 20)};
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            QRgb pixel = 0;
            if (kind == Keyed::Palette) {
                pixel = palette[(x + 2 * y) % 4];
            } else if (kind == Keyed::Grey) {
                const int grey = (3 * x + 7 * y) % 256;
                pixel = grey == 64 ? qRgba(0, 0, 0, 0) : qRgb(grey, grey, grey);
            } else {
                pixel = (x + y) % 3 == 0 ? qRgba(0, 0, 0, 0) : qRgb(9 * x % 256, 13 * y % 256, 200);
            }
            image.setPixel(x, y, pixel);
        }
    }
    return image;
}

QByteArray progressiveJpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    return bytes;
}

} // namespace

class TestOutsidePicture : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void decodedWithinBounds_data();
    void decodedWithinBounds();
    void iconText_data();
    void iconText();
    void otherFormatsRefusedUnread_data();
    void otherFormatsRefusedUnread();
    void scansBounded_data();
    void scansBounded();
    void pickedFiles_data();
    void pickedFiles();
    void pickedPngsAveraged_data();
    void pickedPngsAveraged();
    void writtenFromPixelsAlone_data();
    void writtenFromPixelsAlone();
    void avatarWidgets_data();
    void avatarWidgets();
};

void TestOutsidePicture::initTestCase()
{
    QVERIFY(hugePng().size() < OutsidePicture::MaxTextSize / 4);
    // What the first picture of each format loads once stays out of the measured growth.
    QVERIFY(!OutsidePicture::read(redPng(4, 4)).isNull());
    QVERIFY(!OutsidePicture::read(redJpeg(4, 4)).isNull());
    QVERIFY(!QPixmap::fromImage(OutsidePicture::fromIconText(dataUrl(redPng(4, 4)))).isNull());
}

void TestOutsidePicture::decodedWithinBounds_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QSize>("header");  // what the picture's header says
    QTest::addColumn<QSize>("decoded"); // invalid: refused

    const QSize refused;
    QTest::newRow("small") << redPng(4, 4) << QSize(4, 4) << QSize(4, 4);
    QTest::newRow("as large as shown")
        << redPng(1024, 1024) << QSize(1024, 1024) << QSize(1024, 1024);
    QTest::newRow("wider than shown")
        << redPng(1500, 1000) << QSize(1500, 1000) << QSize(1024, 682);
    QTest::newRow("taller than shown") << redPng(300, 3000) << QSize(300, 3000) << QSize(102, 1024);
    QTest::newRow("at the reading limit")
        << redPng(2048, 2048) << QSize(2048, 2048) << QSize(1024, 1024);
    QTest::newRow("JPEG") << redJpeg(40, 30) << QSize(40, 30) << QSize(40, 30);
    QTest::newRow("JPEG larger than shown")
        << redJpeg(2000, 1500) << QSize(2000, 1500) << QSize(1024, 768);
    QTest::newRow("progressive JPEG larger than shown")
        << progressiveJpeg(1500, 2000) << QSize(1500, 2000) << QSize(768, 1024);
    QTest::newRow("JPEG past the reading limit")
        << redJpeg(2049, 2048) << QSize(2049, 2048) << refused;
    QTest::newRow("past the reading limit") << redPng(2049, 2048) << QSize(2049, 2048) << refused;
    QTest::newRow("20000 × 20000") << hugePng() << QSize(20000, 20000) << refused;
    QTest::newRow("not a picture") << QByteArray("no picture here") << refused << refused;
    QTest::newRow("empty") << QByteArray() << refused << refused;
    const QByteArray small = redPng(4, 4);
    QTest::newRow("at the size cap")
        << padded(small, OutsidePicture::MaxTextSize) << QSize(4, 4) << QSize(4, 4);
    // The header still says 4 × 4: the size alone refuses it.
    QTest::newRow("past the size cap")
        << padded(small, OutsidePicture::MaxTextSize + 1) << QSize(4, 4) << refused;
}

void TestOutsidePicture::decodedWithinBounds()
{
    QFETCH(QByteArray, data);
    QFETCH(QSize, header);
    QFETCH(QSize, decoded);

    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QCOMPARE(QImageReader(&buffer).size(), header);
    // Our own reading of the IHDR or frame header gives what the decoder reads.
    QCOMPARE(OutsidePicture::header(data).size, header);
    if (data.size() <= OutsidePicture::MaxTextSize)
        QCOMPARE(OutsidePicture::decodedSize(header), decoded);

    const QImage image = OutsidePicture::read(data);
    QCOMPARE(image.isNull(), !decoded.isValid());
    if (image.isNull())
        return;
    QCOMPARE(image.size(), decoded);
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    // JPEG is lossy.
    QVERIFY2(centre.red() > 240 && centre.green() < 16 && centre.blue() < 16,
             qPrintable(centre.name()));
}

void TestOutsidePicture::iconText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QSize>("decoded"); // invalid: none

    const QByteArray small = redPng(4, 4);
    QTest::newRow("data URL") << dataUrl(small) << QSize(4, 4);
    QTest::newRow("another header") << "x," + small.toBase64() << QSize(4, 4);
    QTest::newRow("larger than shown") << dataUrl(redPng(2048, 1024)) << QSize(1024, 512);
    QTest::newRow("20000 × 20000") << dataUrl(hugePng()) << QSize();
    QTest::newRow("no comma") << small.toBase64() << QSize();
    QTest::newRow("empty") << QByteArray() << QSize();
    // Base64 of a 4 × 4 picture padded past the cap: refused before it is even decoded.
    QTest::newRow("text past the size cap")
        << "data:image/png;base64," + padded(small.toBase64(), OutsidePicture::MaxTextSize + 1)
        << QSize();
}

void TestOutsidePicture::iconText()
{
    QFETCH(QByteArray, text);
    QFETCH(QSize, decoded);
    const QImage image = OutsidePicture::fromIconText(text);
    QCOMPARE(image.isNull(), !decoded.isValid());
    if (!image.isNull())
        QCOMPARE(image.size(), decoded);
}

void TestOutsidePicture::otherFormatsRefusedUnread_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QSize>("decoded"); // invalid: refused

    const QByteArray small = redPng(4, 4);
    QTest::newRow("icon saying 16 × 16, holding 20000 × 20000") << icoHolding(hugePng()) << QSize();
    QTest::newRow("icon holding 4 × 4") << icoHolding(small, 4) << QSize();
    QTest::newRow("SVG of 16 × 16 drawing 20000 × 20000") << svgHolding(hugePng()) << QSize();
    QTest::newRow("SVG drawing 4 × 4") << svgHolding(small, 4) << QSize();
    QTest::newRow("GIF of 16 × 16, its frame claiming 20000 × 20000")
        << gifClaiming(16, 20000) << QSize();
    QTest::newRow("GIF of 16 × 16") << gifClaiming(16, 16) << QSize();
    QTest::newRow("BMP") << encoded(QImage(4, 4, QImage::Format_RGB32), "BMP") << QSize();
    // The header the decoder reads is the one checked.
    QTest::newRow("PNG whose IHDR says 4 × 4, its data 20000 × 20000")
        << pngClaiming(hugePng(), 4, 4) << QSize(4, 4);
    QTest::newRow("PNG whose IHDR says 20000 × 20000, its data 4 × 4")
        << pngClaiming(small, 20000, 20000) << QSize();
    QTest::newRow("JPEG of 4 × 4 with a second frame header of 20000 × 20000")
        << jpegWithSecondFrame() << QSize();
    QTest::newRow("PNG signature before an icon")
        << small.left(8) + icoHolding(hugePng()) << QSize();
    QTest::newRow("JPEG signature alone") << QByteArray("\xff\xd8\xff\xd9") << QSize();
    // The decoder would inflate and keep every chunk's text: 64 MiB here.
    QTest::newRow("1 × 1 PNG of 16 zTXt chunks, 4 MiB of text each")
        << textBombPng("zTXt", 16, 4 << 20) << QSize(1, 1);
    QTest::newRow("1 × 1 PNG of 16 compressed iTXt chunks, 4 MiB of text each")
        << textBombPng("iTXt", 16, 4 << 20) << QSize(1, 1);
    QTest::newRow("1 × 1 PNG of a 4 MiB colour profile")
        << pngWith(small, pngChunk("iCCP", QByteArray("icc\0\0", 5) + deflatedText(4 << 20)))
        << QSize(4, 4);
    QTest::newRow("PNG whose first chunk is not its IHDR")
        << small.left(8) + pngChunk("tEXt", "Comment\0note") + small.mid(8) << QSize();
}

// A chat's icon as every member's client reads it when the chat page opens.
void TestOutsidePicture::otherFormatsRefusedUnread()
{
    QFETCH(QByteArray, data);
    QFETCH(QSize, decoded);
    QVERIFY(data.size() < OutsidePicture::MaxTextSize / 2);

    QPixmap picture;
    const qint64 growth = peakGrowthKiB(
        [&] { picture = QPixmap::fromImage(OutsidePicture::fromIconText(dataUrl(data))); });
    QVERIFY2(growth >= 0 && growth < 4 * 1024,
             qPrintable(QStringLiteral("held %1 KiB").arg(growth)));
    QCOMPARE(picture.isNull(), !decoded.isValid());
    if (!picture.isNull())
        QCOMPARE(picture.size(), decoded);
}

void TestOutsidePicture::scansBounded_data()
{
    QTest::addColumn<int>("scans");
    QTest::addColumn<bool>("read");

    QTest::newRow("one") << 1 << true;
    QTest::newRow("libjpeg's progression") << 10 << true;
    QTest::newRow("at the bound") << PictureStream::MaxScans << true;
    QTest::newRow("one past the bound") << PictureStream::MaxScans + 1 << false;
    QTest::newRow("thousands") << 5000 << false;
}

// A progressive JPEG of scans without data, as large as is read from outside: each scan costs a
// visit of every block, however short the file.
void TestOutsidePicture::scansBounded()
{
    QFETCH(int, scans);
    QFETCH(bool, read);
    const QByteArray jpeg = emptyScansJpeg(2048, scans);
    QCOMPARE(OutsidePicture::header(jpeg).size, QSize(2048, 2048));
    const QImage image = OutsidePicture::fromIconText(dataUrl(jpeg));
    QCOMPARE(image.isNull(), !read);
    if (read)
        QCOMPARE(image.size(), QSize(1024, 1024));
}

void TestOutsidePicture::pickedFiles_data()
{
    using Refusal = OutsidePicture::Refusal;
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("decoded"); // invalid: refused
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<qint64>("growthMiB"); // what reading it may hold at once of what it asks for

    const qint64 small = 8;
    // Decoded at an eighth of its scale: 1250 × 1250 before it is scaled to what is shown.
    QTest::newRow("100-megapixel camera photo")
        << flatJpeg(10000, 10000, Qt::red) << QSize(1024, 1024) << Refusal::None << 3 * small;
    QTest::newRow("61-megapixel camera photo")
        << flatJpeg(9504, 6336, Qt::red) << QSize(1024, 682) << Refusal::None << 3 * small;
    QTest::newRow("small photo") << redJpeg(40, 30) << QSize(40, 30) << Refusal::None << small;
    // Every block of a JPEG is visited, whatever the scale it is read at. Read at an eighth,
    // this one is 2048 × 2048: 16 MiB.
    QTest::newRow("JPEG at the pixel bound")
        << flatJpeg(16384, 16384, Qt::red) << QSize(1024, 1024) << Refusal::None << 6 * small;
    QTest::newRow("JPEG one column past the pixel bound")
        << jpegClaiming(redJpeg(16, 16), 16385, 16384) << QSize() << Refusal::TooLarge << small;
    // A PNG is read a row at a time, whatever its colour and depth: what it holds is its rows,
    // the sums of what is handed on (16 MiB at 1024 × 1024) and the picture handed on. Decoded
    // whole, the 16-bit ones took 8 bytes a pixel: 190 MiB at the camera's size.
    QImage full(4096, 4096, QImage::Format_ARGB32);
    full.fill(Qt::red);
    QTest::newRow("PNG in full colour")
        << encoded(full, "PNG") << QSize(1024, 1024) << Refusal::None << 4 * small;
    QTest::newRow("PNG of one bit a pixel")
        << redPng(6000, 4000) << QSize(1024, 682) << Refusal::None << 4 * small;
    const QByteArray red16 = QByteArray::fromHex("ffff00000000ffff");
    QTest::newRow("16-bit PNG of a camera's size")
        << flatPng(6000, 4000, 16, 6, red16) << QSize(1024, 682) << Refusal::None << 4 * small;
    QTest::newRow("PNG of 50 megapixels")
        << redPng(8660, 5774) << QSize(1024, 682) << Refusal::None << 4 * small;
    QTest::newRow("PNG one row past the pixel bound")
        << pngClaiming(redPng(16, 16), 16384, 16385) << QSize() << Refusal::TooLarge << small;
    QTest::newRow("PNG of 20000 × 20000") << hugePng() << QSize() << Refusal::TooLarge << small;
    // A progressive JPEG's decoder holds all its blocks' coefficients, 128 bytes a block of each
    // component, at whatever scale it reads: here 137 MiB, and 286 MiB at 50 megapixels.
    const auto coefficientsMiB = [](int width, int height) {
        return qint64((width + 7) / 8) * ((height + 7) / 8) * 3 * 128 >> 20;
    };
    QTest::newRow("progressive JPEG of a camera's size, colour at full resolution")
        << flatJpeg(6000, 4000, Qt::red, true) << QSize(1024, 682) << Refusal::None
        << coefficientsMiB(6000, 4000) + 3 * small;
    QTest::newRow("progressive JPEG of 50 megapixels, colour at full resolution")
        << flatJpeg(8660, 5774, Qt::red, true) << QSize(1024, 682) << Refusal::None
        << coefficientsMiB(8660, 5774) + 3 * small;
    // 463 MiB of coefficients: past the bound, for fewer pixels than the pixel bound.
    QTest::newRow("progressive JPEG past the byte bound")
        << jpegClaiming(flatJpeg(16, 16, Qt::red, true), 9000, 9000) << QSize() << Refusal::TooLarge
        << small;
    QTest::newRow("JPEG of more scans than encoders write")
        << emptyScansJpeg(2048, PictureStream::MaxScans + 1) << QSize() << Refusal::Damaged
        << small;
    QTest::newRow("1 × 1 PNG of 16 zTXt chunks, 4 MiB of text each")
        << textBombPng("zTXt", 16, 4 << 20) << QSize(1, 1) << Refusal::None << small;
    QTest::newRow("PNG whose IHDR says 20000 × 20000, its data 4 × 4")
        << pngClaiming(redPng(4, 4), 20000, 20000) << QSize() << Refusal::TooLarge << small;
    QTest::newRow("PNG cut short")
        << redPng(64, 64).left(60) << QSize() << Refusal::Damaged << small;
    QTest::newRow("icon") << icoHolding(redPng(4, 4), 4) << QSize() << Refusal::NotPicture << small;
    QTest::newRow("text") << QByteArray("just some text") << QSize() << Refusal::NotPicture
                          << small;
    QTest::newRow("no file") << QByteArray() << QSize() << Refusal::Unreadable << small;
}

void TestOutsidePicture::pickedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QSize, decoded);
    QFETCH(OutsidePicture::Refusal, refusal);
    QFETCH(qint64, growthMiB);
    QTemporaryDir dir;
    const QString path = refusal == OutsidePicture::Refusal::Unreadable
                             ? dir.filePath(QStringLiteral("none"))
                             : fileHolding(dir, QStringLiteral("picked"), content);
    QVERIFY(!path.isEmpty());
    content.clear();

    OutsidePicture::Picked picked;
    const qint64 growth = peakGrowthKiB([&] { picked = OutsidePicture::fromPickedFile(path); });
    QCOMPARE(picked.refusal, refusal);
    QCOMPARE(picked.picture.size(), decoded.isValid() ? decoded : QSize(0, 0));
    QVERIFY2(growth >= 0 && growth < growthMiB * 1024,
             qPrintable(QStringLiteral("held %1 KiB").arg(growth)));
    if (!picked.picture.isNull()) {
        const QColor centre = picked.picture.pixelColor(decoded.width() / 2, decoded.height() / 2);
        QVERIFY2(centre.red() > 240 && centre.green() < 16 && centre.blue() < 16,
                 qPrintable(centre.name()));
    }
    // Every refusal has its reason for the user.
    QCOMPARE(OutsidePicture::refusalText(refusal, picked.size).isEmpty(),
             refusal == OutsidePicture::Refusal::None);
}

void TestOutsidePicture::pickedPngsAveraged_data()
{
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<QImage>("expected");
    QTest::addColumn<int>("tolerance"); // of each sample

    // Larger than what is handed on: averaged down to half.
    const QSize half(1024, 40);
    const Blocks opaque = blocks(half, false);
    const Blocks clear = blocks(half, true);
    QTest::newRow("RGB, averaged") << encoded(opaque.picture, "PNG") << opaque.means << 0;
    // Premultiplied on the way: a sample's rounding there shows by up to 255/128 in the other.
    QTest::newRow("RGBA, averaged") << encoded(clear.picture, "PNG") << clear.means << 2;
    QTest::newRow("16-bit RGBA, averaged")
        << encoded(clear.picture.convertToFormat(QImage::Format_RGBA64), "PNG") << clear.means << 2;
    QTest::newRow("interlaced RGBA, averaged") << interlacedPng(clear.picture) << clear.means << 2;
    // The grey of a mean is the mean of the greys, within their rounding.
    QTest::newRow("grey, averaged")
        << encoded(opaque.picture.convertToFormat(QImage::Format_Grayscale8), "PNG")
        << opaque.means.convertToFormat(QImage::Format_Grayscale8) << 1;

    // As large as what is handed on, of odd dimensions (passes of every width): as it is.
    const QImage any = noise(QSize(301, 203), false).convertToFormat(QImage::Format_RGB32);
    const QImage anyClear = noise(QSize(301, 203), true);
    QTest::newRow("RGB") << encoded(any, "PNG") << any << 0;
    QTest::newRow("interlaced RGBA") << interlacedPng(anyClear) << anyClear << 2;
    QTest::newRow("16-bit RGB") << encoded(any.convertToFormat(QImage::Format_RGBX64), "PNG") << any
                                << 0;
    const QImage palette = any.convertToFormat(QImage::Format_Indexed8);
    QTest::newRow("palette") << encoded(palette, "PNG") << palette << 0;
    const QImage grey = any.convertToFormat(QImage::Format_Grayscale8);
    QTest::newRow("grey") << encoded(grey, "PNG") << grey << 0;
    const QImage mono = any.convertToFormat(QImage::Format_Mono);
    QTest::newRow("one bit") << encoded(mono, "PNG") << mono << 0;

    // Clear where tRNS says, and only there: read as opaque, a logo's clear background turns
    // black.
    const QSize shown(301, 203);
    QTest::newRow("palette with tRNS")
        << keyedPng(Keyed::Palette, shown, 1) << transparent(Keyed::Palette, shown) << 2;
    QTest::newRow("grey with tRNS")
        << keyedPng(Keyed::Grey, shown, 1) << transparent(Keyed::Grey, shown) << 0;
    QTest::newRow("RGB with tRNS")
        << keyedPng(Keyed::Rgb, shown, 1) << transparent(Keyed::Rgb, shown) << 0;
    QTest::newRow("palette with tRNS, averaged")
        << keyedPng(Keyed::Palette, half * 2, 2) << transparent(Keyed::Palette, half) << 2;
}

// A picked PNG of any kind, read a row at a time, comes out as its pixels, or as the mean of the
// pixels each of its pixels stands for.
void TestOutsidePicture::pickedPngsAveraged()
{
    QFETCH(QByteArray, png);
    QFETCH(QImage, expected);
    QFETCH(int, tolerance);
    QTemporaryDir dir;
    const QString path = fileHolding(dir, QStringLiteral("picked.png"), png);
    QVERIFY(!path.isEmpty());

    const OutsidePicture::Picked picked = OutsidePicture::fromPickedFile(path);
    QCOMPARE(picked.refusal, OutsidePicture::Refusal::None);
    QCOMPARE(picked.picture.size(), expected.size());
    const int off = farthest(picked.picture, expected);
    QVERIFY2(off <= tolerance, qPrintable(QStringLiteral("a sample %1 off").arg(off)));
    QCOMPARE(picked.picture.hasAlphaChannel(), expected.hasAlphaChannel());
}

void TestOutsidePicture::writtenFromPixelsAlone_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("parts"); // of what is written, as Python reads them

    QImage noted(300, 200, QImage::Format_RGB32);
    noted.fill(Qt::red);
    noted.setText(QStringLiteral("Comment"), QStringLiteral("a note for nobody"));
    const QByteArray png = encoded(noted, "PNG");
    const QByteArray jpeg = encoded(noted, "JPEG");
    const QByteArray exif = QByteArray("Exif\0\0MM\0*\0\0\0\x08\0\0", 16);
    const QByteArray pngText =
        pngChunk("zTXt", QByteArray("Comment\0\0", 9) + qCompress("a note").mid(4)) +
        pngChunk("iTXt", QByteArray("Comment\0\0\0\0\0a note", 18)) + pngChunk("eXIf", exif.mid(6));
    const QString pngParts = QStringLiteral("IHDR IDAT IEND");
    const QString jpegParts = QStringLiteral("D8 DB DB C0 C4 C4 C4 C4 DA D9");

    QTest::newRow("PNG with text") << "noted.png" << pngWith(png, pngText) << pngParts;
    QTest::newRow("PNG with text, written as JPEG")
        << "noted.JPG" << pngWith(png, pngText) << jpegParts;
    QTest::newRow("JPEG with a comment and Exif")
        << "noted.jpeg" << jpegWith(jpeg, {{0xfe, "a note"}, {0xe1, exif}, {0xe2, "ICC_PROFILE"}})
        << jpegParts;
    QTest::newRow("JPEG with a comment, written as PNG")
        << "noted.png" << jpegWith(jpeg, {{0xfe, "a note"}}) << pngParts;
    // Already the icon's size, in the format named: written again all the same.
    QImage icon(128, 128, QImage::Format_RGB32);
    icon.fill(Qt::red);
    icon.setText(QStringLiteral("Comment"), QStringLiteral("a note for nobody"));
    QTest::newRow("PNG of the icon's size with text")
        << "icon.png" << pngWith(encoded(icon, "PNG"), pngText) << pngParts;
    QTest::newRow("JPEG of the icon's size with a comment and Exif")
        << "icon.jpg" << jpegWith(encoded(icon, "JPEG"), {{0xfe, "a note"}, {0xe1, exif}})
        << jpegParts;
}

// The icon a chat and the picture an account carry: the parts of the file are read by Python.
void TestOutsidePicture::writtenFromPixelsAlone()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QString, parts);
    QTemporaryDir dir;
    const QString path = fileHolding(dir, fileName, content);
    QVERIFY(!path.isEmpty());

    const OutsidePicture::Icon icon = OutsidePicture::pickedIcon(path, 128);
    QVERIFY2(icon.refusal.isEmpty(), qPrintable(icon.refusal));
    QCOMPARE(icon.picture.size(), QSize(128, 128));
    const QByteArray prefix = "data:image/" + QFileInfo(path).suffix().toLatin1() + ";base64,";
    QVERIFY(icon.text.startsWith(prefix));
    QCOMPARE(
        QString::fromLatin1(pictureParts(QByteArray::fromBase64(icon.text.mid(prefix.size())))),
        parts);
    QVERIFY(!QByteArray::fromBase64(icon.text.mid(prefix.size())).contains("note"));

    // Nor does a picture that still holds the text of its file, as a decoder given the whole
    // file leaves it, carry that text on.
    QImage noted = icon.picture;
    noted.setText(QStringLiteral("Comment"), QStringLiteral("a note for nobody"));
    const QByteArray written =
        OutsidePicture::written(noted, parts.startsWith(QLatin1String("IHDR")) ? "PNG" : "JPEG");
    QCOMPARE(QString::fromLatin1(pictureParts(written)), parts);
    QVERIFY(!written.contains("note"));
}

void TestOutsidePicture::avatarWidgets_data()
{
    QTest::addColumn<bool>("iconWidget"); // a ZdIconWidget, or a plain label
    QTest::addColumn<QByteArray>("iconData");
    QTest::addColumn<QSize>("shown"); // the picture the widget holds; invalid: none

    for (bool iconWidget : {true, false}) {
        const char *widget = iconWidget ? "avatar" : "label";
        QTest::addRow("%s: small", widget) << iconWidget << dataUrl(redPng(4, 4)) << QSize(4, 4);
        QTest::addRow("%s: larger than shown", widget)
            << iconWidget << dataUrl(redPng(2048, 2048)) << QSize(1024, 1024);
        QTest::addRow("%s: 20000 × 20000", widget) << iconWidget << dataUrl(hugePng()) << QSize();
    }
}

// The contact rows and the account page show avatars through these.
void TestOutsidePicture::avatarWidgets()
{
    QFETCH(bool, iconWidget);
    QFETCH(QByteArray, iconData);
    QFETCH(QSize, shown);

    std::unique_ptr<QLabel> label(iconWidget ? new ZdIconWidget : new QLabel);
    showAvatar(label.get(), iconData, QStringLiteral("Anna Nova"));
    const QPixmap picture = label->pixmap(Qt::ReturnByValue);
    QCOMPARE(picture.isNull(), !shown.isValid());
    if (!picture.isNull())
        QCOMPARE(picture.size(), shown);
}

QTEST_MAIN(TestOutsidePicture)
#include "tst_outsidepicture.moc"
