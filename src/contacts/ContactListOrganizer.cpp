/*
 * Stores the list pointer and account id that derived organisers work from.
 */
#include "contacts/ContactListOrganizer.h"

ContactListOrganizer::ContactListOrganizer(ContactList *list, int accountId)
    : contactList(list)
    , accountId(accountId)
{
}

ContactListOrganizer::~ContactListOrganizer() = default;
