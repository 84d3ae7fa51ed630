#pragma once

// The account and one contact it converses with, who holds the dialog's key under version 1:
// where the dialog benchmarks start.
#include "app/ServerParameters.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"

#include <QJsonArray>
#include <QJsonObject>

inline ZD_User *dialogPeer(int ownId, int peerId, const QByteArray &key)
{
    ServerParameters::instance()->setMyUserId(ownId);
    ContactList *list = ContactList::instance();
    list->setMyId(ownId);
    list->loadContactList(QJsonObject{
        {"command", "contact_list"},
        {"users", QJsonArray{QJsonObject{{"id", ownId}, {"name", "Me"}, {"auth", "authed"}},
                             QJsonObject{{"id", peerId}, {"name", "Peer"}, {"auth", "authed"}}}}});
    ZD_User *peer = list->findUser(peerId);
    peer->addNewKey(1, key);
    return peer;
}
