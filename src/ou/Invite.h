/*
 * Declares an invitation whose properties announce their changes through signals. Its unit is kept
 * in two forms, the id read from JSON and a pointer to the object, and the two are set by
 * different calls. Code that needs the unit itself has to load the invitation, resolve it against
 * the storage and then check that a unit was found.
 */
#pragma once

#include "app/EmailValue.h"
#include "ou/KorvainObject.h"

#include <QDateTime>

namespace logic {

namespace ou {
class OrganizationalUnit;
class Storage;
} // namespace ou

// One invitation into a unit: the code the server issued and the address to send it to.
class Invite : public KorvainObject {
    Q_OBJECT
    Q_PROPERTY(logic::ou::OrganizationalUnit *unit READ unit WRITE setUnit NOTIFY unitChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(EmailValue email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(QDateTime created READ created WRITE setCreated NOTIFY createdChanged)
    Q_PROPERTY(QDateTime ttl READ ttl WRITE setTtl NOTIFY ttlChanged)
public:
    // Q_INVOKABLE lets the meta-object system construct an invitation through
    // QMetaObject::newInstance.
    Q_INVOKABLE explicit Invite(QObject *parent = nullptr);

    ou::OrganizationalUnit *unit() const { return m_unit; }
    // The id from the last fromJson; setUnit leaves it alone, so it can differ from unit()->id().
    int unitId() const { return m_unitId; }
    QString description() const { return m_description; }
    QString code() const { return m_code; }
    EmailValue email() const { return EmailValue(m_email.value().toLower()); }
    QString state() const { return m_state; }
    QDateTime created() const { return m_created; }
    QDateTime ttl() const { return m_ttl; }

    // Also true once setUnit has been given a unit, without a call to resolve.
    Q_INVOKABLE bool isResolve() const { return m_unit != nullptr; }
    void resolve(ou::Storage *storage);

    void fromJson(const QJsonValue &json) override;
    QJsonValue toJson() const override;

public slots:
    // Checks no field, so an empty code or email passes too.
    bool isValid() const override { return true; }
    void setUnit(logic::ou::OrganizationalUnit *unit);
    void setDescription(const QString &description);
    void setCode(const QString &code);
    void setEmail(const EmailValue &email);
    void setState(const QString &state);
    void setCreated(const QDateTime &created);
    void setTtl(const QDateTime &ttl);

signals:
    void unitChanged(logic::ou::OrganizationalUnit *unit);
    void descriptionChanged(const QString &description);
    void codeChanged(const QString &code);
    void emailChanged(const EmailValue &email);
    void stateChanged(const QString &state);
    void createdChanged(const QDateTime &created);
    void ttlChanged(const QDateTime &ttl);

private:
    // Borrowed from the storage or from the caller of setUnit; the invitation does not delete it.
    ou::OrganizationalUnit *m_unit = nullptr;
    int m_unitId = -1;
    QString m_description;
    QString m_code;
    EmailValue m_email;
    QString m_state;
    // Must stay declared before m_ttl: the constructor copies it into m_ttl, and members are
    // initialised in declaration order.
    QDateTime m_created;
    QDateTime m_ttl;
};

} // namespace logic
