/*
 * Reads a group chat from JSON and resolves its owner and members through ContactList. fromJson
 * changes only what the record names, so a partial record leaves the other fields as they were.
 * The listed ids are kept beside the resolved members, which lets hasMember answer for users not
 * yet known.
 */
#include "contacts/ZD_Chat.h"

#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"

#include <QJsonArray>
#include <QJsonDocument>

ZD_Chat::ZD_Chat(const QJsonObject &json, QObject *parent)
    : ZDBaseChat(jsonToInt(json.value(QLatin1String("id"))), QString(), parent)
{
    // The id is taken only at construction; fromJson does not touch it in later records.
    fromJson(json);
}

void ZD_Chat::fromJson(const QJsonObject &json)
{
    ContactList *list = ContactList::instance();

    auto it = json.constFind(QLatin1String("owner"));
    if (it != json.constEnd()) {
        // The id is kept besides the pointer, so ownerId() has an answer even when the owner is
        // not found.
        ownerUserId = jsonToInt(*it);
        ownerUser = list->findUser(ownerUserId);
    }
    it = json.constFind(QLatin1String("name"));
    if (it != json.constEnd())
        setName(jsonToString(*it));
    bool membersChanged = false;
    it = json.constFind(QLatin1String("users"));
    if (it != json.constEnd()) {
        // The copy is compared by pointers and their order: the same users sent again in the same
        // order do not raise sgMembersChanged.
        const ZDModelList before = memberList;
        memberList.clear();
        memberIds.clear();
        // The waits of the list read before go with it: a member named once waits once.
        list->stopWaiting(this, awaited);
        // Emptied only after stopWaiting, which needs the old ids to withdraw the waits.
        awaited.clear();
        const QJsonArray users = it->toArray();
        memberIds.reserve(users.size());
        for (const QJsonValue &element : users) {
            const int userId = jsonToInt(element);
            memberIds << userId;
            ZD_User *user = list->findUser(userId);
            if (!user)
                user = list->findChatOnlyUser(userId);
            if (user) {
                appendMember(user, QStringLiteral("in"));
            } else {
                awaited << userId;
                list->addChatMemberWhenKnown(this, userId);
            }
        }
        membersChanged = memberList != before;
    }
    it = json.constFind(QLatin1String("info"));
    if (it != json.constEnd()) {
        // "info" is a string that itself contains JSON. Text that does not parse gives an empty
        // object, and the icon stays as it was.
        const QJsonObject info = QJsonDocument::fromJson(it->toString().toUtf8()).object();
        const auto icon = info.constFind(QLatin1String("chat_icon"));
        if (icon != info.constEnd())
            setIconData(icon->toString().toUtf8());
    }
    it = json.constFind(QLatin1String("last_time_msg"));
    if (it != json.constEnd())
        setLastMessageTime(jsonToDateTime(*it));
    // Both signals wait until every field is read, so their receivers see the whole record.
    if (membersChanged)
        emit sgMembersChanged();
    emit sgChatUpdate();
}

QJsonObject ZD_Chat::toJson() const
{
    QJsonObject json = ZDModelAbstract::toJson();
    json.insert(QStringLiteral("type"), QStringLiteral("chat"));
    json.insert(QStringLiteral("chat_name"), name());
    json.insert(QStringLiteral("unread_num"), unreadCount());
    json.insert(QStringLiteral("icon"), QString::fromUtf8(iconData()));
    return json;
}

int ZD_Chat::ownerId() const
{
    // The owner's item comes first, as its id can change through setId after the record was read.
    return ownerUser ? ownerUser->id() : ownerUserId;
}

QString ZD_Chat::ownerLogin() const
{
    return ownerUser ? ownerUser->login() : QString();
}

QString ZD_Chat::ownerName() const
{
    return ownerUser ? ownerUser->name() : QString();
}

bool ZD_Chat::hasMember(int userId) const
{
    // ownerUserId is 0 until an owner is read; without the first test, id 0 would then pass as the
    // owner.
    return userId != 0 && (userId == ownerId() || memberIds.contains(userId));
}

void ZD_Chat::addMember(ZD_User *user, const QString &state)
{
    // memberIds is left alone, since only fromJson writes it: a user added here does not become a
    // member for hasMember by that.
    appendMember(user, state);
    emit sgMemberAdded(user);
}

void ZD_Chat::appendMember(ZD_User *user, const QString &state)
{
    memberList.append(user);
    stateOfMember.insert(user, state);
}
