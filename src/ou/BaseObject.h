#pragma once

#include "ou/KorvainObject.h"
#include "ou/LinkUnit.h"
#include "ou/OuLists.h"

class QJsonObject;

namespace logic {
namespace ou {

// What units, groups and users share: the link to the unit they belong to and the server's
// "editable" flag.
class BaseObject : public KorvainObject {
    Q_OBJECT
    Q_PROPERTY(logic::ou::LinkUnit *owner READ owner CONSTANT)
    Q_PROPERTY(bool isEditable READ isEditable CONSTANT)
public:
    explicit BaseObject(QObject *parent = nullptr);
    ~BaseObject() override;

    // Made on first use: a load makes some ten thousand objects, and most never show it.
    LinkUnit *owner() const;
    // The owner link's id and unit, without making that object; the same state owner() shows.
    LinkObject<OrganizationalUnit> &ownerLink()
    {
        return ownerSource->ownerObject ? *ownerSource->ownerObject : ownerSource->ownerState;
    }
    const LinkObject<OrganizationalUnit> &ownerLink() const
    {
        return ownerSource->ownerObject ? *ownerSource->ownerObject : ownerSource->ownerState;
    }
    // The unit of the owner link, or null.
    OrganizationalUnit *ownerUnit() const;
    // The owner link's unit id when resolved, else the link's own id.
    int ownerId() const;
    bool isEditable() const { return m_isEditable; }
    void setEditable(bool editable) { m_isEditable = editable; }

public slots:
    virtual void setOwner(logic::ou::LinkUnit *link, bool recursive = true) = 0;
    virtual void setOwner(logic::ou::OrganizationalUnit *unit, bool recursive = true) = 0;
    virtual void unsetOwner(bool recursive = true) = 0;

signals:
    void ownerChanged(logic::ou::LinkUnit *owner);

protected:
    enum class Kind { Unit, Group, User };
    // The shared owner-change steps; the kind says which list of the owner unit takes us.
    void changeOwner(LinkUnit *link, bool recursive, Kind kind);
    void changeOwner(OrganizationalUnit *unit, bool recursive, Kind kind);
    void dropOwner(bool recursive, Kind kind);
    void handToOwner(Kind kind);
    // A clone shares its original's owner link.
    void shareOwnerOf(const BaseObject &original) { ownerSource = original.ownerSource; }
    // What units and groups read alike: id, name, the editable flag and the owner unit's id
    // under `ownerKey`, resolved later.
    void readCommon(const QJsonObject &json, QLatin1String ownerKey);
    // A clone of a unit or group takes the same and shares the owner link.
    void copyCommon(const BaseObject &original);

    bool m_isEditable = true;

private:
    BaseObject *ownerSource = this;
    LinkObject<OrganizationalUnit> ownerState;
    mutable LinkUnit *ownerObject = nullptr; // holds the state once made
};

} // namespace ou
} // namespace logic
