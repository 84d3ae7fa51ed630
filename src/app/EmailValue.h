/*
 * Wraps one address string as a gadget, so that QML can read and write its value and call its
 * checks. The checks without an argument apply to the stored text; those with one judge a
 * candidate without storing it.
 */
#pragma once

#include <QJsonValue>
#include <QMetaType>
#include <QString>

// An e-mail address, kept in lower case when built or assigned from text.
class EmailValue {
    Q_GADGET
    Q_PROPERTY(QString value READ value WRITE setValue)
public:
    EmailValue() = default;
    EmailValue(const QString &text);
    EmailValue(const EmailValue &other);

    EmailValue &operator=(const QString &other);
    EmailValue &operator=(const EmailValue &other);

    QString value() const { return text; }
    // Stores the text as given, case included.
    void setValue(const QString &value);
    QString toString() const { return text; }
    QJsonValue toJsonValue() const { return QJsonValue(text); }

    bool operator==(const EmailValue &other) const { return text == other.text; }
    bool operator!=(const EmailValue &other) const { return !(*this == other); }
    bool operator==(const QString &other) const { return text == other.toLower(); }
    bool operator!=(const QString &other) const { return !(*this == other); }

    // A fixed answer about the type; it does not look at the text.
    Q_INVOKABLE bool canEmpty() const { return true; }
    Q_INVOKABLE bool isEmpty() const { return isEmpty(text); }
    Q_INVOKABLE bool isValid() const { return isValid(text); }
    Q_INVOKABLE bool isEmpty(const QString &value) const { return value.isEmpty(); }
    Q_INVOKABLE bool isValid(const QString &value) const;

private:
    QString text;
};

Q_DECLARE_METATYPE(EmailValue)
