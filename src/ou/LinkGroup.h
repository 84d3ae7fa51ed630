/*
 * Lets a security group be referred to by id before the object is known. LinkObject keeps the id
 * and the pointer; the calls declared here go through the pointer once it is set.
 */
#pragma once

#include "app/NotEmptyString.h"
#include "ou/LinkObject.h"
#include "ou/OuLists.h"

#include <QObject>

namespace logic {
namespace ou {

// Names a security group by id.
class LinkGroup : public QObject, public LinkObject<SecurityGroup> {
    Q_OBJECT
    Q_PROPERTY(NotEmptyString name READ name CONSTANT)
    Q_PROPERTY(logic::ou::SecurityGroup *object READ object CONSTANT)
public:
    explicit LinkGroup(QObject *parent = nullptr);
    LinkGroup(int id, QObject *parent);
    // The link becomes a QObject child of the group.
    explicit LinkGroup(SecurityGroup *group);

    NotEmptyString name() const;
    bool isEditable() const;

    void appendDiscoverable(SecurityGroup *group, bool recursive);
    void appendDiscoverableBy(SecurityGroup *group, bool recursive);
};

} // namespace ou
} // namespace logic
