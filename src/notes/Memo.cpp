/*
 * Converts a memo between its text and two JSON shapes: an old one holding title, text and type,
 * and a value one holding the text alone under another key.
 */
#include "notes/Memo.h"

namespace logic {
namespace note {

Memo::Memo(QObject *parent)
    : Node(Type::MemoType, parent)
{
}

QJsonValue Memo::toOldJson() const
{
    return QJsonObject{{QStringLiteral("name"), name()},
                       {QStringLiteral("content"), m_comment},
                       {QStringLiteral("type"), QStringLiteral("note")}};
}

void Memo::fromOldJson(const QJsonValue &json)
{
    if (!json.isObject())
        return;
    const QJsonObject o = json.toObject();
    // A field that is absent or not a string reads as empty and overwrites the old text.
    displayInfo.title = text(o, "name");
    m_comment = text(o, "content");
    loaded = true;
}

void Memo::fromValueJson(const QJsonObject &json)
{
    m_comment = text(json, "comment");
}

QJsonObject Memo::toValueJson() const
{
    return QJsonObject{{QStringLiteral("comment"), m_comment}};
}

} // namespace note
} // namespace logic
