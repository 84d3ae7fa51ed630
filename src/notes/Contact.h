/*
 * Declares a contact note with six string properties, each with its own field, getter, setter and
 * change signal, plus conversions for two JSON layouts. Both layouts cover all six, so a contact
 * read from one can be written as the other, apart from the title, which only the old layout
 * carries.
 */
#pragma once

#include "notes/Node.h"

namespace logic {
namespace note {

// A contact card.
class Contact : public Node {
    Q_OBJECT
    Q_PROPERTY(QString firstName READ firstName WRITE setFirstName NOTIFY firstNameChanged)
    Q_PROPERTY(QString secondName READ secondName WRITE setSecondName NOTIFY secondNameChanged)
    Q_PROPERTY(QString companyName READ companyName WRITE setCompanyName NOTIFY companyNameChanged)
    Q_PROPERTY(QString phoneNumber READ phoneNumber WRITE setPhoneNumber NOTIFY phoneNumberChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    KORVAIN_NOTE_KIND(Type::ContactType, false)
public:
    explicit Contact(QObject *parent = nullptr);

    QJsonValue toOldJson() const override;
    void fromOldJson(const QJsonValue &json) override;
    void fromValueJson(const QJsonObject &json) override;
    QJsonObject toValueJson() const;

    QString firstName() const { return m_firstName; }
    QString secondName() const { return m_secondName; }
    QString companyName() const { return m_companyName; }
    QString phoneNumber() const { return m_phoneNumber; }
    QString email() const { return m_email; }
    QString address() const { return m_address; }

    // Plain methods rather than slots: the property system reaches them through WRITE, but they
    // cannot be invoked by name through the meta-object.
    void setFirstName(QString firstName);
    void setSecondName(QString secondName);
    void setCompanyName(QString companyName);
    void setPhoneNumber(QString phoneNumber);
    void setEmail(QString email);
    void setAddress(QString address);

signals:
    void firstNameChanged(QString firstName);
    void secondNameChanged(QString secondName);
    void companyNameChanged(QString companyName);
    void phoneNumberChanged(QString phoneNumber);
    void emailChanged(QString email);
    void addressChanged(QString address);

private:
    QString m_firstName;
    QString m_secondName;
    QString m_companyName;
    // Stored as "number" in the old layout and as "phone_name" in the value layout.
    QString m_phoneNumber;
    QString m_email;
    QString m_address;
};

} // namespace note
} // namespace logic
