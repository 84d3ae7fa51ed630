/*
 * Keeps one pixmap, loaded from the resources or decoded from Base64, and paints it as the texture
 * of a rounded shape. The stored picture keeps its own size; scaling happens at each paint.
 */
#include "ui/widgets/QZDRoundPicture.h"

#include "ui/widgets/OutsidePicture.h"

#include <QPainter>

QZDRoundPicture::QZDRoundPicture(QWidget *parent)
    : QZDLabel(parent)
{
}

void QZDRoundPicture::setDefaultPicture()
{
    picture.load(QStringLiteral(":/style/newStyle/pics/contact-list/personal.png"));
}

void QZDRoundPicture::setPictureData(const QByteArray &data)
{
    // "header,AAAA" gives two parts and the second is decoded.
    const QList<QByteArray> parts = data.split(',');
    if (parts.size() < 2) {
        setDefaultPicture();
        return;
    }
    picture = QPixmap::fromImage(OutsidePicture::fromBase64(parts.at(1), "PNG"));
}

void QZDRoundPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Stretched to the label's exact size, so the texture neither repeats nor leaves gaps.
    painter.setBrush(QBrush(picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    // Radii as large as the sides come out as the inscribed ellipse.
    painter.drawRoundedRect(QRect(0, 0, width(), height()), width(), height(), Qt::AbsoluteSize);
}
