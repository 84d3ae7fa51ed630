#include "admin/PropertyChangeBatch.h"

#include "admin/CompositeProperty.h"

PropertyChangeBatch::PropertyChangeBatch()
{
    if (open)
        return;
    table.clear();
    open = true;
    opened = true;
}

PropertyChangeBatch::~PropertyChangeBatch()
{
    if (!opened)
        return;
    open = false;
    // A handler below may open a batch of its own, which would clear the shared table.
    const std::vector<Entry> entries = std::move(table);
    table.clear();
    using Notifier = void (CompositeProperty::*)();
    static const Notifier notifiers[MemberCount] = {
        &CompositeProperty::titleChanged, &CompositeProperty::valueChanged,
        &CompositeProperty::enabledChanged, &CompositeProperty::visibleChanged,
        &CompositeProperty::readOnlyChanged};
    for (const Entry &entry : entries) {
        for (int member = 0; member < MemberCount; ++member) {
            // Checked before every signal: a handler may delete the property.
            if (entry.pending[member] && entry.property)
                (entry.property.data()->*notifiers[member])();
        }
    }
}

void PropertyChangeBatch::markPending(CompositeProperty *property, Member member)
{
    for (Entry &entry : table) {
        if (entry.property == property) {
            entry.pending[member] = true;
            return;
        }
    }
    Entry entry;
    entry.property = property;
    entry.pending[member] = true;
    table.push_back(entry);
}
