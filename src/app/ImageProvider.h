#pragma once

#include <QQuickImageProvider>

// Serves "image://icons/<resource path>": the resource picture, SVG or raster, drawn at the size
// the QML item asks for; "image://icons/grey/<resource path>" serves it in greys.
class ImageProvider : public QQuickImageProvider {
public:
    ImageProvider();

    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override;
};
