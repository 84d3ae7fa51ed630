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
    bool hasMember(ZD_User *user) const { return user && placeOf(user) >= 0; }
    // In the order they were added.
    QVector<ZD_User *> members() const;

signals:
    void sgMembersChanged(ZD_User *user);

private:
    int placeOf(ZD_User *user) const;

    // A list moves thousands of contacts between groups: each joins and leaves in constant time.
    // A member who left leaves a gap, closed when the members are next read.
    mutable QVector<ZD_User *> memberList;
    // Each member keeps its own place in memberList for one group; the places of members some
    // other group keeps already are kept here.
    mutable QHash<ZD_User *, int> placesElsewhere;
    mutable int gaps = 0;
    // Unique among the groups made, never 0: the members know their group by it, so a group
    // made later where a deleted one was is not taken for it.
    const int number;
};
