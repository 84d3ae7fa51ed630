#pragma once

#include <QList>

namespace logic {
namespace ou {

class OrganizationalUnit;
class SecurityGroup;
class User;
class LinkUnit;
class LinkUser;
class LinkGroup;

// Distinct list types so that each cache list and model names what it holds. None owns its
// elements.
class UnitList : public QList<OrganizationalUnit *> {
public:
    using QList<OrganizationalUnit *>::QList;
};
class GroupList : public QList<SecurityGroup *> {
public:
    using QList<SecurityGroup *>::QList;
};
class UserList : public QList<User *> {
public:
    using QList<User *>::QList;
};
class LinkUnitList : public QList<LinkUnit *> {
public:
    using QList<LinkUnit *>::QList;
};
class LinkUserList : public QList<LinkUser *> {
public:
    using QList<LinkUser *>::QList;
};
class LinkGroupList : public QList<LinkGroup *> {
public:
    using QList<LinkGroup *>::QList;
};

} // namespace ou
} // namespace logic
