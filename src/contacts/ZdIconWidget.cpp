/*
 * Paints a round avatar from a picture or, without one, leaves the initials to the label's own
 * painting. The setters only store the picture, text or status, and paintEvent() picks the branch
 * by whether a pixmap is set. The static helpers give plain labels and other painters the same
 * initials, picture and dot.
 */
#include "contacts/ZdIconWidget.h"

#include "ui/widgets/OutsidePicture.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

ZdIconWidget::ZdIconWidget(QWidget *parent)
    : ClickableLabel(parent)
{
}

QString ZdIconWidget::initialsOf(const QString &name)
{
    // Empty parts are skipped, so doubled spaces do no harm: "ann  lee smith" gives "AL", "bob"
    // gives "BO", and a blank name gives an empty text.
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString initials;
    if (words.size() == 1)
        initials = words.first().left(2);
    else if (words.size() > 1)
        initials = words.at(0).left(1) + words.at(1).left(1);
    return initials.toUpper();
}

QPixmap ZdIconWidget::pictureOf(const QList<QByteArray> &parts)
{
    if (parts.size() < 2)
        return QPixmap();
    return QPixmap::fromImage(OutsidePicture::fromBase64(parts.at(1)));
}

void ZdIconWidget::setInitials(const QString &name)
{
    setText(initialsOf(name));
}

void ZdIconWidget::setIconData(const QList<QByteArray> &parts)
{
    setPixmap(pictureOf(parts));
}

void ZdIconWidget::setStatusColor(const QColor &color)
{
    // Only stored: the caller has to call update() for the new colour to show.
    statusColor = color;
}

void ZdIconWidget::setShowStatus(bool show)
{
    statusShown = show;
}

QColor ZdIconWidget::presenceColor(bool online)
{
    return online ? QColor(54, 97, 171) : QColor(217, 217, 217);
}

void ZdIconWidget::drawStatusDot(QPainter &painter, const QRect &avatar, const QColor &color)
{
    const int w = avatar.width();
    const int h = avatar.height();
    painter.setPen(Qt::white);
    painter.setBrush(color);
    // Both corners are inclusive: a 40 by 40 avatar gets a dot from (30, 30) to (39, 39), 10
    // pixels each way.
    painter.drawEllipse(QRect(avatar.topLeft() + QPoint(w - w / 4, h - h / 4),
                              avatar.topLeft() + QPoint(w - 1, h - 1)));
}

void ZdIconWidget::drawStatus(QPainter &painter)
{
    if (statusShown)
        drawStatusDot(painter, rect(), statusColor);
}

void ZdIconWidget::paintEvent(QPaintEvent *event)
{
    const QPixmap picture = pixmap(Qt::ReturnByValue);
    if (!picture.isNull()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int w = width();
        // The brush starts at the widget's origin, so a picture scaled to the width fills a square
        // widget exactly once.
        painter.setBrush(
            QBrush(picture.scaled(w, w, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
        painter.drawEllipse(rect());
        drawStatus(painter);
        event->accept();
        return;
    }
    {
        // The block ends this painter before the base class paints the same widget. The dot is
        // drawn first, so the label's content goes over it.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        drawStatus(painter);
    }
    ClickableLabel::paintEvent(event);
}

void showAvatar(QLabel *label, const QByteArray &iconData, const QString &name)
{
    const QList<QByteArray> parts = iconData.split(',');
    auto *avatar = qobject_cast<ZdIconWidget *>(label);
    // Empty icon data splits into fewer than two parts and so takes the initials branch.
    if (parts.size() < 2) {
        if (avatar)
            avatar->setInitials(name);
        else
            label->setText(ZdIconWidget::initialsOf(name));
    } else if (avatar) {
        avatar->setIconData(parts);
    } else {
        label->setPixmap(ZdIconWidget::pictureOf(parts));
    }
}
