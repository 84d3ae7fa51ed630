/*
 * Lowers the case of text on construction and assignment, while setValue() stores what it is
 * given; validity is left to the shared e-mail validator.
 */
#include "app/EmailValue.h"

#include "app/ValueValidators.h"

EmailValue::EmailValue(const QString &text)
    : text(text.toLower())
{
}

EmailValue::EmailValue(const EmailValue &other)
    : text(other.text.toLower())
{
}

EmailValue &EmailValue::operator=(const QString &other)
{
    setValue(other.toLower());
    return *this;
}

EmailValue &EmailValue::operator=(const EmailValue &other)
{
    setValue(other.text.toLower());
    return *this;
}

void EmailValue::setValue(const QString &value)
{
    if (text != value)
        text = value;
}

bool EmailValue::isValid(const QString &value) const
{
    return ValueValidators::accepts(ValueValidators::email(), value);
}
