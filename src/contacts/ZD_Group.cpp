#include "contacts/ZD_Group.h"

#include "common/Helpers.h"
#include "contacts/ZD_User.h"

ZD_Group::ZD_Group(int id, const QString &name, QObject *parent)
    : ZDModelAbstract(id, name, parent)
{
}

// Made with its id: an id set afterwards would make every lookup index by id stale.
ZD_Group::ZD_Group(const QJsonObject &json, QObject *parent)
    : ZDModelAbstract(jsonToInt(json.value(QLatin1String("id"))), QString(), parent)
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
    if (!user || positions.contains(user))
        return;
    positions.insert(user, memberList.size());
    memberList.append(user);
    emit sgMembersChanged(user);
}

void ZD_Group::removeMember(ZD_User *user)
{
    const auto at = positions.find(user);
    if (at != positions.end()) {
        memberList[*at] = nullptr;
        positions.erase(at);
        ++gaps;
    }
    emit sgMembersChanged(user);
}

QVector<ZD_User *> ZD_Group::members() const
{
    if (gaps > 0) {
        memberList.removeAll(nullptr);
        for (int i = 0; i < memberList.size(); ++i)
            positions[memberList.at(i)] = i;
        gaps = 0;
    }
    return memberList;
}
