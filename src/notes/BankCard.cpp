/*
 * Converts a payment card to and from two JSON layouts that differ in shape. The old one splits
 * the expiry into month and year and the holder into name and surname; the value one has a single
 * valid_thru and a single holder_name. Nothing here turns one shape into the other, so the fields
 * a layout lacks keep their former values when it is read.
 */
#include "notes/BankCard.h"

namespace logic {
namespace note {

BankCard::BankCard(QObject *parent)
    : Node(Type::BankCardType, parent)
{
}

QJsonValue BankCard::toOldJson() const
{
    // The title goes under "nameNode" because "name" is taken by the card holder.
    return QJsonObject{{QStringLiteral("nameNode"), name()},
                       {QStringLiteral("numberCard"), m_number},
                       {QStringLiteral("month"), m_month},
                       {QStringLiteral("year"), m_year},
                       {QStringLiteral("name"), m_holderName},
                       {QStringLiteral("surname"), m_holderSurname},
                       {QStringLiteral("cvc"), m_cvc},
                       {QStringLiteral("comment"), m_comment},
                       {QStringLiteral("type"), QStringLiteral("card")}};
}

void BankCard::fromOldJson(const QJsonValue &json)
{
    // On a non-object the card stays as it was, and still counts as unloaded if it did before.
    if (!json.isObject())
        return;
    const QJsonObject o = json.toObject();
    displayInfo.title = text(o, "nameNode");
    m_number = text(o, "numberCard");
    m_month = text(o, "month");
    m_year = text(o, "year");
    m_holderName = text(o, "name");
    m_holderSurname = text(o, "surname");
    m_cvc = text(o, "cvc");
    m_comment = text(o, "comment");
    loaded = true;
}

void BankCard::fromValueJson(const QJsonObject &json)
{
    m_number = text(json, "number");
    m_validThru = text(json, "valid_thru");
    // m_holderName serves both layouts: it takes "holder_name" here and "name" in fromOldJson.
    m_holderName = text(json, "holder_name");
    m_cvc = text(json, "cvc");
    m_comment = text(json, "comment");
}

QJsonObject BankCard::toValueJson() const
{
    return QJsonObject{{QStringLiteral("number"), m_number},
                       {QStringLiteral("valid_thru"), m_validThru},
                       {QStringLiteral("holder_name"), m_holderName},
                       {QStringLiteral("cvc"), m_cvc},
                       {QStringLiteral("comment"), m_comment}};
}

void BankCard::setNumber(QString number)
{
    assign(m_number, number, &BankCard::numberChanged);
}

void BankCard::setValidThru(QString thru)
{
    // Month and year are not touched here, nor do their setters touch this field.
    assign(m_validThru, thru, &BankCard::validThruChanged);
}

void BankCard::setMonth(QString month)
{
    assign(m_month, month, &BankCard::monthChanged);
}

void BankCard::setYear(QString year)
{
    assign(m_year, year, &BankCard::yearChanged);
}

void BankCard::setHolderName(QString holderName)
{
    assign(m_holderName, holderName, &BankCard::holderNameChanged);
}

void BankCard::setHolderSurname(QString holderSurname)
{
    assign(m_holderSurname, holderSurname, &BankCard::holderSurnameChanged);
}

void BankCard::setCvc(QString cvc)
{
    assign(m_cvc, cvc, &BankCard::cvcChanged);
}

} // namespace note
} // namespace logic
