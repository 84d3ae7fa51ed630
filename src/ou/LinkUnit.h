/*
 * Stands in for a unit that may not be loaded yet. The id and the pointer live in LinkObject; name
 * and path are read from the unit when it is there.
 */
#pragma once

#include "app/NotEmptyString.h"
#include "ou/LinkObject.h"
#include "ou/OuLists.h"

#include <QObject>

namespace logic {
namespace ou {

// Names a unit by id; forwards the graph operations to the unit once it is resolved.
class LinkUnit : public QObject, public LinkObject<OrganizationalUnit> {
    Q_OBJECT
    Q_PROPERTY(NotEmptyString name READ name CONSTANT)
    Q_PROPERTY(QString path READ path CONSTANT)
    Q_PROPERTY(logic::ou::OrganizationalUnit *object READ object CONSTANT)
public:
    explicit LinkUnit(QObject *parent = nullptr);
    LinkUnit(int id, QObject *parent);
    // The link becomes a QObject child of the unit and is deleted with it.
    explicit LinkUnit(OrganizationalUnit *unit);

    NotEmptyString name() const;
    QString path() const;
    bool isEditable() const;

    // These calls do nothing while the object is null, and pass `recursive` on unchanged.
    void appendChild(OrganizationalUnit *unit, bool recursive);
    void removeChild(OrganizationalUnit *unit, bool recursive);
    void appendGroup(SecurityGroup *group, bool recursive);
    void removeGroup(SecurityGroup *group, bool recursive);
    void appendUser(User *user, bool recursive);
    void removeUser(User *user, bool recursive);
    void appendLinkedGroup(SecurityGroup *group, bool recursive);
    void appendAdmin(User *user, bool recursive);
};

} // namespace ou
} // namespace logic
