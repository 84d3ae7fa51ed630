/*
 * Turns an image id into a resource path, draws that picture into a transparent pixmap of the
 * requested size and, for ids under "grey/", recolours the result pixel by pixel. A picture that
 * cannot be loaded leaves the pixmap transparent, so a wrong name shows as nothing.
 */
#include "app/ImageProvider.h"

#include <QPainter>
#include <QSvgRenderer>

namespace {
const QString UrlPrefix = QStringLiteral("image://icons");
const QString ResourcePrefix = QStringLiteral(":/");
const QString GreyPrefix = QStringLiteral("grey/");
constexpr int DefaultSide = 256;

// The same weights as the disabled pictures' shader under OpenGL, applied to the premultiplied
// colour as there, so that both renderers show one grey.
QImage greyed(QImage image)
{
    // The loop below relies on 32-bit pixels whose channels are already scaled by alpha, whatever
    // format came in.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // The weights add up to 1, so opaque red (255, 0, 0) gives 87.72, rounded to 88. The
            // bound keeps the grey at or below alpha, as a premultiplied pixel requires.
            const int grey =
                qBound(0, qRound(0.344 * qRed(p) + 0.5 * qGreen(p) + 0.156 * qBlue(p)), qAlpha(p));
            line[x] = qRgba(grey, grey, grey, qAlpha(p));
        }
    }
    return image;
}
} // namespace

ImageProvider::ImageProvider()
    : QQuickImageProvider(QQmlImageProviderBase::Pixmap)
{
}

QPixmap ImageProvider::requestPixmap(const QString &id, QSize *size, const QSize &requestedSize)
{
    // Only a 0 is replaced, each side by itself: 64 x 0 becomes 64 x 256.
    const int width = requestedSize.width() == 0 ? DefaultSide : requestedSize.width();
    const int height = requestedSize.height() == 0 ? DefaultSide : requestedSize.height();
    QPixmap result(width, height);
    result.fill(Qt::transparent);

    // Order matters: "grey/" is recognised only after the URL prefix and one slash are gone.
    // "/grey/icons/a" becomes ":/icons/a.png", drawn in grey.
    QString path = id;
    if (path.startsWith(UrlPrefix))
        path.remove(0, UrlPrefix.size());
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    const bool grey = path.startsWith(GreyPrefix);
    if (grey)
        path.remove(0, GreyPrefix.size());
    if (!path.contains(QLatin1Char('.')))
        path += QStringLiteral(".png");
    if (!path.startsWith(ResourcePrefix))
        path.prepend(ResourcePrefix);

    QPainter painter(&result);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    const QString extension = path.mid(path.lastIndexOf(QLatin1Char('.')) + 1);
    if (extension == QLatin1String("svg")) {
        QSvgRenderer renderer(path);
        renderer.render(&painter, QRectF(0, 0, result.width(), result.height()));
    } else {
        QPixmap picture(path);
        if (!picture.isNull())
            painter.drawPixmap(
                0, 0,
                picture.scaled(result.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    // The pixmap must have no active painter when it is converted or returned.
    painter.end();
    if (grey)
        result = QPixmap::fromImage(greyed(result.toImage()));

    if (size)
        *size = result.size();
    return result;
}
