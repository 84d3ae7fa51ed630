/*
 * Holds a text and its minimum length; assigning plain text keeps the length, assigning another
 * object takes over both.
 */
#include "app/NotEmptyString.h"

NotEmptyString::NotEmptyString(const QString &text)
    : text(text)
{
}

NotEmptyString::NotEmptyString(const QString &text, int minLength)
    : text(text)
    , minLength(minLength)
{
}

NotEmptyString &NotEmptyString::operator=(const QString &other)
{
    setValue(other);
    return *this;
}

NotEmptyString &NotEmptyString::operator=(const NotEmptyString &other)
{
    setValue(other.text);
    minLength = other.minLength;
    return *this;
}

void NotEmptyString::setValue(const QString &value)
{
    if (text != value)
        text = value;
}

bool NotEmptyString::isValid(const QString &value) const
{
    // Without a minimum even an empty text passes; with 3, "ab" fails and "abc" passes.
    return minLength == 0 || value.size() >= minLength;
}
