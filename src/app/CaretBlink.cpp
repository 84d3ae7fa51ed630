/*
 * Keeps the application's cursor flash time at the platform's value while input arrives and sets
 * it to 0 after idleMs without any. Input events only stamp lastInput; the single-shot timer
 * compares that stamp with the clock when it fires, then either stops the blinking or re-arms
 * itself for the remainder.
 */
#include "app/CaretBlink.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

CaretBlink::CaretBlink(int idleMs, std::function<qint64()> clock, QObject *parent)
    : QObject(parent)
    , idleMs(idleMs)
    , clock(std::move(clock))
    , flashTime(QGuiApplication::styleHints()->cursorFlashTime())
{
    // The parameter of the same name has been moved from, so the member is tested.
    if (!this->clock) {
        monotonic.start();
        this->clock = [this] { return monotonic.elapsed(); };
    }
    lastInput = this->clock();
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &CaretBlink::checkIdle);
    timer.start(idleMs);
}

CaretBlink::~CaretBlink()
{
    // The flash time is application-wide, so a steady caret would outlast this object.
    setBlinking(true);
}

bool CaretBlink::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::InputMethod:
        // Only a time stamp per event: the timer is re-armed when it fires, not here.
        lastInput = clock();
        if (!blinking) {
            setBlinking(true);
            timer.start(idleMs);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CaretBlink::checkIdle()
{
    // With idleMs 5000 and input at 3000, the timer firing at 5000 finds 2000 idle and re-arms for
    // 3000.
    const qint64 idle = clock() - lastInput;
    if (idle >= idleMs) {
        timer.stop();
        setBlinking(false);
    } else
        timer.start(int(idleMs - idle));
}

void CaretBlink::setBlinking(bool on)
{
    if (blinking == on)
        return;
    blinking = on;
    // A flash time of 0 shows the caret steadily.
    QGuiApplication::styleHints()->setCursorFlashTime(on ? flashTime : 0);
}
