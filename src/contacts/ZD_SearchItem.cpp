/*
 * Builds a search result from the id and name in a JSON object, and adds its type and search
 * fields to the base class's JSON when writing it out.
 */
#include "contacts/ZD_SearchItem.h"

#include "common/Helpers.h"

ZD_SearchItem::ZD_SearchItem(const QJsonObject &json, QObject *parent)
    : ZDIconListItem(jsonToInt(json.value(QLatin1String("id"))),
                     jsonToString(json.value(QLatin1String("name"))), parent)
{
}

QJsonObject ZD_SearchItem::toJson() const
{
    QJsonObject json = ZDIconListItem::toJson();
    json.insert(QStringLiteral("type"), QStringLiteral("searchItem"));
    json.insert(QStringLiteral("stype"), searchType);
    json.insert(QStringLiteral("info"), info);
    return json;
}
