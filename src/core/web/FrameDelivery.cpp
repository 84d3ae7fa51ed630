#include "core/web/FrameDelivery.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace {

FrameDelivery *innermost = nullptr;

// Every event loop asks its dispatcher to wait for events before it sleeps: a loop started
// inside a delivery is seen there, whoever started it (a dialog, a menu, a QEventLoop).
void watchEventLoops()
{
    static QPointer<QAbstractEventDispatcher> watched;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || dispatcher == watched)
        return;
    watched = dispatcher;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
                     [] { FrameDelivery::nestedLoop("event loop"); });
}

} // namespace

FrameDelivery::FrameDelivery(const QString &command)
    : command(command)
    , outer(innermost)
{
    Q_ASSERT(!QCoreApplication::instance()
             || QThread::currentThread() == QCoreApplication::instance()->thread());
    innermost = this;
    if (checked())
        watchEventLoops();
}

FrameDelivery::~FrameDelivery()
{
    innermost = outer;
}

QString FrameDelivery::current()
{
    return innermost ? innermost->command : QString();
}

bool FrameDelivery::checked()
{
    static const bool on = qEnvironmentVariableIntValue("KORVAIN_FAIL_NESTED_LOOPS") == 1;
    return on;
}

void FrameDelivery::nestedLoop(const char *what)
{
    if (!innermost || !checked())
        return;
    qFatal("A nested %s started while the server frame \"%s\" was being delivered: show it "
           "with open() and a finished handler instead",
           what, qPrintable(innermost->command));
}
