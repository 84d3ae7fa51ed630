#pragma once

#include "contacts/CLDeclarations.h"
#include "contacts/IdIndex.h"
#include "contacts/ZDModelAbstract.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QMultiMap>
#include <QObject>
#include <QPointer>
#include <QVector>

class ContactListOrganizer;
class ZDBaseChat;
class ZD_Chat;
class ZD_Group;
class ZD_User;

// The logged-in account's contacts, contact groups and group chats, plus the users known only as
// chat members. Owns every item it holds and forwards their change signals, so that views connect
// once. Items are deleted only here, and always later (deleteLater): whoever holds a pointer gets
// until the event loop runs to drop it.
class ContactList : public QObject {
    Q_OBJECT
public:
    using Users = QVector<ZD_User *>;
    using Chats = QVector<ZD_Chat *>;

    static ContactList *instance();
    static ZD_User *currentUser();

    void setMyId(int id) { myId = id; }
    bool isMyId(int id) const { return id == myId; }
    void setMe(ZD_User *user) { me = user; }

    Users users() const { return userList; }
    QVector<ZD_Group *> groups() const { return groupList; }
    Chats chats() const { return chatList; }
    QVector<ZD_User *> chatOnlyUsers() const { return chatOnlyUserList; }

    // Reads a "contact_list" reply for the account ServerParameters names. A list for the account
    // already held updates the items in place, so that their keys and every pointer to them stay
    // good; any other list replaces everything.
    void loadContactList(const QJsonObject &reply);
    // Announces sgAboutToClear, then lets every item go with deleteLater.
    void clear(int ownId);

    void addUser(ZD_User *user);
    void addGroup(ZD_Group *group);
    void addChat(ZD_Chat *chat);

    ZD_User *findUser(int id) const;
    ZD_Group *findGroup(int id) const;
    ZD_Chat *findChat(int id) const;
    ZD_User *findChatOnlyUser(int id) const;
    // kind 0 a contact, 1 a chat
    ZDBaseChat *findItem(int id, int kind) const;

    // The user stays known, with the auth type "deleted".
    void deleteUser(ZD_User *user);
    void removeGroup(ZD_Group *group);
    void removeChat(ZD_Chat *chat);

    void addChatMemberWhenKnown(ZD_Chat *chat, int contactId);
    // The chat no longer waits for these ids (its member list is read anew).
    void stopWaiting(ZD_Chat *chat, const QVector<int> &contactIds);
    // Asks once more for every member still waited for: for a handler of the answers that came
    // up after the list was read.
    void askForWaitingMembers();
    // Takes ownership of `user` as a chat-only user.
    void resolvePendingChatMember(ZD_User *user);
    QMultiMap<int, ZD_Chat *> pendingChatMembers() const { return pending; }

    // The organised items stay valid until the next request for the same organiser.
    const ZDModelList &organizedItems(int ownId);
    const ZDModelList &organizedItems(int mode, int ownId);
    int viewMode() const { return organizerMode; }
    // Every conversation's unread counter added up, as sgUpdateUnread tells it.
    int unreadSum() const;

    // Changes made together (a frame's counters, a list updated in place): the views take them
    // as one, when the outermost batch ends, instead of a row and a re-sort at a time.
    class Batch {
    public:
        explicit Batch(ContactList *list);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        ContactList *const list;
    };

public slots:
    void countSumUnread();
    // Log-out and every drop of the application page: nothing of the account may stay behind.
    void clearAtLogout();

signals:
    void sgUpdateUnread(int count);
    void sgUserAdded(ZD_User *model);
    void sgDeleteUser(ZD_User *model);
    void sgGroupAdded(ZD_Group *model);
    void sgItemNameChanged(ZDModelAbstract *model, QString name);
    void sgChatLastTimeMsgChanged(ZDBaseChat *chat, QDateTime time);
    void sgChatUnreadCountChanged(ZDBaseChat *chat, int count);
    void sgUserStatusChanged(ZD_User *user, CLDeclarations::Status status);
    void sgUserAuthTypeChanged(ZD_User *user, CLDeclarations::AuthType authType);
    void requestContactForChat(int contactId);
    void sgGetGroupInfo(const ZD_User *user, int task_no);
    // Every item is about to go: holders drop their pointers now.
    void sgAboutToClear();
    // A reloaded list no longer has this chat; it is removed right after.
    void sgChatRemoved(ZD_Chat *chat);
    void sgBatchStarted();
    void sgBatchFinished();

private:
    explicit ContactList(QObject *parent = nullptr);
    Q_DISABLE_COPY(ContactList)

    void updateInPlace(const QJsonObject &reply, int ownId);
    void placeInGroup(ZD_User *user);
    void regroup(ZD_User *user, int oldGroupId, CLDeclarations::AuthType oldAuthType);
    const ZDModelList &organize(int mode, int ownId, bool explicitMode);

    int myId = -1;
    int batches = 0; // nested
    ZD_User *me = nullptr;
    Users userList;
    QVector<ZD_Group *> groupList;
    Chats chatList;
    QVector<ZD_User *> chatOnlyUserList;
    QMultiMap<int, ZD_Chat *> pending;

    QHash<int, QHash<int, ContactListOrganizer *>> organizers;
    int organizerMode = 0;

    mutable IdIndex<ZD_User> userIndex;
    mutable IdIndex<ZD_Group> groupIndex;
    mutable IdIndex<ZD_Chat> chatIndex;
    mutable IdIndex<ZD_User> chatOnlyUserIndex;

    // Chats that members joined since the event loop last ran: told once, then.
    void tellMembersJoined();
    QHash<ZD_Chat *, QPointer<ZD_Chat>> membersJoined;
};
