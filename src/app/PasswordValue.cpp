/*
 * Keeps a password as given, together with whether it may be empty; plain-text assignment leaves
 * that flag alone, and conversion to JSON gives a hash instead of the text.
 */
#include "app/PasswordValue.h"

#include "app/ValueValidators.h"
#include "core/crypto/ZD_Crypt.h"

PasswordValue::PasswordValue(const QString &text)
    : text(text)
{
}

PasswordValue::PasswordValue(const QString &text, bool canEmpty)
    : text(text)
    , canBeEmpty(canEmpty)
{
}

PasswordValue &PasswordValue::operator=(const QString &other)
{
    setValue(other);
    return *this;
}

PasswordValue &PasswordValue::operator=(const PasswordValue &other)
{
    setValue(other.text);
    canBeEmpty = other.canBeEmpty;
    return *this;
}

void PasswordValue::setValue(const QString &value)
{
    if (text != value)
        text = value;
}

QJsonValue PasswordValue::toJsonValue() const
{
    // The hash is taken over local 8-bit bytes, so another encoding here would change it for
    // non-ASCII passwords.
    return QJsonValue(ZD_Crypt::toHex(ZD_Crypt::passwordHash(text.toLocal8Bit())));
}

bool PasswordValue::isOfGoodSymbols(const QString &value) const
{
    return ValueValidators::accepts(ValueValidators::passwordCharacters(), value);
}
