#pragma once

#include "contacts/CLDeclarations.h"
#include "contacts/ZDIconListItem.h"

#include <QDateTime>
#include <QHash>
#include <QList>

// Something one converses with, a contact or a group chat. Holds the conversation's keys by key
// version: senders use the newest version, readers the version a message names.
class ZDBaseChat : public ZDIconListItem {
    Q_OBJECT
public:
    ZDBaseChat(int id, const QString &name, QObject *parent = nullptr);

    // Counters come from the server and are stepped here; each is held between 0 and this, and
    // so is a total over conversations. Far above anything a person reads (badges say "99+"
    // from 100 on), and far enough below the range of int that a step or a sum of two never
    // leaves it.
    static constexpr int MaxUnreadCount = 1000000;
    // The count within 0 .. MaxUnreadCount, whatever `count` is.
    static int boundedUnread(qint64 count);

    int unreadCount() const { return unread; }
    // Held within 0 .. MaxUnreadCount.
    void setUnreadCount(int count);

    QDateTime lastMessageTime() const { return lastTime; }
    // "yyyy-M-d H:m:s" in local time; anything else clears the time. Signals in both cases.
    void setLastMessageTimeText(const QString &text);

    int lastKeyVersion() const;
    QByteArray lastKey() const;
    // Keys the server's replies bring, and those the account makes itself, come in through
    // addNewKey, setKey and setKeys; keys a peer hands over only through addHandedOverKeys.
    // Only a version newer than every held one is taken.
    void addNewKey(int version, const QByteArray &key);
    void setKey(int version, const CLDeclarations::GKData &data);
    QHash<int, CLDeclarations::GKData> keys() const { return keyMap; }
    bool holdsUsableKey(int version) const;
    // The whole map, as the server's key reply leaves it.
    void setKeys(const QHash<int, CLDeclarations::GKData> &keys);
    // What a key reply of the server read joins the map in place: an entry takes the place of
    // one that could not be read, never of a usable key. `newestGiven` is the newest version the
    // reply named, read or not.
    void takeServerKeys(const QHash<int, CLDeclarations::GKData> &read, int newestGiven);
    // The newest version the server gave, -1 before any: what a peer hands over stays below it,
    // so the newest key, the one messages go out under, is always the server's.
    int serverKeyVersion() const { return newestServerVersion; }
    // Keys a peer handed over: only usable ones, only versions below `below`, and never in place
    // of a usable key held for the version. Returns the versions refused: out of range, or a key
    // other than the usable one held; `added` counts the keys taken.
    QList<int> addHandedOverKeys(const QHash<int, CLDeclarations::GKData> &keys, int below,
                                 int *added = nullptr);

public slots:
    void setLastMessageTime(const QDateTime &time);

signals:
    void sgUnreadCountChanged(ZDBaseChat *chat, int count);
    void sgLastMessageTimeChanged(ZDBaseChat *chat, QDateTime time);

private:
    QDateTime lastTime;
    int unread = 0;
    QHash<int, CLDeclarations::GKData> keyMap;
    int newestServerVersion = -1;
};
