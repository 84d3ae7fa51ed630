/*
 * Distributes the contacts over their groups and hands out the groups as rows. beforeDistribute
 * runs ahead of distributeUsers, so a subclass can prepare the groups before members are added.
 */
#include "contacts/ZD_ByGroups.h"

#include "contacts/ContactList.h"
#include "contacts/ZD_Group.h"
#include "contacts/ZD_User.h"

void ZD_ByGroups::organize()
{
    itemList.clear();
    beforeDistribute();
    distributeUsers();
    const QVector<ZD_Group *> groups = contactList->groups();
    for (ZD_Group *group : groups)
        itemList.append(group);
}

void ZD_ByGroups::distributeUsers()
{
    const QVector<ZD_Group *> groups = contactList->groups();
    const ContactList::Users users = contactList->users();
    for (ZD_User *user : users) {
        bool placed = false;
        // The loop goes on after a match, so groups with equal ids each get the contact.
        for (ZD_Group *group : groups) {
            if (group->id() == user->groupId()) {
                group->addMember(user);
                placed = true;
            }
        }
        if (placed)
            continue;
        // Without a group 0 the contact ends up in no group.
        if (ZD_Group *fallback = contactList->findGroup(0))
            fallback->addMember(user);
    }
}
