// Pictures from outside are decoded within bounds: the dimensions a picture's header gives decide,
// before anything is decoded, whether it is read as it is, read scaled to what is ever shown, or
// refused; data past the size cap is refused unread; the avatar widgets show what that gives.
#include "contacts/ZdIconWidget.h"
#include "ui/widgets/OutsidePicture.h"

#include <QtTest>

#include <QBuffer>
#include <QImageReader>

namespace {

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A red picture of any dimensions in a few kilobytes: one bit a pixel, both palette entries red.
// Decoded to 32 bits a pixel, as a pixmap is, 20000 × 20000 of it takes 1.6 GB.
QByteArray redPng(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 0, 0), qRgb(255, 0, 0)});
    image.fill(0);
    return encoded(image, "PNG");
}

const QByteArray &hugePng()
{
    static const QByteArray png = redPng(20000, 20000);
    return png;
}

QByteArray redJpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    return encoded(image, "JPEG");
}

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

} // namespace

class TestOutsidePicture : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void decodedWithinBounds_data();
    void decodedWithinBounds();
    void iconText_data();
    void iconText();
    void avatarWidgets_data();
    void avatarWidgets();
};

void TestOutsidePicture::initTestCase()
{
    QVERIFY(hugePng().size() < OutsidePicture::MaxTextSize / 4);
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
    QTest::newRow("JPEG larger than shown")
        << redJpeg(2000, 1500) << QSize(2000, 1500) << QSize(1024, 768);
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
