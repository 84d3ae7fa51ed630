#pragma once

#include <QObject>

class QTimer;

// The idle watch: a single-shot timer that key presses and wheel events anywhere in the program,
// and whoever calls toggle(), start afresh.
class CollapseTimer : public QObject {
    Q_OBJECT
public:
    explicit CollapseTimer(int period);
    ~CollapseTimer() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Test seam: the idle timer, to read its period and fire it without waiting.
    QTimer *idleTimer() const { return timer; }

signals:
    void triggered();

public slots:
    void toggle();
    void stop();

private:
    QTimer *timer;
    int period; // milliseconds
};
