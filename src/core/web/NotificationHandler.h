#pragma once

#include "core/web/INotificationHandler.h"
#include "core/web/ResponseHandler.h"

// Base of every notification handler: a class passes its notification name up and overrides
// onDeserialize only. It stays subscribed after each message, so there is no finished callback.
template <typename T>
class NotificationHandler : public INotificationHandler, public ResponseHandler<T> {
public:
    using ParseResult = typename ResponseHandler<T>::ParseResult;

    explicit NotificationHandler(const QString &name)
        : INotificationHandler(name)
    {
    }

    void onResponse(const QJsonValue &payload) override
    {
        this->deliver(this->onDeserialize(payload));
    }
    void onError(int kind, const QString &text) override { this->reportFailure(kind, text); }
};
