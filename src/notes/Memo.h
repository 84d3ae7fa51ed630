#pragma once

#include "notes/Node.h"

namespace logic {
namespace note {

// A text memo; its text is the node's comment.
class Memo : public Node {
    Q_OBJECT
    KORVAIN_NOTE_KIND(Type::MemoType, false)
public:
    explicit Memo(QObject *parent = nullptr);

    QJsonValue toOldJson() const override;
    void fromOldJson(const QJsonValue &json) override;
    void fromValueJson(const QJsonObject &json) override;
    QJsonObject toValueJson() const;
};

} // namespace note
} // namespace logic
