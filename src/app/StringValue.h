/*
 * Wraps one QString as a gadget, so that it can be carried by value in a QVariant and its text
 * read or written as a property.
 */
#pragma once

#include <QJsonValue>
#include <QMetaType>
#include <QString>

// A free text: may be empty, always valid.
class StringValue {
    Q_GADGET
    Q_PROPERTY(QString value READ value WRITE setValue)
public:
    StringValue() = default;
    // Not explicit, so a plain QString converts wherever a StringValue is expected.
    StringValue(const QString &text);
    StringValue(const StringValue &other) = default;

    StringValue &operator=(const QString &other);
    StringValue &operator=(const StringValue &other);

    QString value() const { return text; }
    void setValue(const QString &value);
    QString toString() const { return text; }
    QJsonValue toJsonValue() const { return QJsonValue(text); }

    bool operator==(const StringValue &other) const { return text == other.text; }
    bool operator!=(const StringValue &other) const { return !(*this == other); }
    bool operator==(const QString &other) const { return text == other; }
    bool operator!=(const QString &other) const { return !(*this == other); }

    Q_INVOKABLE bool canEmpty() const { return true; }
    // Asks the overload below about the stored text, so both answer by one rule.
    Q_INVOKABLE bool isEmpty() const { return isEmpty(text); }
    Q_INVOKABLE bool isValid() const { return true; }
    Q_INVOKABLE bool isEmpty(const QString &value) const { return value.isEmpty(); }
    Q_INVOKABLE bool isValid(const QString &) const { return true; }

private:
    QString text;
};

// The metatype relies on the public default and copy constructors above.
Q_DECLARE_METATYPE(StringValue)
