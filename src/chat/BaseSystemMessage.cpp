/*
 * Fixes the kind to System, hands the common fields to BaseMessage and keeps the system type.
 */
#include "chat/BaseSystemMessage.h"

BaseSystemMessage::BaseSystemMessage(int systemType, int id, const QDateTime &time,
                                     const QVariant &payload)
    : BaseMessage(System, id, time, payload)
    , systemType(systemType)
{
}
