#pragma once

#include "core/web/Request.h"
#include "core/web/Response.h"

// A command object as its manager holds it: a request and the handling of its reply.
class ICommandHandler : public Request, public Response {
public:
    explicit ICommandHandler(const QString &name)
        : m_name(name)
    {
    }

    QString name() const override { return m_name; }

private:
    const QString m_name;
};
