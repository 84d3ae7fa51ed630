/*
 * Rebuilds the conversation list from the shared contact list: contacts with a valid last message
 * time, plus every chat. The items are sorted newest first, and chats without a time end up last.
 * The first contact in that order is then moved ahead of any newer chats.
 */
#include "contacts/ZD_Chats.h"

#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"

#include <algorithm>

namespace {
// Invalid for anything that is not a conversation.
QDateTime timeOf(ZDModelAbstract *item)
{
    if (qobject_cast<ZD_User *>(item) || qobject_cast<ZD_Chat *>(item))
        return static_cast<ZDBaseChat *>(item)->lastMessageTime();
    return QDateTime();
}

// No time is earlier than every valid time.
bool earlier(const QDateTime &a, const QDateTime &b)
{
    if (!b.isValid())
        return false;
    return !a.isValid() || a < b;
}
} // namespace

void ZD_Chats::organize()
{
    itemList.clear();
    const ContactList::Users users = contactList->users();
    for (ZD_User *user : users) {
        if (user->lastMessageTime().isValid())
            itemList.append(user);
    }
    const ContactList::Chats chats = contactList->chats();
    for (ZD_Chat *chat : chats)
        itemList.append(chat);

    std::sort(itemList.begin(), itemList.end(),
              [](ZDModelAbstract *a, ZDModelAbstract *b) { return earlier(timeOf(b), timeOf(a)); });

    const auto firstUser =
        std::find_if(itemList.begin(), itemList.end(), [](ZDModelAbstract *item) {
            return qobject_cast<ZD_User *>(item) != nullptr;
        });
    // Chats at 12:00 and 11:00 with a contact at 10:00 become contact, 12:00, 11:00: the others
    // keep their order.
    if (firstUser != itemList.end())
        std::rotate(itemList.begin(), firstUser, firstUser + 1);
}
