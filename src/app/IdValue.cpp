/*
 * Both assignments go through setValue(), which writes the id only when it differs.
 */
#include "app/IdValue.h"

IdValue::IdValue(int id)
    : id(id)
{
}

IdValue &IdValue::operator=(int other)
{
    setValue(other);
    return *this;
}

IdValue &IdValue::operator=(const IdValue &other)
{
    setValue(other.id);
    return *this;
}

void IdValue::setValue(int value)
{
    if (id != value)
        id = value;
}
