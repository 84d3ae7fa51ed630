#pragma once

#include <memory>

class INotificationHandler;

// What delivers server notifications to their handlers, matched by command name.
class NotificationManager {
public:
    // Returns the subscription id, or 0 when a handler of that name is already subscribed.
    virtual int subscribe(std::shared_ptr<INotificationHandler> handler) = 0;
    virtual bool unsubscribe(int subscriptionId) = 0;
    virtual ~NotificationManager();
};
