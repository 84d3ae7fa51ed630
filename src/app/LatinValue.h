/*
 * Wraps a login string as a gadget for QML. Construction and assignment take any text; the rules
 * are applied only by isValid(), either to the stored text or to a candidate passed in, which is
 * not stored.
 */
#pragma once

#include <QJsonValue>
#include <QMetaType>
#include <QString>

// A login: ASCII letters, digits, ".", and single "-" or "_" in a row.
class LatinValue {
    Q_GADGET
    Q_PROPERTY(QString value READ value WRITE setValue)
public:
    LatinValue() = default;
    LatinValue(const QString &text);
    LatinValue(const LatinValue &other) = default;

    LatinValue &operator=(const QString &other);
    LatinValue &operator=(const LatinValue &other);

    QString value() const { return text; }
    void setValue(const QString &value);
    QString toString() const { return text; }
    QJsonValue toJsonValue() const { return QJsonValue(text); }

    bool operator==(const LatinValue &other) const { return text == other.text; }
    bool operator!=(const LatinValue &other) const { return !(*this == other); }
    // Case counts here, unlike in EmailValue: "Ab" and "ab" differ.
    bool operator==(const QString &other) const { return text == other; }
    bool operator!=(const QString &other) const { return !(*this == other); }

    Q_INVOKABLE bool canEmpty() const { return false; }
    // Emptiness is reported apart from validity; canEmpty() tells whether it is acceptable.
    Q_INVOKABLE bool isEmpty() const { return isEmpty(text); }
    Q_INVOKABLE bool isValid() const { return isValid(text); }
    Q_INVOKABLE bool isEmpty(const QString &value) const { return value.isEmpty(); }
    Q_INVOKABLE bool isValid(const QString &value) const;

private:
    QString text;
};

Q_DECLARE_METATYPE(LatinValue)
