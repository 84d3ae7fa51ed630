#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// A progress of 0 to 100 drawn along the outline of a round speech bubble. In blink mode it is
// an endless loader: once started it runs from 0 to 100 over and over, the two colours trading
// places at every turn.
class ZDKorvainProgressBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor colorProgress READ colorProgress WRITE setColorProgress NOTIFY
                   colorProgressChanged DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QColor colorContour READ colorContour WRITE setColorContour NOTIFY
                   colorContourChanged DESIGNABLE true SCRIPTABLE true STORED true)
public:
    explicit ZDKorvainProgressBar(QWidget *parent = nullptr, bool noBlink = false);

    // Values outside 0 to 100 are ignored. The first accepted value starts the blinking, which
    // runs only while the bar is visible.
    void setValue(int value);
    int value() const { return currentValue; }
    void setAlignment(Qt::Alignment alignment);

    QColor colorProgress() const { return progressColor; }
    void setColorProgress(const QColor &color);
    QColor colorContour() const { return contourColor; }
    void setColorContour(const QColor &color);

signals:
    void colorProgressChanged();
    void colorContourChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private slots:
    void onBlinkTimerTimeout();

private:
    int blinkInterval = 50;
    int penWidth = 2;
    bool noBlink;
    int currentValue = 0;
    bool started = false;
    Qt::Alignment alignment = Qt::AlignCenter;
    QColor progressColor;
    QColor contourColor;
    QTimer *blinkTimer = nullptr; // absent in no-blink mode
};
