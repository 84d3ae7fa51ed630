#pragma once

#include <QJsonValue>

// An object that reads itself from, and writes itself to, the server's JSON. Reading never
// fails: what does not fit leaves defaults.
class IJsonble {
public:
    virtual ~IJsonble() = default;

    virtual void fromJson(const QJsonValue &json) = 0;
    virtual QJsonValue toJson() const = 0;
};
