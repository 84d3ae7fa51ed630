#pragma once

#include <QJsonValue>

#include <functional>
#include <utility>

// The request half of a command: its parameters, its time-out and the callbacks that do not
// depend on the result type.
class RequestHandler {
public:
    using Callback = std::function<void()>;
    using FinishedCallback = std::function<void(bool ok)>;

    virtual ~RequestHandler() = default;

    // The time-out only means something to the caller that listens for it, so both come together.
    void setOnTimeout(int timeout, Callback callback)
    {
        m_timeout = timeout;
        m_onTimeout = std::move(callback);
    }
    void setOnFinished(FinishedCallback callback) { m_onFinished = std::move(callback); }
    void setOnAlreadyRunning(Callback callback) { m_onAlreadyRunning = std::move(callback); }

protected:
    // The request parameters: normally a JSON object, empty or null when there are none.
    virtual QJsonValue onSerialize() const = 0;

    int m_timeout = -1; // seconds; 0 or below: the router's default
    FinishedCallback m_onFinished;
    Callback m_onAlreadyRunning;
    Callback m_onTimeout;
};
