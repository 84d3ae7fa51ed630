/*
 * Tests the image provider and the clipboard proxy that QML code uses. Most picture tests go
 * through one helper, which asks a provider directly for a pixmap and samples a few pixels whose
 * colours follow from the small test pictures. One test loads a QML scene instead and reads the
 * rendered frame, so it also covers the engine's image lookup and the software renderer. The
 * clipboard test writes from the proxy's side, then from the system clipboard's, and waits for the
 * change signal each time.
 */
#include "SandboxTestMain.h"

#include "app/ClipboardProxy.h"
#include "app/ImageProvider.h"

#include <QClipboard>
#include <QImage>
#include <QQmlEngine>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>

// The pictures, under ":/shell/pics/":
//   tall.png    10x20, top half red, bottom half blue
//               (convert -size 10x10 xc:red -size 10x10 xc:blue -append +repage -strip
//               PNG32:tall.png)
//   notsvg.SVG  the same PNG bytes under an upper-case SVG name
//   box.svg     a 10x10 view box filled with #00ff00
namespace {

// Asks a new provider on every call, so no state held in a provider object carries over between
// rows. The size the provider reports through its pointer is kept apart from the image's real
// size, so that a test can compare both. The image is converted to ARGB32 so that the checks read
// one known format.
QImage picture(const QString &id, const QSize &requested, QSize *size = nullptr)
{
    ImageProvider provider;
    QSize given;
    const QPixmap pixmap = provider.requestPixmap(id, &given, requested);
    if (size)
        *size = given;
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Also true for an image without pixels, so a caller must check the size first.
bool fullyTransparent(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

} // namespace

class TestQmlServices : public QObject {
    Q_OBJECT
private slots:
    void sizeFollowsTheRequest_data();
    void sizeFollowsTheRequest();
    void idFormsReachTheSameResource_data();
    void idFormsReachTheSameResource();
    void rasterIsStretchedToTheRequest();
    void svgIsRenderedStretchedToTheRequest();
    void onlyALowerCaseSvgExtensionMeansSvg();
    void missingPictureIsTransparent();
    void greyFormDrawsThePictureInGreys_data();
    void greyFormDrawsThePictureInGreys();
    void disabledImageIsGreyOnTheSoftwareRenderer();
    void clipboardTextGoesBothWays();
};

void TestQmlServices::sizeFollowsTheRequest_data()
{
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("expected");
    // Each zero dimension is replaced by 256 on its own: 32x0 gives 32x256, not a size derived
    // from the picture's 1:2 shape.
    QTest::newRow("nothing asked") << QSize(0, 0) << QSize(256, 256);
    QTest::newRow("width only") << QSize(32, 0) << QSize(32, 256);
    QTest::newRow("height only") << QSize(0, 16) << QSize(256, 16);
    QTest::newRow("both") << QSize(40, 24) << QSize(40, 24);
}

void TestQmlServices::sizeFollowsTheRequest()
{
    QFETCH(QSize, requested);
    QFETCH(QSize, expected);
    QSize reported;
    const QImage image = picture(QStringLiteral("shell/pics/tall.png"), requested, &reported);
    QCOMPARE(image.size(), expected);
    QCOMPARE(reported, expected);
}

void TestQmlServices::idFormsReachTheSameResource_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("relative") << QStringLiteral("shell/pics/tall.png");
    QTest::newRow("with the URL prefix") << QStringLiteral("image://icons/shell/pics/tall.png");
    QTest::newRow("resource path") << QStringLiteral(":/shell/pics/tall.png");
    QTest::newRow("no extension") << QStringLiteral("shell/pics/tall");
}

void TestQmlServices::idFormsReachTheSameResource()
{
    QFETCH(QString, id);
    // Asked for at its own 10x20 size, so nothing is scaled: the colours meet between rows 9 and
    // 10, and rows 2 and 17 lie well inside their halves.
    const QImage image = picture(id, QSize(10, 20));
    QCOMPARE(QColor(image.pixel(5, 2)), QColor(Qt::red));
    QCOMPARE(QColor(image.pixel(5, 17)), QColor(Qt::blue));
}

void TestQmlServices::rasterIsStretchedToTheRequest()
{
    // Square from a 1:2 picture: stretched across the whole width, no aspect ratio kept.
    const QImage image = picture(QStringLiteral("shell/pics/tall.png"), QSize(40, 40));
    // With the aspect ratio kept, the picture would be 20x40 and could not reach both column 1 and
    // column 38. Stretched, red fills rows 0 to 19 and blue rows 20 to 39.
    QCOMPARE(QColor(image.pixel(1, 5)), QColor(Qt::red));
    QCOMPARE(QColor(image.pixel(38, 5)), QColor(Qt::red));
    QCOMPARE(QColor(image.pixel(1, 34)), QColor(Qt::blue));
    QCOMPARE(QColor(image.pixel(38, 34)), QColor(Qt::blue));
}

void TestQmlServices::svgIsRenderedStretchedToTheRequest()
{
    const QImage image = picture(QStringLiteral("shell/pics/box.svg"), QSize(64, 16));
    // A fitted square would be 16x16 and could not cover both of these opposite corners of the
    // 64x16 image.
    QCOMPARE(QColor(image.pixel(1, 1)), QColor(0, 255, 0));
    QCOMPARE(QColor(image.pixel(62, 14)), QColor(0, 255, 0));
}

void TestQmlServices::onlyALowerCaseSvgExtensionMeansSvg()
{
    // PNG bytes under ".SVG": the raster path draws them; an SVG renderer would draw nothing.
    const QImage image = picture(QStringLiteral("shell/pics/notsvg.SVG"), QSize(10, 20));
    QCOMPARE(QColor(image.pixel(5, 2)), QColor(Qt::red));
}

void TestQmlServices::missingPictureIsTransparent()
{
    const QImage image = picture(QStringLiteral("shell/pics/missing.png"), QSize(12, 8));
    // The requested size holds even when no picture is found. Checked first, it also keeps the
    // transparency check from passing on an empty image.
    QCOMPARE(image.size(), QSize(12, 8));
    QVERIFY(fullyTransparent(image));
}

void TestQmlServices::greyFormDrawsThePictureInGreys_data()
{
    // The disabled pictures' weights on the premultiplied colour: 0.344 red, 0.5 green, 0.156 blue.
    QTest::addColumn<QString>("id");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("grey");
    // 0.344 * 255 = 87.7, rounded to 88.
    QTest::newRow("raster, red half")
        << QStringLiteral("grey/shell/pics/tall.png") << QPoint(5, 2) << 88;
    // 0.156 * 255 = 39.8, rounded to 40. The URL prefix stands before "grey/", so this row covers
    // both forms together.
    QTest::newRow("raster, blue half")
        << QStringLiteral("image://icons/grey/shell/pics/tall.png") << QPoint(5, 17) << 40;
    // 0.5 * 255 = 127.5, rounded up to 128. The square box is stretched to 10x20, so row 10 is
    // inside it.
    QTest::newRow("svg, green") << QStringLiteral("grey/shell/pics/box.svg") << QPoint(5, 10)
                                << 128;
}

void TestQmlServices::greyFormDrawsThePictureInGreys()
{
    QFETCH(QString, id);
    QFETCH(QPoint, at);
    QFETCH(int, grey);
    const QImage image = picture(id, QSize(10, 20));
    QCOMPARE(image.size(), QSize(10, 20));
    QCOMPARE(QColor(image.pixel(at)), QColor(grey, grey, grey));
}

void TestQmlServices::disabledImageIsGreyOnTheSoftwareRenderer()
{
    // The software scene graph has no shaders: a disabled picture must still come out grey, and
    // an enabled one in its colours.
    QQuickWidget view;
    view.engine()->addImageProvider(QStringLiteral("icons"), new ImageProvider);
    view.setSource(
        QUrl::fromLocalFile(QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/GreyPictures.qml")));
    // first() must not be called on an empty list, hence the check inside the message.
    QVERIFY2(view.status() == QQuickWidget::Ready,
             qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
    view.resize(60, 20);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Without this check the test could pass on a renderer that has shaders and prove nothing
    // about the software one.
    QCOMPARE(view.quickWindow()->rendererInterface()->graphicsApi(),
             QSGRendererInterface::Software);

    // Grabs a new frame at every call, so QTRY_COMPARE sees the scene's progress and not one stale
    // image.
    auto colourAt = [&view](int x, int y) { return QColor(view.grabFramebuffer().pixel(x, y)); };
    QTRY_COMPARE(colourAt(5, 3), QColor(Qt::red));
    QCOMPARE(colourAt(5, 16), QColor(Qt::blue));
    // The grey pictures start at x = 20 and x = 40, beside the coloured one at 0. The expected
    // values are the ones computed for the provider's grey form.
    for (int left : {20, 40}) {
        QTRY_COMPARE(colourAt(left + 5, 3), QColor(88, 88, 88));
        QCOMPARE(colourAt(left + 5, 16), QColor(40, 40, 40));
    }
}

void TestQmlServices::clipboardTextGoesBothWays()
{
    // setProperty() returns false for a name that is not a declared property, so the QVERIFY below
    // also fails if "text" is renamed.
    ClipboardProxy proxy;
    QSignalSpy changes(&proxy, &ClipboardProxy::textChanged);

    // As QML writes the property.
    QVERIFY(proxy.setProperty("text", QStringLiteral("текст")));
    // At least one signal, not exactly one: the platform's clipboard may report a single change
    // more than once.
    QTRY_VERIFY(changes.count() >= 1);
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard), QStringLiteral("текст"));

    // Cleared so that the next wait cannot be satisfied by the signal of the first change.
    changes.clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("from elsewhere"), QClipboard::Clipboard);
    QTRY_VERIFY(changes.count() >= 1);
    QCOMPARE(proxy.property("text").toString(), QStringLiteral("from elsewhere"));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestQmlServices)
#include "tst_qmlservices.moc"
