#pragma once

#include "core/web/Response.h"

// A handler of one server notification, matched by its command name.
class INotificationHandler : public Response {
public:
    explicit INotificationHandler(const QString &name)
        : m_name(name)
    {
    }

    QString name() const override { return m_name; }

private:
    const QString m_name;
};
