#pragma once

#include <QWidget>

class QKeyEvent;

// A widget that reports its mouse, key, timer, visibility and activation events as signals and
// paints the style's widget background, so that style sheets apply to it. Like QZDLabel it keeps
// the dynamic property "hover".
class QWidgetClick : public QWidget {
    Q_OBJECT
public:
    explicit QWidgetClick(QWidget *parent = nullptr);

signals:
    void sgActivated();
    void sgDeactivated();
    void clicked();
    void leftButtonClicked();
    void dblclicked();
    void timer();
    void sgShow();
    void sgHide();
    void sgEnter();
    void sgLeave();
    void sgKeyPress(QKeyEvent *event);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
