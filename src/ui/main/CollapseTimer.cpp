/*
 * Emits triggered() once period milliseconds pass without a key press, a wheel event or a toggle()
 * call; after firing or stop(), the next of these starts the wait again.
 */
#include "ui/main/CollapseTimer.h"

#include "ui/main/Logging.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

CollapseTimer::CollapseTimer(int period)
    : timer(new QTimer)
    , period(period)
{
    timer->setSingleShot(true);
    // Every window of the program counts, so the filter sits on the application.
    QCoreApplication::instance()->installEventFilter(this);
    connect(timer, &QTimer::timeout, this, &CollapseTimer::triggered);
    timer->start(period);
}

CollapseTimer::~CollapseTimer()
{
    qCInfo(lcInactivityTimer).noquote() << "virtual CollapseTimer::~CollapseTimer()";
    delete timer;
}

bool CollapseTimer::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::Wheel)
        timer->start(period);
    // False lets the event go on to its receiver; the filter only watches.
    return false;
}

void CollapseTimer::toggle()
{
    timer->start(period);
}

void CollapseTimer::stop()
{
    timer->stop();
}
