#pragma once

#include "contacts/ZDBaseChat.h"

#include <QMap>
#include <QVector>

class ZD_User;

// A group chat. Its owner and members are items of ContactList; the chat never owns them.
class ZD_Chat : public ZDBaseChat {
    Q_OBJECT
public:
    explicit ZD_Chat(const QJsonObject &json, QObject *parent = nullptr);

    // Members unknown to ContactList wait there until the server has sent them.
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const override;

    ZD_User *owner() const { return ownerUser; }
    int ownerId() const;
    QString ownerLogin() const;
    QString ownerName() const;

    // No duplicate check: the member list mirrors the chat's "users".
    void addMember(ZD_User *user, const QString &state);
    // As the server's records of the chat say: its owner and its "users", those ContactList has
    // not received yet among them. Nothing else makes anyone a member.
    bool hasMember(int userId) const;
    ZDModelList members() const { return memberList; }
    QMap<ZD_User *, QString> memberStates() const { return stateOfMember; }

signals:
    void sgChatUpdate();
    void sgUnblockPanel();
    // The member list was read anew and differs from the one before.
    void sgMembersChanged();
    // One member joined at the end of the list.
    void sgMemberAdded(ZD_User *user);

private:
    void appendMember(ZD_User *user, const QString &state);

    ZD_User *ownerUser = nullptr;
    int ownerUserId = 0;
    ZDModelList memberList;
    QVector<int> memberIds;
    QVector<int> awaited; // the ids of the last "users" the contact list did not know
    QMap<ZD_User *, QString> stateOfMember;
};
