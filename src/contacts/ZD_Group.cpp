/*
 * Keeps an ordered member list in which joining, leaving and looking up need no search through the
 * list. A member's index lives in the user object for the one group that holds it, and in this
 * group's hash otherwise. Leaving puts a null in the slot, so the other indexes stay valid until
 * members() closes the gaps and renumbers.
 */
#include "contacts/ZD_Group.h"

#include "common/Helpers.h"
#include "contacts/ZD_User.h"

#include <atomic>

namespace {
int newGroupNumber()
{
    static std::atomic<int> last{0};
    return ++last;
}
} // namespace

ZD_Group::ZD_Group(int id, const QString &name, QObject *parent)
    : ZDModelAbstract(id, name, parent)
    , number(newGroupNumber())
{
}

// Made with its id: an id set afterwards would make every lookup index by id stale.
ZD_Group::ZD_Group(const QJsonObject &json, QObject *parent)
    : ZDModelAbstract(jsonToInt(json.value(QLatin1String("id"))), QString(), parent)
    , number(newGroupNumber())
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

int ZD_Group::placeOf(ZD_User *user) const
{
    if (user->heldByGroup == number)
        return user->placeInGroup;
    return placesElsewhere.value(user, -1);
}

void ZD_Group::addMember(ZD_User *user)
{
    if (!user || hasMember(user))
        return;
    // The first group to add a user claims the fields inside the user; a group that comes later
    // must use its own hash.
    if (user->heldByGroup == 0) {
        user->heldByGroup = number;
        user->placeInGroup = memberList.size();
    } else {
        placesElsewhere.insert(user, memberList.size());
    }
    memberList.append(user);
    emit sgMembersChanged(user);
}

void ZD_Group::removeMember(ZD_User *user)
{
    if (user && user->heldByGroup == number) {
        // Erasing the entry here would shift each later member and make its stored index wrong.
        memberList[user->placeInGroup] = nullptr;
        user->heldByGroup = 0;
        user->placeInGroup = -1;
        ++gaps;
    } else if (user) {
        const auto at = placesElsewhere.find(user);
        if (at != placesElsewhere.end()) {
            memberList[*at] = nullptr;
            placesElsewhere.erase(at);
            ++gaps;
        }
    }
    emit sgMembersChanged(user);
}

QVector<ZD_User *> ZD_Group::members() const
{
    if (gaps > 0) {
        // Order survives: A, null, C becomes A, C, and C's index goes from 2 to 1.
        memberList.removeAll(nullptr);
        for (int i = 0; i < memberList.size(); ++i) {
            ZD_User *member = memberList.at(i);
            if (member->heldByGroup == number)
                member->placeInGroup = i;
            else
                placesElsewhere[member] = i;
        }
        gaps = 0;
    }
    return memberList;
}
