#pragma once

#include "platform/SessionEvents.h"

// Test injector: a source whose notices the test sends itself.
class SessionEventsInjector : public SessionEvents {
    Q_OBJECT
public:
    explicit SessionEventsInjector(QObject *parent = nullptr);

    void suspend() { emit suspending(); }
    void unlock() { emit sessionUnlocked(); }
};
