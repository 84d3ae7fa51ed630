#pragma once

#include "ui/widgets/ClickableLabel.h"

#include <QByteArray>
#include <QColor>
#include <QList>

class QPainter;

// The round avatar: a picture cut to a circle, or the initials of a name on the label's own
// (style-sheet) background, with an optional presence dot in the bottom-right corner.
class ZdIconWidget : public ClickableLabel {
    Q_OBJECT
public:
    explicit ZdIconWidget(QWidget *parent = nullptr);

    void setInitials(const QString &name);
    // parts: the icon data split at its commas; the second part is the Base64 picture.
    void setIconData(const QList<QByteArray> &parts);
    void setStatusColor(const QColor &color);
    void setShowStatus(bool show);
    bool showStatus() const { return statusShown; }

    // The first two characters of a one-word name, else the first letters of its first two words.
    static QString initialsOf(const QString &name);
    // A picture that cannot be read, or is too large to, gives a null pixmap.
    static QPixmap pictureOf(const QList<QByteArray> &parts);
    // The presence dot's colour: blue online, grey otherwise.
    static QColor presenceColor(bool online);
    // The presence dot in the bottom-right quarter of an avatar's rectangle.
    static void drawStatusDot(QPainter &painter, const QRect &avatar, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawStatus(QPainter &painter);

    bool statusShown = false;
    QColor statusColor = QColor(255, 255, 255);
};

// The avatar rule of the contact rows: icon data without a comma shows the initials of the name.
void showAvatar(QLabel *label, const QByteArray &iconData, const QString &name);
