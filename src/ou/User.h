/*
 * Holds one user's account data and offers it through Qt's property system, with a change signal
 * for each property that can be written. Most getters return the field as it is; email is
 * lower-cased on the way out, and the last-online time is built from stored seconds. Group and
 * admin-unit membership stays outside the properties, in two public lists with append and remove
 * methods beside them. fromJson and toJson override the base class's conversion, so a new
 * persistent field has to be considered in both.
 */
#pragma once

#include "app/EmailValue.h"
#include "app/LatinValue.h"
#include "app/PasswordValue.h"
#include "app/StringValue.h"
#include "ou/BaseObject.h"

#include <QDateTime>

namespace logic {
namespace ou {

// A member of the organisation as its administrators see it.
class User : public BaseObject {
    Q_OBJECT
    Q_PROPERTY(LatinValue login READ login WRITE setLogin NOTIFY loginChanged)
    Q_PROPERTY(EmailValue email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(bool isEnable READ isEnable WRITE setEnable NOTIFY enableChanged)
    Q_PROPERTY(bool isAdmin READ isAdmin WRITE setAdmin NOTIFY adminChanged)
    Q_PROPERTY(int maxSpace READ maxSpace WRITE setMaxSpace NOTIFY maxSpaceChanged)
    Q_PROPERTY(int usedSpace READ usedSpace WRITE setUsedSpace NOTIFY usedSpaceChanged)
    Q_PROPERTY(PasswordValue password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QDateTime lastOnline READ lastOnline CONSTANT)
    Q_PROPERTY(int partner READ partner CONSTANT)
    Q_PROPERTY(StringValue company READ company WRITE setCompany NOTIFY companyChanged)
    Q_PROPERTY(StringValue position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(StringValue department READ department WRITE setDepartment NOTIFY departmentChanged)
    Q_PROPERTY(bool showLogin READ showLogin CONSTANT)
public:
    // Q_INVOKABLE lets the meta-object system construct a User through QMetaObject::newInstance.
    Q_INVOKABLE explicit User(QObject *parent = nullptr);

    LatinValue login() const { return m_login; }
    EmailValue email() const { return EmailValue(m_email.value().toLower()); }
    bool isEnable() const { return m_isEnable; }
    bool isAdmin() const { return m_isAdmin; }
    int maxSpace() const { return m_maxSpace; }
    int usedSpace() const { return m_usedSpace; }
    PasswordValue password() const { return m_password; }
    // Kept as seconds and turned into local time only when read: the load stays cheap.
    QDateTime lastOnline() const;
    // The property is CONSTANT and has no setter: a binding reads it once and does not follow a
    // later change.
    int partner() const { return m_partner; }
    StringValue company() const { return m_company; }
    StringValue position() const { return m_position; }
    StringValue department() const { return m_department; }
    bool showLogin() const;

    Q_INVOKABLE bool isCurrentUser() const;

    void appendGroup(SecurityGroup *group, bool recursive);
    void removeGroup(SecurityGroup *group, bool recursive);
    void appendAdminUnit(OrganizationalUnit *unit, bool recursive);
    void removeAdminUnit(OrganizationalUnit *unit, bool recursive);

    // A QObject cannot be copied by constructor or assignment, so duplicating a user needs a
    // method of its own.
    User *clone() const;
    LinkUser *link();

    void fromJson(const QJsonValue &json) override;
    QJsonValue toJson() const override;

    LinkUnitList adminUnits;
    GroupList groups;

public slots:
    // Holds whatever the fields contain: an empty login or email does not make a user invalid.
    bool isValid() const override { return true; }
    // The two pointer overloads match a bare nullptr equally well, so such a call does not
    // compile; unsetOwner takes no pointer.
    void setOwner(logic::ou::LinkUnit *link, bool recursive = true) override;
    void setOwner(logic::ou::OrganizationalUnit *unit, bool recursive = true) override;
    void unsetOwner(bool recursive = true) override;
    void setLogin(const LatinValue &login);
    void setEmail(const EmailValue &email);
    void setEnable(bool enable);
    void setAdmin(bool admin);
    // The forms without arguments suit signals that carry no value. Because the name is
    // overloaded, connecting by member pointer needs qOverload to pick one.
    void setEnable() { setEnable(true); }
    void setDisable() { setEnable(false); }
    void setAdmin() { setAdmin(true); }
    void setSimpleUser() { setAdmin(false); }
    void setMaxSpace(int space);
    void setUsedSpace(int space);
    void setPassword(const PasswordValue &password);
    void setCompany(const StringValue &company);
    void setPosition(const StringValue &position);
    void setDepartment(const StringValue &department);

signals:
    void loginChanged(const LatinValue &login);
    void emailChanged(const EmailValue &email);
    void enableChanged(bool enable);
    void adminChanged(bool admin);
    void maxSpaceChanged(int space);
    void usedSpaceChanged(int space);
    void passwordChanged(const PasswordValue &password);
    void companyChanged(const StringValue &company);
    void positionChanged(const StringValue &position);
    void departmentChanged(const StringValue &department);

private:
    LatinValue m_login;
    EmailValue m_email;
    bool m_isEnable = true;
    bool m_isAdmin = false;
    qint64 m_lastOnlineSecs = 0;
    // A flag of its own, since 0 is also a possible number of seconds and could not by itself mean
    // "no time known".
    bool m_hasLastOnline = false;
    int m_maxSpace = 0;
    int m_usedSpace = 0;
    PasswordValue m_password{QString(), true};
    int m_partner = 0;
    StringValue m_company;
    StringValue m_position;
    StringValue m_department;
    LinkUser *m_link = nullptr;
};

} // namespace ou
} // namespace logic
