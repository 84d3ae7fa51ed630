#pragma once

#include "core/web/ICommandHandler.h"
#include "core/web/RequestHandler.h"
#include "core/web/ResponseHandler.h"

// Base of every command object. A command class passes its command name up, stores its own
// arguments, and overrides onSerialize and onDeserialize; isSameArgs only when two of its kind
// must not run at the same time.
template <typename T>
class CommandHandler : public ICommandHandler, public RequestHandler, public ResponseHandler<T> {
public:
    using ParseResult = typename ResponseHandler<T>::ParseResult;

    explicit CommandHandler(const QString &name)
        : ICommandHandler(name)
    {
    }

    int timeout() const override { return m_timeout; }
    QJsonValue request() const override { return onSerialize(); }
    void onTimeout() override
    {
        if (m_onTimeout)
            m_onTimeout();
    }
    bool isSame(const ICommandHandler *other) const override
    {
        return other && other->name() == name() && isSameArgs(other);
    }
    void onAlreadyRunning() override
    {
        if (m_onAlreadyRunning)
            m_onAlreadyRunning();
    }
    void onResponse(const QJsonValue &payload) override
    {
        const bool ok = this->deliver(this->onDeserialize(payload));
        if (m_onFinished)
            m_onFinished(ok);
    }
    void onError(int kind, const QString &text) override
    {
        this->reportFailure(kind, text);
        if (m_onFinished)
            m_onFinished(false);
    }

    // False unless the class says that `other` repeats this command.
    virtual bool isSameArgs(const ICommandHandler * /*other*/) const { return false; }
};
