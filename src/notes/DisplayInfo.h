#pragma once

#include "common/IJsonble.h"

#include <QDateTime>
#include <QString>

namespace logic {
namespace note {

class NodeKey;

// A node's title and type as the per-node API keeps them: encrypted under the node's own key.
class DisplayInfo : public IJsonble {
public:
    explicit DisplayInfo(const NodeKey *key = nullptr);
    DisplayInfo(const QJsonValue &json, const NodeKey *key);
    DisplayInfo(const DisplayInfo &other) = default;
    // Takes everything but the key: a node's information always points at its own key.
    DisplayInfo &operator=(const DisplayInfo &other);

    void fromJson(const QJsonValue &json) override;
    QJsonValue toJson() const override;
    // The plain text that toJson encrypts.
    QString plainText() const;

    int type = -1;
    QString title;
    QDateTime created;
    QDateTime changed;
    const NodeKey *key = nullptr;
};

} // namespace note
} // namespace logic
