#pragma once

#include "contacts/ZDModelAbstract.h"

#include <QHash>
#include <QVector>

class ZD_User;

// A contact group of the account; id 0 is the default group. Does not own its members.
class ZD_Group : public ZDModelAbstract {
    Q_OBJECT
public:
    ZD_Group(int id, const QString &name, QObject *parent = nullptr);
    explicit ZD_Group(const QJsonObject &json, QObject *parent = nullptr);

    // A null "name" keeps the name, an absent one empties it.
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const override;

    void addMember(ZD_User *user);
    void removeMember(ZD_User *user);
    bool hasMember(ZD_User *user) const { return positions.contains(user); }
    // In the order they were added.
    QVector<ZD_User *> members() const;

signals:
    void sgMembersChanged(ZD_User *user);

private:
    // A list moves thousands of contacts between groups: each joins and leaves in constant time.
    // A member who left leaves a gap, closed when the members are next read.
    mutable QVector<ZD_User *> memberList;
    mutable QHash<ZD_User *, int> positions; // in memberList
    mutable int gaps = 0;
};
