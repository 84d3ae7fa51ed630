#pragma once

#include <QLabel>

// A label that reports presses of any button, double clicks and hovering. The dynamic property
// "hover" tells style sheets and code whether the pointer is over it; it is set before the
// signal, and the style is not re-polished.
class QZDLabel : public QLabel {
    Q_OBJECT
public:
    explicit QZDLabel(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    explicit QZDLabel(const QString &text, QWidget *parent = nullptr,
                      Qt::WindowFlags flags = Qt::WindowFlags());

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
