/*
 * Converts a contact to and from two JSON layouts. Both carry the same details, partly under
 * different keys, and the old one adds the title and a type tag. Reading either layout sets the
 * fields directly, whereas the setters hand the field to a helper together with its change signal.
 */
#include "notes/Contact.h"

namespace logic {
namespace note {

Contact::Contact(QObject *parent)
    : Node(Type::ContactType, parent)
{
}

QJsonValue Contact::toOldJson() const
{
    // "name" is the first name here and the title sits under "nameNode"; swapping the two would
    // still parse, but would show the first name as the title.
    return QJsonObject{{QStringLiteral("nameNode"), name()},
                       {QStringLiteral("name"), m_firstName},
                       {QStringLiteral("surname"), m_secondName},
                       {QStringLiteral("company"), m_companyName},
                       {QStringLiteral("number"), m_phoneNumber},
                       {QStringLiteral("email"), m_email},
                       {QStringLiteral("address"), m_address},
                       {QStringLiteral("comment"), m_comment},
                       {QStringLiteral("type"), QStringLiteral("contact")}};
}

void Contact::fromOldJson(const QJsonValue &json)
{
    // A value that is not an object changes nothing, the title included.
    if (!json.isObject())
        return;
    const QJsonObject o = json.toObject();
    displayInfo.title = text(o, "nameNode");
    m_firstName = text(o, "name");
    m_secondName = text(o, "surname");
    m_companyName = text(o, "company");
    m_phoneNumber = text(o, "number");
    m_email = text(o, "email");
    m_address = text(o, "address");
    m_comment = text(o, "comment");
    // Set on this path only; fromValueJson does not touch the flag.
    loaded = true;
}

void Contact::fromValueJson(const QJsonObject &json)
{
    m_firstName = text(json, "first_name");
    m_secondName = text(json, "second_name");
    m_companyName = text(json, "company_name");
    // The phone number travels under "phone_name", the key toValueJson writes as well; changing
    // one side alone would lose the number.
    m_phoneNumber = text(json, "phone_name");
    m_email = text(json, "email");
    m_address = text(json, "address");
    m_comment = text(json, "comment");
}

QJsonObject Contact::toValueJson() const
{
    return QJsonObject{{QStringLiteral("first_name"), m_firstName},
                       {QStringLiteral("second_name"), m_secondName},
                       {QStringLiteral("company_name"), m_companyName},
                       {QStringLiteral("phone_name"), m_phoneNumber},
                       {QStringLiteral("email"), m_email},
                       {QStringLiteral("address"), m_address},
                       {QStringLiteral("comment"), m_comment}};
}

void Contact::setFirstName(QString firstName)
{
    assign(m_firstName, firstName, &Contact::firstNameChanged);
}

void Contact::setSecondName(QString secondName)
{
    assign(m_secondName, secondName, &Contact::secondNameChanged);
}

void Contact::setCompanyName(QString companyName)
{
    assign(m_companyName, companyName, &Contact::companyNameChanged);
}

void Contact::setPhoneNumber(QString phoneNumber)
{
    assign(m_phoneNumber, phoneNumber, &Contact::phoneNumberChanged);
}

void Contact::setEmail(QString email)
{
    assign(m_email, email, &Contact::emailChanged);
}

void Contact::setAddress(QString address)
{
    assign(m_address, address, &Contact::addressChanged);
}

} // namespace note
} // namespace logic
