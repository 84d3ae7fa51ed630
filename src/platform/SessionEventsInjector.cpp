/*
 * Only hands the parent on; the header's inline methods send the notices.
 */
#include "platform/SessionEventsInjector.h"

SessionEventsInjector::SessionEventsInjector(QObject *parent)
    : SessionEvents(parent)
{
}
