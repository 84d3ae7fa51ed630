/*
 * Adds a picture to a list entry: the bytes are stored as given, signalled on every set, even when
 * unchanged, and written to JSON as text.
 */
#include "contacts/ZDIconListItem.h"

ZDIconListItem::ZDIconListItem(int id, const QString &name, QObject *parent)
    : ZDModelAbstract(id, name, parent)
{
}

void ZDIconListItem::setIconData(const QByteArray &data)
{
    icon = data;
    emit sgIconDataChanged(icon, name());
}

QJsonObject ZDIconListItem::toJson() const
{
    QJsonObject json = ZDModelAbstract::toJson();
    json.insert(QStringLiteral("icon"), QString::fromUtf8(icon));
    return json;
}
