// Pictures from outside are decoded within bounds: only PNG and JPEG, known by their signatures;
// the dimensions their IHDR or frame header gives decide, before anything is decoded, whether
// they are read as they are, read scaled to what is ever shown, or refused; data past the size
// cap is refused unread; pictures of any other format (icons, SVG, GIF, BMP) are refused
// whatever their headers say, without the memory their pictures would take; the avatar widgets
// show what that gives.
#include "contacts/ZdIconWidget.h"
#include "ui/widgets/OutsidePicture.h"

#include <QtTest>

#include "PictureFixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <functional>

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

qint64 statusKiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
}

// How far the resident memory rose above its level before `work`, at its highest, in KiB; -1
// when the kernel does not tell. Writing 5 to clear_refs starts the high-water mark afresh.
qint64 peakGrowthKiB(const std::function<void()> &work)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    const qint64 before = statusKiB("VmRSS");
    work();
    const qint64 peak = statusKiB("VmHWM");
    return before < 0 || peak < 0 ? -1 : peak - before;
}

// A JPEG whose first frame header is small and whose second claims 20000 × 20000.
QByteArray jpegWithSecondFrame()
{
    QByteArray jpeg = redJpeg(4, 4);
    const int sof = jpeg.indexOf("\xff\xc0");
    const int length = (uchar(jpeg.at(sof + 2)) << 8) | uchar(jpeg.at(sof + 3));
    QByteArray second = jpeg.mid(sof, 2 + length);
    second.replace(5, 4, QByteArray::fromHex("4e204e20"));
    return jpeg.insert(sof + 2 + length, second);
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
    QVERIFY2(growth < 4 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(growth)));
    QCOMPARE(picture.isNull(), !decoded.isValid());
    if (!picture.isNull())
        QCOMPARE(picture.size(), decoded);
    if (growth < 0)
        QSKIP("the kernel gives no resident memory high-water mark");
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
