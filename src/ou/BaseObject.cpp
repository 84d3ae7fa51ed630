#include "ou/BaseObject.h"

#include "ou/LinkUnit.h"
#include "ou/OrganizationalUnit.h"
#include "ou/SecurityGroup.h"
#include "ou/User.h"

namespace logic {
namespace ou {

BaseObject::BaseObject(QObject *parent)
    : KorvainObject(parent)
    , m_owner(&ownLink)
{
}

OrganizationalUnit *BaseObject::ownerUnit() const
{
    return m_owner->object();
}

int BaseObject::ownerId() const
{
    return m_owner->id();
}

void BaseObject::handToOwner(Kind kind)
{
    switch (kind) {
    case Kind::Unit:
        m_owner->appendChild(static_cast<OrganizationalUnit *>(this), false);
        break;
    case Kind::Group:
        m_owner->appendGroup(static_cast<SecurityGroup *>(this), false);
        break;
    case Kind::User:
        m_owner->appendUser(static_cast<User *>(this), false);
        break;
    }
}

void BaseObject::changeOwner(LinkUnit *link, bool recursive, Kind kind)
{
    // The link's content is taken over, not the link: the models hand out one shared link per
    // unit, and moving this object must never re-point that one.
    if (!link || link == m_owner ||
        (link->object() == m_owner->object() && link->storedId() == m_owner->storedId()))
        return;
    m_owner->assign(*link);
    if (kind == Kind::Unit && link->object())
        setParent(link->object());
    if (recursive)
        handToOwner(kind);
    emit ownerChanged(m_owner);
}

void BaseObject::changeOwner(OrganizationalUnit *unit, bool recursive, Kind kind)
{
    if (unit == m_owner->object())
        return;
    m_owner->setObjectOnly(unit);
    if (unit)
        m_owner->setStoredId(unit->id());
    if (kind == Kind::Unit && unit)
        setParent(unit);
    if (recursive)
        handToOwner(kind);
    emit ownerChanged(m_owner);
}

void BaseObject::dropOwner(bool recursive, Kind kind)
{
    if (recursive) {
        switch (kind) {
        case Kind::Unit:
            m_owner->removeChild(static_cast<OrganizationalUnit *>(this), false);
            break;
        case Kind::Group:
            m_owner->removeGroup(static_cast<SecurityGroup *>(this), false);
            break;
        case Kind::User:
            m_owner->removeUser(static_cast<User *>(this), false);
            break;
        }
    }
    m_owner->setObjectOnly(nullptr);
    m_owner->setStoredId(-1);
    if (kind == Kind::Unit)
        setParent(nullptr);
    emit ownerChanged(m_owner);
}

} // namespace ou
} // namespace logic

#include "moc_BaseObject.cpp"
