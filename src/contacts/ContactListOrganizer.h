#pragma once

#include "contacts/ZDModelAbstract.h"

class ContactList;

// Turns the contact list into the flat, ordered rows of a list widget. Holds pointers to the
// list's items, never copies; the result is rebuilt from scratch by every organize().
class ContactListOrganizer {
public:
    ContactListOrganizer(ContactList *list, int accountId);
    virtual ~ContactListOrganizer();

    virtual const ZDModelList &items() const { return itemList; }
    virtual void organize() {}

protected:
    ContactList *contactList;
    ZDModelList itemList;
    int accountId; // the cache key it was made for

private:
    Q_DISABLE_COPY(ContactListOrganizer)
};
