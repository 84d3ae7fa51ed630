/*
 * Stores a login unchanged, even an invalid one, and checks it only on request.
 */
#include "app/LatinValue.h"

#include "app/ValueValidators.h"

LatinValue::LatinValue(const QString &text)
    : text(text)
{
}

LatinValue &LatinValue::operator=(const QString &other)
{
    setValue(other);
    return *this;
}

LatinValue &LatinValue::operator=(const LatinValue &other)
{
    setValue(other.text);
    return *this;
}

void LatinValue::setValue(const QString &value)
{
    if (text != value)
        text = value;
}

bool LatinValue::isValid(const QString &value) const
{
    // The validator describes what is forbidden, so its acceptance means the value is invalid.
    return !ValueValidators::accepts(ValueValidators::forbiddenLoginCharacters(), value);
}
