/*
 * Fills its own rows by the rule it shares with ZD_ByAlphabet.
 */
#include "contacts/ZD_ByAlphabetUsers.h"

#include "contacts/ZD_ByAlphabet.h"

void ZD_ByAlphabetUsers::organize()
{
    ZD_ByAlphabet::fillAlphabetically(contactList, itemList);
}
