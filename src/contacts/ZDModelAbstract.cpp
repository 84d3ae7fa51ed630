/*
 * Holds an entry's id and trimmed name and turns them into JSON. A rename is signalled through the
 * holding list first, then by the item, even if the name is the same. toString goes through the
 * virtual toJson, so it includes the fields a subclass adds.
 */
#include "contacts/ZDModelAbstract.h"

#include "app/ServerParameters.h"
#include "contacts/ContactList.h"

#include <QJsonDocument>

quint64 ZDModelAbstract::idChanges = 0;

ZDModelAbstract::ZDModelAbstract(int id, const QString &name, QObject *parent)
    : QObject(parent)
    , itemId(id)
    , itemName(name.trimmed())
{
}

void ZDModelAbstract::setId(int id)
{
    // Setting the same id again leaves the count alone, so an index by id need not be rebuilt.
    if (id != itemId)
        ++idChanges;
    itemId = id;
}

void ZDModelAbstract::setName(const QString &name)
{
    itemName = name.trimmed();
    if (holder)
        emit holder->sgItemNameChanged(this, itemName);
    emit sgNameChanged(this, itemName);
}

QJsonObject ZDModelAbstract::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("id"), itemId);
    json.insert(QStringLiteral("account_id"), ServerParameters::instance()->myUserId());
    json.insert(QStringLiteral("name"), itemName);
    return json;
}

QString ZDModelAbstract::toString() const
{
    return QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}
