#pragma once

#include "contacts/ZDModelAbstract.h"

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
    QVector<ZD_User *> members() const { return memberList; }

signals:
    void sgMembersChanged(ZD_User *user);

private:
    QVector<ZD_User *> memberList;
};
