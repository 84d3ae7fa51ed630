#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Stops the text caret blinking once the user has left the keyboard and mouse alone for a while,
// as desktop toolkits do; the next key press or click brings the blinking back. A blinking caret
// repaints its window twice a second, and a window holding a QML view is composed whole each
// time, which would keep an idle client busy for nothing.
class CaretBlink : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultIdleMs = 5000;

    // clock: milliseconds since an arbitrary start; the default is a monotonic clock.
    explicit CaretBlink(int idleMs = DefaultIdleMs, std::function<qint64()> clock = {},
                        QObject *parent = nullptr);
    ~CaretBlink() override;

    bool isBlinking() const { return blinking; }
    QTimer *idleTimer() { return &timer; }
    // What the timer runs; stops the blinking once the idle time has passed since the last input.
    void checkIdle();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setBlinking(bool on);

    const int idleMs;
    std::function<qint64()> clock;
    QElapsedTimer monotonic;
    QTimer timer;
    qint64 lastInput = 0;
    int flashTime = 0; // the platform's own flash time, restored on input
    bool blinking = true;
};
