/*
 * Keeps a conversation's unread count, last message time and keys by version. The setters of count
 * and time store the value first, then signal through the holding list, then from the chat itself.
 * The key methods differ in what may replace a held entry, and all that write keys except
 * addHandedOverKeys also set newestServerVersion.
 */
#include "contacts/ZDBaseChat.h"

#include "contacts/ContactList.h"

#include <algorithm>

ZDBaseChat::ZDBaseChat(int id, const QString &name, QObject *parent)
    : ZDIconListItem(id, name, parent)
{
}

int ZDBaseChat::boundedUnread(qint64 count)
{
    // Bounded while still 64 bits wide, as narrowing first could wrap: 5000000000 gives 1000000,
    // and -3 gives 0.
    return int(qBound<qint64>(0, count, MaxUnreadCount));
}

void ZDBaseChat::setUnreadCount(int count)
{
    // Bounded before the comparison, so a count above the maximum signals nothing when the maximum
    // is already held.
    count = boundedUnread(count);
    if (count == unread)
        return;
    unread = count;
    if (holder)
        emit holder->sgChatUnreadCountChanged(this, count);
    emit sgUnreadCountChanged(this, count);
}

void ZDBaseChat::setLastMessageTime(const QDateTime &time)
{
    if (time == lastTime)
        return;
    lastTime = time;
    if (holder)
        emit holder->sgChatLastTimeMsgChanged(this, lastTime);
    emit sgLastMessageTimeChanged(this, lastTime);
}

void ZDBaseChat::setLastMessageTimeText(const QString &text)
{
    const QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-M-d H:m:s"));
    lastTime = time.isValid() ? time : QDateTime();
    if (holder)
        emit holder->sgChatLastTimeMsgChanged(this, lastTime);
    emit sgLastMessageTimeChanged(this, lastTime);
}

int ZDBaseChat::lastKeyVersion() const
{
    if (keyMap.isEmpty())
        return 0;
    // A QHash has no order, so the newest version is found only by visiting every entry.
    auto it = keyMap.constBegin();
    int newest = it.key();
    for (++it; it != keyMap.constEnd(); ++it)
        newest = qMax(newest, it.key());
    return newest;
}

QByteArray ZDBaseChat::lastKey() const
{
    const auto it = keyMap.constFind(lastKeyVersion());
    return it == keyMap.constEnd() ? QByteArray() : it->key;
}

void ZDBaseChat::addNewKey(int version, const QByteArray &key)
{
    // An empty map counts as version 0, so a first key needs version 1 or higher. With 3 as the
    // newest held, 2 and 3 are dropped and 4 is stored.
    if (version <= lastKeyVersion())
        return;
    keyMap.insert(version, CLDeclarations::GKData{QDateTime::currentDateTime(), true, key});
    newestServerVersion = version;
}

void ZDBaseChat::setKey(int version, const CLDeclarations::GKData &data)
{
    keyMap.insert(version, data);
    newestServerVersion = qMax(newestServerVersion, version);
}

bool ZDBaseChat::holdsUsableKey(int version) const
{
    const auto it = keyMap.constFind(version);
    return it != keyMap.cend() && it->valid;
}

void ZDBaseChat::takeServerKeys(const QHash<int, CLDeclarations::GKData> &read, int newestGiven)
{
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        if (!holdsUsableKey(it.key()))
            keyMap.insert(it.key(), it.value());
    }
    newestServerVersion = qMax(newestServerVersion, newestGiven);
}

void ZDBaseChat::setKeys(const QHash<int, CLDeclarations::GKData> &keys)
{
    keyMap = keys;
    // The map is replaced whole, so unlike takeServerKeys and setKey this can also lower the
    // version, back to -1 for an empty map.
    newestServerVersion = keyMap.isEmpty() ? -1 : lastKeyVersion();
}

QList<int> ZDBaseChat::addHandedOverKeys(const QHash<int, CLDeclarations::GKData> &keys, int below,
                                          int *added)
{
    QList<int> refused;
    int taken = 0;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        const auto held = keyMap.constFind(it.key());
        const bool holdsUsable = held != keyMap.cend() && held->valid;
        // With below = 5 and a usable key held for 3: version 5 is refused, a different usable key
        // for 3 is refused, the same key for 3 is passed over without being counted, and a usable
        // key for an unheld 2 is taken.
        if (it.key() >= below || (holdsUsable && it->valid && it->key != held->key)) {
            refused << it.key();
            continue;
        }
        // An unreadable entry tells nothing a reader could use, and costs memory per entry.
        if (holdsUsable || !it->valid)
            continue;
        keyMap.insert(it.key(), it.value());
        ++taken;
    }
    // The hash is walked in arbitrary order; sorting makes the returned list ascending.
    std::sort(refused.begin(), refused.end());
    if (added)
        *added = taken;
    return refused;
}
