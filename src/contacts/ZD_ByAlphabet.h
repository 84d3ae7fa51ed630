#pragma once

#include "contacts/ContactListOrganizer.h"

// Authed contacts before all others, then by lower-cased name in code-unit order.
bool alphabetLessThan(ZDModelAbstract *a, ZDModelAbstract *b);

// Every contact but the account itself, in alphabetLessThan order.
class ZD_ByAlphabet : public ContactListOrganizer {
public:
    using ContactListOrganizer::ContactListOrganizer;

    void organize() override;

    // The rule shared with the contact picker's organiser.
    static void fillAlphabetically(const ContactList *list, ZDModelList &items);
};
