#pragma once

#include "contacts/ContactListOrganizer.h"

// The contact picker's rows: the same order as ZD_ByAlphabet, cached under its own mode.
class ZD_ByAlphabetUsers : public ContactListOrganizer {
public:
    using ContactListOrganizer::ContactListOrganizer;

    void organize() override;
};
