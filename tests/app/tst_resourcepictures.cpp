// Pictures packed into the program are read by Qt's own PNG reader, which their name names: no
// image plug-in is loaded for them, whichever way they are read, and they come out as that
// reader gives them. A packed file under a PNG name that is no PNG still goes Qt's usual way.
#include "app/ResourcePictures.h"
#include "LoadedLibraries.h"

#include <QtTest>

#include <QBuffer>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include <functional>

using Read = std::function<QImage(const QString &path)>;
Q_DECLARE_METATYPE(Read)

namespace {

const QString Picture = QStringLiteral(":/style/newStyle/pics/servers/edit_list.png");

// Qt's PNG reader on the bytes, away from the file and its name.
QImage decodedAsPng(const QString &path, QSize scaled = QSize())
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    QByteArray bytes = file.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    reader.setScaledSize(scaled);
    return reader.read();
}

QImage comparable(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

class TestResourcePictures : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readByThePngReaderAlone_data();
    void readByThePngReaderAlone();
    // Last: Qt asks every plug-in here.
    void notAPngGoesTheUsualWay();
};

void TestResourcePictures::initTestCase()
{
    ResourcePictures::install();
    QVERIFY(!decodedAsPng(Picture).isNull());
    QCOMPARE(loadedLibraries(QStringLiteral("/imageformats/")), QStringList());
}

void TestResourcePictures::readByThePngReaderAlone_data()
{
    QTest::addColumn<Read>("read");
    QTest::addColumn<QSize>("scaled");

    QTest::newRow("style sheet icon") << Read([](const QString &path) {
        QPushButton button;
        button.setStyleSheet(QStringLiteral("qproperty-icon: url(%1);").arg(path));
        button.ensurePolished();
        return button.icon().pixmap(QSize(24, 24)).toImage();
    }) << QSize();
    QTest::newRow("style sheet image") << Read([](const QString &path) {
        QLabel label;
        label.setStyleSheet(QStringLiteral("image: url(%1);").arg(path));
        label.resize(24, 24);
        QImage drawn(label.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        label.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        return drawn;
    }) << QSize();
    QTest::newRow("icon") << Read([](const QString &path) {
        const QIcon icon(path);
        if (icon.availableSizes() != QList<QSize>{QSize(24, 24)})
            return QImage();
        return icon.pixmap(QSize(24, 24)).toImage();
    }) << QSize();
    QTest::newRow("pixmap") << Read([](const QString &path) { return QPixmap(path).toImage(); })
                            << QSize();
    QTest::newRow("image") << Read([](const QString &path) { return QImage(path); }) << QSize();
    // As a QML Image with a source size reads it.
    QTest::newRow("scaled") << Read([](const QString &path) {
        QImageReader reader(path);
        if (reader.size() != QSize(24, 24))
            return QImage();
        reader.setScaledSize(QSize(12, 12));
        return reader.read();
    }) << QSize(12, 12);
}

void TestResourcePictures::readByThePngReaderAlone()
{
    QFETCH(Read, read);
    QFETCH(QSize, scaled);

    const QImage image = read(Picture);

    QCOMPARE(comparable(image), comparable(decodedAsPng(Picture, scaled)));
    QCOMPARE(loadedLibraries(QStringLiteral("/imageformats/")), QStringList());
}

void TestResourcePictures::notAPngGoesTheUsualWay()
{
    const QImage image(QStringLiteral(":/testpictures/notpng.png"));

    QCOMPARE(image.size(), QSize(3, 2));
    QCOMPARE(image.pixelColor(2, 1), QColor(Qt::red));
}

QTEST_MAIN(TestResourcePictures)
#include "tst_resourcepictures.moc"
