#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVector>

class ContactList;
class ZD_SearchItem;
class ZD_User;

// One answer of the server's user search: found contacts and found non-contacts, each ordered by
// name. A copy shares the item pointers; destroying one deletes nothing, so the receiver of a
// copy may keep the global items (and must release them when its rows go).
class SearchList {
public:
    explicit SearchList(ContactList *list = nullptr);

    void fromJson(const QJsonObject &reply);
    void addLocal(ZD_User *contact);
    void addGlobal(ZD_SearchItem *item);
    // Lets the global items go with deleteLater.
    void clear();
    bool isEmpty() const { return globalResults.isEmpty() && localResults.isEmpty(); }

    ContactList *contactList;
    QList<ZD_SearchItem *> globalResults;
    QVector<ZD_User *> localResults;
    // Puts an exact match first; empty unless its creator sets it.
    QString searchText;
};

Q_DECLARE_METATYPE(SearchList)
