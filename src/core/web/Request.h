#pragma once

#include <QJsonValue>
#include <QString>

class ICommandHandler;

// The sending side of a command object, as the router sees it.
class Request {
public:
    virtual ~Request() = default;

    virtual QString name() const = 0;
    // Seconds; 0 or below means the router's default.
    virtual int timeout() const = 0;
    virtual QJsonValue request() const = 0;
    virtual void onTimeout() = 0;
    // Asked of a pending command: would `other` only repeat it?
    virtual bool isSame(const ICommandHandler *other) const = 0;
    virtual void onAlreadyRunning() = 0;
};
