/*
 * Picks the source of sleep and unlock notices: an installed factory comes first, then logind on a
 * connected Linux system bus, and last an object that stays silent.
 */
#include "platform/SessionEvents.h"

#include "platform/Logging.h"
#include "platform/LogindSessionEvents.h"

#include <QDBusConnection>

namespace {
SessionEvents::Factory &factory()
{
    // Built on first use and shared by create() and setFactory(), which both reach it by
    // reference.
    static SessionEvents::Factory installed;
    return installed;
}
} // namespace

SessionEvents::SessionEvents(QObject *parent)
    : QObject(parent)
{
}

SessionEvents *SessionEvents::create(QObject *parent)
{
    if (factory())
        return factory()(parent);
#ifdef Q_OS_LINUX
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected())
        return new LogindSessionEvents(bus, parent);
    qCInfo(lcPlatform) << "SessionEvents: no system bus, no suspend or unlock notices";
#endif
    // Elsewhere the main window hears of these through its native events.
    return new SessionEvents(parent);
}

void SessionEvents::setFactory(Factory installed)
{
    factory() = std::move(installed);
}
