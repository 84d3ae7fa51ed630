#pragma once

#include "contacts/ContactListOrganizer.h"

// The contact groups, each holding its contacts.
class ZD_ByGroups : public ContactListOrganizer {
public:
    using ContactListOrganizer::ContactListOrganizer;

    void organize() override;
    // Adds every contact to each group with its group id, or to group 0 when none matches.
    // Never removes a member.
    virtual void distributeUsers();
    virtual void beforeDistribute() {}
};
