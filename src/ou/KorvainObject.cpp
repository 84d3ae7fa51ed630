#include "ou/KorvainObject.h"

namespace logic {

KorvainObject::KorvainObject(QObject *parent)
    : QObject(parent)
{
}

bool KorvainObject::isValid() const
{
    return m_id >= 0 && !m_name.value().isEmpty();
}

void KorvainObject::setName(const NotEmptyString &name)
{
    if (m_name.value() == name.value()) {
        m_name = name; // the minimum length is taken over even when the text is the same
        return;
    }
    m_name = name;
    emit nameChanged(m_name);
}

} // namespace logic
