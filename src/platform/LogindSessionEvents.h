#pragma once

#include "platform/SessionEvents.h"

#include <QDBusConnection>
#include <QString>

// systemd-logind's notices on the system bus: PrepareForSleep(true) on the manager, and Unlock on
// the object of the session this process belongs to (XDG_SESSION_ID, else logind's "auto").
class LogindSessionEvents : public SessionEvents {
    Q_OBJECT
public:
    explicit LogindSessionEvents(const QDBusConnection &bus, QObject *parent = nullptr);

    // The session object whose Unlock we follow; empty until logind has named it.
    QString sessionPath() const { return session; }

private slots:
    void onPrepareForSleep(bool start);
    void onUnlock();

private:
    void watchSession(const QString &path);

    QDBusConnection bus;
    QString session;
};
