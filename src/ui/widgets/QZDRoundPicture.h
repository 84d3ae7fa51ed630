#pragma once

#include "ui/widgets/QZDLabel.h"

#include <QPixmap>

// A picture clipped to the ellipse inscribed in the label.
class QZDRoundPicture : public QZDLabel {
public:
    explicit QZDRoundPicture(QWidget *parent = nullptr);

    void setDefaultPicture();
    // Data of the form "header,Base64 PNG" (a data URL); anything without a comma gives the
    // default picture. Schedules no repaint.
    void setPictureData(const QByteArray &data);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap picture;
};
