/*
 * Wraps an int id as a gadget with conversions from int and to JSON, so it can be assigned and
 * compared like a plain number. No value is rejected on entry; isValid() tells whether the stored
 * one is positive.
 */
#pragma once

#include <QJsonValue>
#include <QMetaType>

// The id of an object of the organisation model; 0 or below means none yet.
class IdValue {
    Q_GADGET
    Q_PROPERTY(int value READ value WRITE setValue)
public:
    IdValue() = default;
    IdValue(int id);
    IdValue(const IdValue &other) = default;

    IdValue &operator=(int other);
    IdValue &operator=(const IdValue &other);

    int value() const { return id; }
    void setValue(int value);
    int toInt() const { return id; }
    QJsonValue toJsonValue() const { return QJsonValue(id); }

    bool operator==(const IdValue &other) const { return id == other.id; }
    bool operator!=(const IdValue &other) const { return !(*this == other); }
    bool operator==(int other) const { return id == other; }
    bool operator!=(int other) const { return !(*this == other); }

    Q_INVOKABLE bool canEmpty() const { return true; }
    // False even for 0: a missing id shows in isValid(), not here.
    Q_INVOKABLE bool isEmpty() const { return false; }
    Q_INVOKABLE bool isValid() const { return id > 0; }

private:
    int id = 0;
};

Q_DECLARE_METATYPE(IdValue)
