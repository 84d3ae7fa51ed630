#include "contacts/ContactList.h"

#include "app/ServerParameters.h"
#include "common/Helpers.h"
#include "contacts/ContactListOrganizer.h"
#include "contacts/ZD_ByAlphabet.h"
#include "contacts/ZD_ByAlphabetUsers.h"
#include "contacts/ZD_ByGroups.h"
#include "contacts/ZD_ByGroups_LastMessage.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_Chats.h"
#include "contacts/ZD_Group.h"
#include "contacts/ZD_User.h"
#include "core/crypto/ZD_Crypt.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <utility>

namespace {
// Chats whose name is blank are not shown anywhere, so they are not taken.
bool hasChatName(const QJsonObject &chat)
{
    const auto it = chat.constFind(QLatin1String("name"));
    return it != chat.constEnd() && !jsonToString(*it).trimmed().isEmpty();
}

ZD_Group *defaultGroup()
{
    return new ZD_Group(0, QCoreApplication::translate("WSClient", "Без группы"));
}
} // namespace

ContactList::ContactList(QObject *parent)
    : QObject(parent)
{
}

ContactList *ContactList::instance()
{
    // Kept until the process ends: items and their keys are reached through it from everywhere.
    static ContactList *list = new ContactList;
    return list;
}

ZD_User *ContactList::currentUser()
{
    return instance()->me;
}

void ContactList::loadContactList(const QJsonObject &reply)
{
    const int ownId = ServerParameters::instance()->myUserId();
    if (myId != -1 && myId == ownId) {
        updateInPlace(reply, ownId);
        return;
    }

    clear(ownId);
    setMyId(ownId);
    addGroup(defaultGroup());
    const QJsonArray groupArray = reply.value(QLatin1String("groups")).toArray();
    for (const QJsonValue &group : groupArray)
        addGroup(new ZD_Group(group.toObject()));

    const QJsonArray userArray = reply.value(QLatin1String("users")).toArray();
    userList.reserve(userArray.size());
    bool meFound = false;
    for (const QJsonValue &value : userArray) {
        auto *user = new ZD_User(value.toObject());
        if (!meFound && user->id() == ownId) {
            setMe(user);
            meFound = true;
        }
        addUser(user);
    }

    const QJsonArray chatArray = reply.value(QLatin1String("chats")).toArray();
    for (const QJsonValue &value : chatArray) {
        const QJsonObject chat = value.toObject();
        if (hasChatName(chat))
            addChat(new ZD_Chat(chat));
    }
}

ContactList::Batch::Batch(ContactList *list)
    : list(list)
{
    if (list->batches++ == 0)
        emit list->sgBatchStarted();
}

ContactList::Batch::~Batch()
{
    if (--list->batches == 0)
        emit list->sgBatchFinished();
}

void ContactList::updateInPlace(const QJsonObject &reply, int ownId)
{
    const Batch together(this);
    // The chats' members are read anew below; a wait that no chat renews is stale.
    pending.clear();

    if (!findGroup(0))
        addGroup(defaultGroup());
    QSet<int> groupIds;
    const QJsonArray groupArray = reply.value(QLatin1String("groups")).toArray();
    for (const QJsonValue &value : groupArray) {
        const QJsonObject json = value.toObject();
        const int id = jsonToInt(json.value(QLatin1String("id")));
        groupIds.insert(id);
        if (ZD_Group *group = findGroup(id))
            group->fromJson(json);
        else
            addGroup(new ZD_Group(json));
    }
    for (ZD_Group *group : groups()) {
        if (group->id() != 0 && !groupIds.contains(group->id()))
            removeGroup(group);
    }

    QSet<int> userIds;
    const QJsonArray userArray = reply.value(QLatin1String("users")).toArray();
    for (const QJsonValue &value : userArray) {
        const QJsonObject json = value.toObject();
        const int id = jsonToInt(json.value(QLatin1String("id")));
        userIds.insert(id);
        ZD_User *user = findUser(id);
        if (user) {
            const int oldGroupId = user->groupId();
            const CLDeclarations::AuthType oldAuthType = user->authType();
            user->fromJson(json);
            regroup(user, oldGroupId, oldAuthType);
        } else {
            user = new ZD_User(json);
            addUser(user);
        }
        if (!me && id == ownId)
            setMe(user);
    }
    for (ZD_User *user : users()) {
        if (!userIds.contains(user->id()) && user->authType() != CLDeclarations::Deleted)
            deleteUser(user);
    }

    QSet<int> chatIds;
    const QJsonArray chatArray = reply.value(QLatin1String("chats")).toArray();
    for (const QJsonValue &value : chatArray) {
        const QJsonObject json = value.toObject();
        if (!hasChatName(json))
            continue;
        const int id = jsonToInt(json.value(QLatin1String("id")));
        chatIds.insert(id);
        if (ZD_Chat *chat = findChat(id))
            chat->fromJson(json);
        else
            addChat(new ZD_Chat(json));
    }
    for (ZD_Chat *chat : chats()) {
        if (!chatIds.contains(chat->id())) {
            emit sgChatRemoved(chat);
            removeChat(chat);
        }
    }
}

void ContactList::clear(int ownId)
{
    emit sgAboutToClear();

    pending.clear();
    auto release = [](ZDModelAbstract *item) {
        item->setHolder(nullptr);
        item->deleteLater();
    };
    for (ZD_User *user : qAsConst(userList))
        release(user);
    userList.clear();
    userIndex.invalidate();
    for (ZD_Group *group : qAsConst(groupList))
        release(group);
    groupList.clear();
    groupIndex.invalidate();
    for (ZD_Chat *chat : qAsConst(chatList))
        release(chat);
    chatList.clear();
    chatIndex.invalidate();
    for (ZD_User *user : qAsConst(chatOnlyUserList))
        release(user);
    chatOnlyUserList.clear();
    chatOnlyUserIndex.invalidate();
    membersJoined.clear();

    qDeleteAll(organizers.take(ownId));

    myId = -1;
    me = nullptr;
}

void ContactList::clearAtLogout()
{
    clear(myId);
    ServerParameters *parameters = ServerParameters::instance();
    parameters->setPrivateKey(QByteArray());
    parameters->clearPrivateKeyKey();
    // Late replies to the account's key requests must not act in the next session, and its
    // parsed private key must not outlive the text it came from.
    ZD_Crypt::instance()->dropPendingRequests();
}

void ContactList::addUser(ZD_User *user)
{
    userList.append(user);
    userIndex.added(user);
    if (user->authType() != CLDeclarations::Undefined)
        placeInGroup(user);

    user->setHolder(this);
    emit sgUserAdded(user);
}

void ContactList::placeInGroup(ZD_User *user)
{
    ZD_Group *group = findGroup(user->groupId());
    if (!group) {
        user->resetGroupId();
        group = findGroup(0);
    }
    if (group)
        group->addMember(user);
}

void ContactList::regroup(ZD_User *user, int oldGroupId, CLDeclarations::AuthType oldAuthType)
{
    const bool wasGrouped = oldAuthType != CLDeclarations::Undefined;
    const bool grouped = user->authType() != CLDeclarations::Undefined;
    if (wasGrouped && (!grouped || oldGroupId != user->groupId())) {
        ZD_Group *old = findGroup(oldGroupId);
        if (old && old->hasMember(user))
            old->removeMember(user);
    }
    if (grouped)
        placeInGroup(user);
}

void ContactList::addGroup(ZD_Group *group)
{
    groupList.append(group);
    groupIndex.added(group);
    group->setHolder(this);
}

void ContactList::addChat(ZD_Chat *chat)
{
    chatList.append(chat);
    chatIndex.added(chat);
    chat->setHolder(this);
}

ZD_User *ContactList::findUser(int id) const
{
    return userIndex.find(userList, id);
}

ZD_Group *ContactList::findGroup(int id) const
{
    return groupIndex.find(groupList, id);
}

ZD_Chat *ContactList::findChat(int id) const
{
    return chatIndex.find(chatList, id);
}

ZD_User *ContactList::findChatOnlyUser(int id) const
{
    return chatOnlyUserIndex.find(chatOnlyUserList, id);
}

ZDBaseChat *ContactList::findItem(int id, int kind) const
{
    switch (kind) {
    case 0:
        return findUser(id);
    case 1:
        return findChat(id);
    default:
        return nullptr;
    }
}

void ContactList::deleteUser(ZD_User *user)
{
    if (!user)
        return;
    if (ZD_Group *group = findGroup(user->groupId()))
        group->removeMember(user);
    user->setAuthType(CLDeclarations::Deleted);
    emit sgDeleteUser(user);
}

void ContactList::removeGroup(ZD_Group *group)
{
    if (!group)
        return;
    for (ZD_User *member : group->members())
        member->resetGroupId();
    groupList.removeAll(group);
    groupIndex.invalidate();
    group->setHolder(nullptr);
    group->deleteLater();
}

void ContactList::removeChat(ZD_Chat *chat)
{
    if (!chat)
        return;
    chatList.removeAll(chat);
    chatIndex.invalidate();
    chat->setHolder(nullptr);
    // A member arriving later must not be handed to a chat that is gone.
    for (auto it = pending.begin(); it != pending.end();) {
        if (it.value() == chat)
            it = pending.erase(it);
        else
            ++it;
    }
    chat->deleteLater();
    countSumUnread();
}

int ContactList::unreadSum() const
{
    qint64 sum = 0;
    for (ZD_User *user : qAsConst(userList))
        sum += user->unreadCount();
    for (ZD_Chat *chat : qAsConst(chatList))
        sum += chat->unreadCount();
    return ZDBaseChat::boundedUnread(sum);
}

void ContactList::countSumUnread()
{
    emit sgUpdateUnread(unreadSum());
}

void ContactList::addChatMemberWhenKnown(ZD_Chat *chat, int contactId)
{
    const bool firstWait = !pending.contains(contactId);
    pending.insert(contactId, chat);
    if (firstWait)
        emit requestContactForChat(contactId);
}

void ContactList::stopWaiting(ZD_Chat *chat, const QVector<int> &contactIds)
{
    for (int id : contactIds)
        pending.remove(id, chat);
}

void ContactList::askForWaitingMembers()
{
    const QList<int> ids = pending.uniqueKeys();
    for (int id : ids)
        emit requestContactForChat(id);
}

void ContactList::resolvePendingChatMember(ZD_User *user)
{
    const int id = user->id();
    // values() lists the latest wait first; members join in the order the chats asked.
    QList<ZD_Chat *> waiting = pending.values(id);
    std::reverse(waiting.begin(), waiting.end());
    for (ZD_Chat *chat : qAsConst(waiting))
        chat->addMember(user, QStringLiteral("in"));
    pending.remove(id);
    chatOnlyUserList.append(user);
    chatOnlyUserIndex.added(user);
    // Pages built while the member was unknown show the count and names anew: once for all the
    // members that arrive together, however many they are.
    const bool due = !membersJoined.isEmpty();
    for (ZD_Chat *chat : qAsConst(waiting)) {
        if (!membersJoined.contains(chat))
            membersJoined.insert(chat, QPointer<ZD_Chat>(chat));
    }
    if (!due && !membersJoined.isEmpty())
        QMetaObject::invokeMethod(this, &ContactList::tellMembersJoined, Qt::QueuedConnection);
}

void ContactList::tellMembersJoined()
{
    const QHash<ZD_Chat *, QPointer<ZD_Chat>> joined = std::exchange(membersJoined, {});
    for (const QPointer<ZD_Chat> &chat : joined) {
        if (chat)
            emit chat->sgChatUpdate();
    }
}

const ZDModelList &ContactList::organizedItems(int ownId)
{
    return organize(organizerMode, ownId, false);
}

const ZDModelList &ContactList::organizedItems(int mode, int ownId)
{
    return organize(mode, ownId, true);
}

const ZDModelList &ContactList::organize(int mode, int ownId, bool explicitMode)
{
    ContactListOrganizer *&organizer = organizers[ownId][mode];
    if (!organizer) {
        switch (mode) {
        case 0:
            organizer = new ZD_ByGroups(this, ownId);
            break;
        case 1:
            organizer = new ZD_ByAlphabet(this, ownId);
            break;
        case 2:
            organizer = new ZD_ByGroups_LastMessage(this, ownId);
            break;
        case 4:
            if (explicitMode) {
                organizer = new ZD_ByAlphabetUsers(this, ownId);
                break;
            }
            Q_FALLTHROUGH();
        default:
            organizer = new ZD_Chats(this, ownId);
            break;
        }
    }
    organizer->organize();
    return organizer->items();
}
