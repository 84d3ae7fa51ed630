#pragma once

#include <QFrame>

// A frame that reports presses of any button, double clicks and the pointer entering and leaving.
class ZDClickableFrame : public QFrame {
    Q_OBJECT
public:
    explicit ZDClickableFrame(QWidget *parent = nullptr);

signals:
    void clicked();
    void dblclicked();
    void enterMouse();
    void leaveMouse();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
};
