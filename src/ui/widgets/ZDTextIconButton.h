#pragma once

#include <QColor>
#include <QWidget>

// A flat button painted as a tinted icon and a text; style sheets give the two colours through
// "qproperty-normal_color" and "qproperty-activate_color" (the latter under the mouse).
class ZDTextIconButton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor normal_color READ normalColorValue WRITE setNormalColor
                   DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QColor activate_color READ activateColorValue WRITE setActivateColor
                   DESIGNABLE true SCRIPTABLE true STORED true)
public:
    ZDTextIconButton(const QString &text, const QString &iconPath, QWidget *parent = nullptr);

    QSize sizeHint() const override;

    QColor normalColorValue() const { return normalColor; }
    void setNormalColor(const QColor &color) { normalColor = color; }
    QColor activateColorValue() const { return activeColor; }
    void setActivateColor(const QColor &color) { activeColor = color; }

signals:
    void clicked();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString text;
    QString iconPath;
    QColor normalColor;
    QColor activeColor;
};
