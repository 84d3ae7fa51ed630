#pragma once

#include <QObject>

#include <functional>

// The platform's notices after which the client locks itself: the machine is about to sleep, or
// the user's desktop session was unlocked. This base is the inert source: it never signals.
class SessionEvents : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<SessionEvents *(QObject *parent)>;

    // The platform's source: logind when a system bus is reachable, otherwise an inert one.
    static SessionEvents *create(QObject *parent = nullptr);
    // Test seam: what create() makes from now on; an empty factory restores the platform's.
    static void setFactory(Factory factory);

signals:
    void suspending();
    void sessionUnlocked();

protected:
    explicit SessionEvents(QObject *parent = nullptr);
};
