/*
 * Declares a payment card note that exposes its number, expiry, holder and code as string
 * properties. The expiry exists twice, as one text and as a month and year pair, because the two
 * JSON layouts the class handles store it differently; a caller has to read the form that was
 * filled.
 */
#pragma once

#include "notes/Node.h"

namespace logic {
namespace note {

// A payment card.
class BankCard : public Node {
    Q_OBJECT
    Q_PROPERTY(QString number READ number WRITE setNumber NOTIFY numberChanged)
    Q_PROPERTY(QString validThru READ validThru WRITE setValidThru NOTIFY validThruChanged)
    Q_PROPERTY(QString month READ month WRITE setMonth NOTIFY monthChanged)
    Q_PROPERTY(QString year READ year WRITE setYear NOTIFY yearChanged)
    Q_PROPERTY(QString holderName READ holderName WRITE setHolderName NOTIFY holderNameChanged)
    Q_PROPERTY(
        QString holderSurname READ holderSurname WRITE setHolderSurname NOTIFY holderSurnameChanged)
    Q_PROPERTY(QString cvc READ cvc WRITE setCvc NOTIFY cvcChanged)
    KORVAIN_NOTE_KIND(Type::BankCardType, false)
public:
    explicit BankCard(QObject *parent = nullptr);

    QJsonValue toOldJson() const override;
    void fromOldJson(const QJsonValue &json) override;
    void fromValueJson(const QJsonObject &json) override;
    // Writes the single expiry text but not month, year or surname; those go out through
    // toOldJson.
    QJsonObject toValueJson() const;

    QString number() const { return m_number; }
    QString validThru() const { return m_validThru; }
    QString month() const { return m_month; }
    QString year() const { return m_year; }
    QString holderName() const { return m_holderName; }
    QString holderSurname() const { return m_holderSurname; }
    QString cvc() const { return m_cvc; }

public slots:
    void setNumber(QString number);
    void setValidThru(QString thru);
    void setMonth(QString month);
    void setYear(QString year);
    void setHolderName(QString holderName);
    void setHolderSurname(QString holderSurname);
    void setCvc(QString cvc);

signals:
    void numberChanged(QString number);
    void validThruChanged(QString validThru);
    void monthChanged(QString month);
    void yearChanged(QString year);
    void holderNameChanged(QString holderName);
    void holderSurnameChanged(QString holderSurname);
    void cvcChanged(QString cvc);

private:
    QString m_number;
    // Filled by fromValueJson and setValidThru, while fromOldJson leaves it alone.
    QString m_validThru;
    // Of the two layouts only the old one holds month, year and surname. They are kept as text, so
    // a month stored as "05" keeps its leading zero.
    QString m_month;
    QString m_year;
    QString m_holderName;
    QString m_holderSurname;
    QString m_cvc;
};

} // namespace note
} // namespace logic
