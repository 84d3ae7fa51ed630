/*
 * Wraps a text and an optional minimum length as a gadget. An empty text can be stored: canEmpty()
 * says that it is not acceptable, isEmpty() detects it and isValid() looks at the length alone, so
 * a caller needs these answers together.
 */
#pragma once

#include <QJsonValue>
#include <QMetaType>
#include <QString>

// A text that an input field must not leave empty, optionally with a minimum length.
class NotEmptyString {
    Q_GADGET
    Q_PROPERTY(QString value READ value WRITE setValue)
public:
    NotEmptyString() = default;
    // A value made this way has no minimum, since minLength starts at 0.
    NotEmptyString(const QString &text);
    NotEmptyString(const QString &text, int minLength);
    NotEmptyString(const NotEmptyString &other) = default;

    NotEmptyString &operator=(const QString &other);
    NotEmptyString &operator=(const NotEmptyString &other);

    QString value() const { return text; }
    void setValue(const QString &value);
    QString toString() const { return text; }
    QJsonValue toJsonValue() const { return QJsonValue(text); }

    // The minimum length plays no part in equality.
    bool operator==(const NotEmptyString &other) const { return text == other.text; }
    bool operator!=(const NotEmptyString &other) const { return !(*this == other); }
    bool operator==(const QString &other) const { return text == other; }
    bool operator!=(const QString &other) const { return !(*this == other); }

    Q_INVOKABLE bool canEmpty() const { return false; }
    Q_INVOKABLE bool isEmpty() const { return isEmpty(text); }
    Q_INVOKABLE bool isValid() const { return isValid(text); }
    Q_INVOKABLE bool isEmpty(const QString &value) const { return value.isEmpty(); }
    // Judges the candidate against this object's minLength, without storing it.
    Q_INVOKABLE bool isValid(const QString &value) const;

private:
    QString text;
    int minLength = 0; // 0: no minimum
};

Q_DECLARE_METATYPE(NotEmptyString)
