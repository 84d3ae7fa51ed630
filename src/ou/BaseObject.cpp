/*
 * Keeps the link from a unit, group or user to the unit it belongs to, and keeps that unit's lists
 * in step when the link changes. The link's state lives in a plain member until someone asks for
 * the link object, which then takes the state over; ownerLink() reaches whichever is current. A
 * clone points at its original's link, so a change made through either is seen by both. The owner
 * setters share the steps here, and the kind tells them which list of the unit to use.
 */
#include "ou/BaseObject.h"

#include "common/Helpers.h"
#include "ou/LinkUnit.h"
#include "ou/OrganizationalUnit.h"
#include "ou/SecurityGroup.h"
#include "ou/User.h"

#include <QJsonObject>

namespace logic {
namespace ou {

BaseObject::BaseObject(QObject *parent)
    : KorvainObject(parent)
{
}

// Deletes only a link made for this object's own state. A clone uses its original's link without
// owning it.
BaseObject::~BaseObject()
{
    delete ownerObject;
}

// Creates the link object in the source, not in this object, so a clone and its original return
// the same one. From then on ownerState is no longer consulted, so a reference taken from
// ownerLink() before the first owner() call must not be used after it.
LinkUnit *BaseObject::owner() const
{
    BaseObject *source = ownerSource;
    if (!source->ownerObject) {
        auto *link = new LinkUnit();
        link->assign(source->ownerState);
        source->ownerObject = link;
    }
    return source->ownerObject;
}

OrganizationalUnit *BaseObject::ownerUnit() const
{
    return ownerLink().object();
}

int BaseObject::ownerId() const
{
    return ownerLink().id();
}

// Stores only the owner's id, since its unit may not have been read yet. A missing "editable"
// counts as false, although an object made locally starts out editable.
void BaseObject::readCommon(const QJsonObject &json, QLatin1String ownerKey)
{
    m_id = jsonNumberToInt(json.value(QLatin1String("id")));
    m_name.setValue(json.value(QLatin1String("name")).toString());
    m_isEditable = json.value(QLatin1String("editable")).toBool(false);
    // The old unit is cleared first; otherwise ownerId() would keep answering with that unit's id
    // instead of the one just read.
    ownerLink().setObjectOnly(nullptr);
    ownerLink().setStoredId(jsonNumberToInt(json.value(ownerKey), -1));
}

void BaseObject::copyCommon(const BaseObject &original)
{
    m_id = original.m_id;
    m_name = original.m_name;
    m_isEditable = original.m_isEditable;
    shareOwnerOf(original);
}

// Adds this object to the list of its present owner, so the link must already be updated. The
// false keeps the unit from setting the owner in turn. The casts are right only if kind matches
// the object's real class.
void BaseObject::handToOwner(Kind kind)
{
    OrganizationalUnit *up = ownerUnit();
    if (!up)
        return;
    switch (kind) {
    case Kind::Unit:
        up->appendChild(static_cast<OrganizationalUnit *>(this), false);
        break;
    case Kind::Group:
        up->appendGroup(static_cast<SecurityGroup *>(this), false);
        break;
    case Kind::User:
        up->appendUser(static_cast<User *>(this), false);
        break;
    }
}

void BaseObject::changeOwner(LinkUnit *link, bool recursive, Kind kind)
{
    // The link's content is taken over, not the link: the models hand out one shared link per
    // unit, and moving this object must never re-point that one.
    LinkObject<OrganizationalUnit> &own = ownerLink();
    // Nothing happens for a null link, for our own link object, or for one with the same unit and
    // stored id, so no signal is sent either.
    if (!link || link == ownerSource->ownerObject ||
        (link->object() == own.object() && link->storedId() == own.storedId()))
        return;
    own.assign(*link);
    // Units also follow their owner in the QObject tree; groups and users keep their parent.
    if (kind == Kind::Unit && link->object())
        setParent(link->object());
    if (recursive)
        handToOwner(kind);
    emit ownerChanged(owner());
}

// Does nothing if the unit is already the owner. Given null, it clears the unit but leaves the
// stored id, whereas dropOwner() resets both.
void BaseObject::changeOwner(OrganizationalUnit *unit, bool recursive, Kind kind)
{
    LinkObject<OrganizationalUnit> &own = ownerLink();
    if (unit == own.object())
        return;
    own.setObjectOnly(unit);
    if (unit)
        own.setStoredId(unit->id());
    if (kind == Kind::Unit && unit)
        setParent(unit);
    if (recursive)
        handToOwner(kind);
    emit ownerChanged(owner());
}

// The old unit is fetched before the link is cleared, because it is the one whose list must let go
// of this object. With recursive false that list is left to the caller.
void BaseObject::dropOwner(bool recursive, Kind kind)
{
    OrganizationalUnit *up = ownerUnit();
    if (recursive && up) {
        switch (kind) {
        case Kind::Unit:
            up->removeChild(static_cast<OrganizationalUnit *>(this), false);
            break;
        case Kind::Group:
            up->removeGroup(static_cast<SecurityGroup *>(this), false);
            break;
        case Kind::User:
            up->removeUser(static_cast<User *>(this), false);
            break;
        }
    }
    ownerLink().setObjectOnly(nullptr);
    // -1 is the id of an object without an owner, the same default readCommon() passes for the
    // owner key.
    ownerLink().setStoredId(-1);
    if (kind == Kind::Unit)
        setParent(nullptr);
    emit ownerChanged(owner());
}

} // namespace ou
} // namespace logic

#include "moc_BaseObject.cpp"
