/*
 * Builds a flat, sorted list of the contacts without the account itself, replacing whatever the
 * list held. The comparison looks at the authorisation class first and at the name only within a
 * class.
 */
#include "contacts/ZD_ByAlphabet.h"

#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"

#include <algorithm>

namespace {
// Class 0 sorts first and also takes items that are not a ZD_User. An Authed "Zoe" thus precedes
// an unauthorised "adam".
int authClass(ZDModelAbstract *item)
{
    const auto *user = qobject_cast<ZD_User *>(item);
    return user && user->authType() != CLDeclarations::Authed ? 1 : 0;
}
} // namespace

bool alphabetLessThan(ZDModelAbstract *a, ZDModelAbstract *b)
{
    const int classA = authClass(a);
    const int classB = authClass(b);
    if (classA != classB)
        return classA < classB;
    return a->name().toLower() < b->name().toLower();
}

void ZD_ByAlphabet::fillAlphabetically(const ContactList *list, ZDModelList &items)
{
    items.clear();
    const ContactList::Users users = list->users();
    for (ZD_User *user : users) {
        if (!list->isMyId(user->id()))
            items.append(user);
    }
    std::sort(items.begin(), items.end(), alphabetLessThan);
}

void ZD_ByAlphabet::organize()
{
    fillAlphabetically(contactList, itemList);
}
