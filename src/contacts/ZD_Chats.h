#pragma once

#include "contacts/ContactListOrganizer.h"

// Conversations newest first, with the contact of the newest dialog at the top.
class ZD_Chats : public ContactListOrganizer {
public:
    using ContactListOrganizer::ContactListOrganizer;

    void organize() override;
};
