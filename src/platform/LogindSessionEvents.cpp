/*
 * Turns two D-Bus signals into Qt ones: going to sleep becomes suspending, and the session's
 * Unlock becomes sessionUnlocked. The constructor subscribes to the manager at once and asks for
 * the session's object path; the reply comes later through the event loop and leads to
 * watchSession. Until then no unlock is reported. A failed step is logged and costs only its own
 * notice.
 */
#include "platform/LogindSessionEvents.h"

#include "platform/Logging.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
const QString Service = QStringLiteral("org.freedesktop.login1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString ManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString SessionInterface = QStringLiteral("org.freedesktop.login1.Session");
} // namespace

LogindSessionEvents::LogindSessionEvents(const QDBusConnection &bus, QObject *parent)
    : SessionEvents(parent)
    , bus(bus)
{
    // QDBusConnection finds slots by their text signature, so renaming one or changing its
    // argument still compiles but breaks the subscription at run time.
    if (!this->bus.connect(Service, ManagerPath, ManagerInterface,
                           QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool))))
        qCWarning(lcPlatform) << "LogindSessionEvents: cannot follow PrepareForSleep";

    // Asked without blocking: start-up must not wait for logind.
    QString id = qEnvironmentVariable("XDG_SESSION_ID");
    if (id.isEmpty())
        id = QStringLiteral("auto");
    QDBusMessage call = QDBusMessage::createMethodCall(Service, ManagerPath, ManagerInterface,
                                                       QStringLiteral("GetSession"));
    call << id;
    // Parented to this object, so a reply arriving after its destruction finds no watcher.
    auto *watcher = new QDBusPendingCallWatcher(this->bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *finished) {
                const QDBusPendingReply<QDBusObjectPath> reply = *finished;
                // Deleted later because the watcher is still emitting this signal.
                finished->deleteLater();
                if (reply.isError()) {
                    qCInfo(lcPlatform)
                        << "LogindSessionEvents: no session to follow:" << reply.error().name();
                    return;
                }
                watchSession(reply.value().path());
            });
}

void LogindSessionEvents::watchSession(const QString &path)
{
    if (!bus.connect(Service, path, SessionInterface, QStringLiteral("Unlock"), this,
                     SLOT(onUnlock()))) {
        qCWarning(lcPlatform) << "LogindSessionEvents: cannot follow the session's Unlock";
        return;
    }
    // Stored only once subscribed: a path in sessionPath() means that Unlock is being followed.
    session = path;
}

void LogindSessionEvents::onPrepareForSleep(bool start)
{
    // false comes after resuming; only going to sleep locks.
    if (start)
        emit suspending();
}

void LogindSessionEvents::onUnlock()
{
    emit sessionUnlocked();
}
