#include "contacts/ZD_Group.h"

#include "common/Helpers.h"
#include "contacts/ZD_User.h"

ZD_Group::ZD_Group(int id, const QString &name, QObject *parent)
    : ZDModelAbstract(id, name, parent)
{
}

ZD_Group::ZD_Group(const QJsonObject &json, QObject *parent)
    : ZDModelAbstract(0, QString(), parent)
{
    fromJson(json);
}

void ZD_Group::fromJson(const QJsonObject &json)
{
    setId(jsonToInt(json.value(QLatin1String("id"))));
    const QJsonValue name = json.value(QLatin1String("name"));
    if (!name.isNull())
        setName(jsonToString(name));
}

QJsonObject ZD_Group::toJson() const
{
    QJsonObject json = ZDModelAbstract::toJson();
    json.insert(QStringLiteral("type"), QStringLiteral("group"));
    return json;
}

void ZD_Group::addMember(ZD_User *user)
{
    if (memberList.contains(user))
        return;
    memberList.append(user);
    emit sgMembersChanged(user);
}

void ZD_Group::removeMember(ZD_User *user)
{
    memberList.removeAll(user);
    emit sgMembersChanged(user);
}
