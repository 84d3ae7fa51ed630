#pragma once

#include <QJsonValue>
#include <QMetaType>
#include <QString>

// A password as typed; it leaves the client only as its credential hash (toJsonValue).
class PasswordValue {
    Q_GADGET
    Q_PROPERTY(QString value READ value WRITE setValue)
public:
    PasswordValue() = default;
    PasswordValue(const QString &text);
    PasswordValue(const QString &text, bool canEmpty);
    PasswordValue(const PasswordValue &other) = default;

    PasswordValue &operator=(const QString &other);
    PasswordValue &operator=(const PasswordValue &other);

    QString value() const { return text; }
    void setValue(const QString &value);
    QString toString() const { return text; }
    // Lowercase hex of the password hash over the local 8-bit bytes, empty text included.
    QJsonValue toJsonValue() const;

    bool operator==(const PasswordValue &other) const
    {
        return text == other.text && canBeEmpty == other.canBeEmpty;
    }
    bool operator!=(const PasswordValue &other) const { return !(*this == other); }
    bool operator==(const QString &other) const { return text == other; }
    bool operator!=(const QString &other) const { return !(*this == other); }

    Q_INVOKABLE bool canEmpty() const { return canBeEmpty; }
    Q_INVOKABLE bool isEmpty() const { return isEmpty(text); }
    Q_INVOKABLE bool isValid() const { return isValid(text); }
    // The field asks these two first to choose its error text.
    Q_INVOKABLE bool isLongEnough(const QString &value) const { return value.size() > 7; }
    Q_INVOKABLE bool isOfGoodSymbols(const QString &value) const;
    Q_INVOKABLE bool isEmpty(const QString &value) const { return value.isEmpty(); }
    Q_INVOKABLE bool isValid(const QString &value) const
    {
        return isOfGoodSymbols(value) && isLongEnough(value);
    }

    bool isLongEnough() const { return isLongEnough(text); }
    bool isOfGoodSymbols() const { return isOfGoodSymbols(text); }

private:
    QString text;
    bool canBeEmpty = true;
};

Q_DECLARE_METATYPE(PasswordValue)
