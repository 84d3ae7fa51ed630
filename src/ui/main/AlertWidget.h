#pragma once

#include <QWidget>

// One notice of the alert bar.
class AlertWidget : public QWidget {
    Q_OBJECT
public:
    explicit AlertWidget(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // Called with the alert's text every time the bar shows it.
    virtual void activate(const QString &text) = 0;
};
