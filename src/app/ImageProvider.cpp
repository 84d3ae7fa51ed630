#include "app/ImageProvider.h"

#include <QPainter>
#include <QSvgRenderer>

namespace {
const QString UrlPrefix = QStringLiteral("image://icons");
const QString ResourcePrefix = QStringLiteral(":/");
constexpr int DefaultSide = 256;
} // namespace

ImageProvider::ImageProvider()
    : QQuickImageProvider(QQmlImageProviderBase::Pixmap)
{
}

QPixmap ImageProvider::requestPixmap(const QString &id, QSize *size, const QSize &requestedSize)
{
    const int width = requestedSize.width() == 0 ? DefaultSide : requestedSize.width();
    const int height = requestedSize.height() == 0 ? DefaultSide : requestedSize.height();
    QPixmap result(width, height);
    result.fill(Qt::transparent);

    QString path = id;
    if (path.startsWith(UrlPrefix))
        path.remove(0, UrlPrefix.size());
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
    painter.end();

    if (size)
        *size = result.size();
    return result;
}
