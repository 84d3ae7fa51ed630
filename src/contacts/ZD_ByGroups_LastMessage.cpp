/*
 * Fills the groups as its base class does, but leaves itemList empty.
 */
#include "contacts/ZD_ByGroups_LastMessage.h"

void ZD_ByGroups_LastMessage::organize()
{
    itemList.clear();
    beforeDistribute();
    distributeUsers();
}
