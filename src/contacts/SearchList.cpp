#include "contacts/SearchList.h"

#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_SearchItem.h"
#include "contacts/ZD_User.h"

#include <QJsonArray>

#include <algorithm>

namespace {
bool byName(const ZDModelAbstract *a, const ZDModelAbstract *b)
{
    return a->name() < b->name();
}

// An exact match goes to the front with the rest sorted behind it; anything else joins the
// sorted list.
template <class Container, class Item>
void insertSorted(Container &results, Item *item, bool exactMatch)
{
    if (exactMatch) {
        results.prepend(item);
        std::sort(results.begin() + 1, results.end(), byName);
    } else {
        results.append(item);
        std::sort(results.begin(), results.end(), byName);
    }
}
} // namespace

SearchList::SearchList(ContactList *list)
    : contactList(list)
{
}

void SearchList::fromJson(const QJsonObject &reply)
{
    // Cleared, the search text is empty: no result is an exact match, so adding them one by one
    // would end in each list sorted by name. Sorted once here, as a reply of thousands would
    // otherwise sort its list again for every result. Equal names keep the reply's order.
    clear();
    const QJsonArray results = reply.value(QLatin1String("search_results")).toArray();
    for (const QJsonValue &value : results) {
        const QJsonObject json = value.toObject();
        const int id = jsonToInt(json.value(QLatin1String("id")));
        // Before the own entry is known nothing can be skipped as the account itself.
        const ZD_User *me = ContactList::currentUser();
        if (me && id == me->id())
            continue;
        ZD_User *contact = contactList ? contactList->findUser(id) : nullptr;
        if (contact && contact->authType() != CLDeclarations::Undefined)
            localResults.append(contact);
        else
            globalResults.append(new ZD_SearchItem(json));
    }
    std::stable_sort(localResults.begin(), localResults.end(), byName);
    std::stable_sort(globalResults.begin(), globalResults.end(), byName);
}

void SearchList::addLocal(ZD_User *contact)
{
    const QString text = searchText.toLower();
    const bool exact = !searchText.isEmpty() &&
                       (text == contact->name().toLower() || text == contact->login().toLower());
    insertSorted(localResults, contact, exact);
}

void SearchList::addGlobal(ZD_SearchItem *item)
{
    const bool exact = !searchText.isEmpty() && searchText.toLower() == item->name().toLower();
    insertSorted(globalResults, item, exact);
}

void SearchList::clear()
{
    for (ZD_SearchItem *item : qAsConst(globalResults))
        item->deleteLater();
    globalResults.clear();
    localResults.clear();
    searchText.clear();
}
