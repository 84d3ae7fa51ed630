/*
 * Lets a user be referred to by id before the object is known. LinkObject keeps the id and the
 * pointer, and the calls here read through that pointer.
 */
#pragma once

#include "app/LatinValue.h"
#include "app/NotEmptyString.h"
#include "ou/LinkObject.h"
#include "ou/OuLists.h"

#include <QObject>

namespace logic {
namespace ou {

// Names a user by id.
class LinkUser : public QObject, public LinkObject<User> {
    Q_OBJECT
    Q_PROPERTY(LatinValue login READ login CONSTANT)
    Q_PROPERTY(NotEmptyString name READ name CONSTANT)
    Q_PROPERTY(logic::ou::User *object READ object CONSTANT)
public:
    explicit LinkUser(QObject *parent = nullptr);
    LinkUser(int id, QObject *parent);
    explicit LinkUser(User *user);

    // Without an object, login and name are built from the same fallback text.
    LatinValue login() const;
    NotEmptyString name() const;
    bool isEditable() const;

    void appendGroup(SecurityGroup *group, bool recursive);
};

} // namespace ou
} // namespace logic
