#include "admin/PropertyAdapter.h"

PropertyAdapter::PropertyAdapter(QObject *parent)
    : QObject(parent)
{
}

void PropertyAdapter::componentComplete()
{
    if (m_target && !m_property.isEmpty()) {
        bound = QQmlProperty(m_target, m_property);
        if (bound.isProperty()) {
            m_readOnly = !bound.isWritable();
            if (bound.hasNotifySignal())
                bound.connectNotifySignal(this, SLOT(onChanged()));
        }
    }
    onChanged();
}

void PropertyAdapter::onChanged()
{
    // Without a bound property the value is the adapter's own: nothing to read.
    if (!bound.isProperty())
        return;
    const QVariant current = bound.read();
    if (current == m_value)
        return;
    m_value = current;
    emit valueChanged();
}

void PropertyAdapter::setValue(const QVariant &value)
{
    if (bound.isProperty()) {
        if (!bound.write(value)) {
            emit error(tr("Value can't be set"));
            // Bindings read the unchanged value again.
            emit valueChanged();
            return;
        }
        // A property without a notify signal is read again only here.
        onChanged();
        return;
    }
    if (value == m_value)
        return;
    m_value = value;
    emit valueChanged();
}
