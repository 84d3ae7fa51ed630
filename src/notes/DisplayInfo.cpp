/*
 * Turns a title and type into compact JSON encrypted under the node's key, and reads them back.
 * The dates stay out of that JSON, so only assignment carries them across.
 */
#include "notes/DisplayInfo.h"

#include "common/Helpers.h"
#include "notes/NodeKey.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace logic {
namespace note {

DisplayInfo::DisplayInfo(const NodeKey *key)
    : key(key)
{
}

DisplayInfo::DisplayInfo(const QJsonValue &json, const NodeKey *key)
    : key(key)
{
    fromJson(json);
}

DisplayInfo &DisplayInfo::operator=(const DisplayInfo &other)
{
    type = other.type;
    title = other.title;
    created = other.created;
    changed = other.changed;
    return *this;
}

QString DisplayInfo::plainText() const
{
    const QJsonObject object{{QStringLiteral("title"), title}, {QStringLiteral("type"), type}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonValue DisplayInfo::toJson() const
{
    // Without a key the result is an empty string, so no title leaves here unencrypted.
    return key ? key->encrypt(plainText()) : QString();
}

void DisplayInfo::fromJson(const QJsonValue &json)
{
    if (!key)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(key->decrypt(json.toString()));
    if (!document.isObject())
        return;
    const QJsonObject object = document.object();
    title = object.value(QLatin1String("title")).toString();
    const QJsonValue kind = object.value(QLatin1String("type"));
    const int number = jsonNumberToInt(kind, -1);
    // A type outside 0 to 5, or one that is not a number, keeps the present value: 6 or the text
    // "3" changes the title alone.
    if (kind.isDouble() && number >= 0 && number <= 5)
        type = number;
}

} // namespace note
} // namespace logic
