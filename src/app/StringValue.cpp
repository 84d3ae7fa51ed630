/*
 * Both assignments store through setValue, which leaves the held string untouched when the new one
 * compares equal.
 */
#include "app/StringValue.h"

StringValue::StringValue(const QString &text)
    : text(text)
{
}

StringValue &StringValue::operator=(const QString &other)
{
    setValue(other);
    return *this;
}

StringValue &StringValue::operator=(const StringValue &other)
{
    setValue(other.text);
    return *this;
}

void StringValue::setValue(const QString &value)
{
    if (text != value)
        text = value;
}
