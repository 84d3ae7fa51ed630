#pragma once

#include "contacts/CLDeclarations.h"
#include "contacts/ZDIconListItem.h"

#include <QDateTime>
#include <QHash>

// Something one converses with, a contact or a group chat. Holds the conversation's keys by key
// version: senders use the newest version, readers the version a message names.
class ZDBaseChat : public ZDIconListItem {
    Q_OBJECT
public:
    ZDBaseChat(int id, const QString &name, QObject *parent = nullptr);

    int unreadCount() const { return unread; }
    void setUnreadCount(int count);

    QDateTime lastMessageTime() const { return lastTime; }
    // "yyyy-M-d H:m:s" in local time; anything else clears the time. Signals in both cases.
    void setLastMessageTimeText(const QString &text);

    int lastKeyVersion() const;
    QByteArray lastKey() const;
    // Only a version newer than every held one is taken.
    void addNewKey(int version, const QByteArray &key);
    void setKey(int version, const CLDeclarations::GKData &data);
    QHash<int, CLDeclarations::GKData> keys() const { return keyMap; }
    void setKeys(const QHash<int, CLDeclarations::GKData> &keys);

public slots:
    void setLastMessageTime(const QDateTime &time);

signals:
    void sgUnreadCountChanged(ZDBaseChat *chat, int count);
    void sgLastMessageTimeChanged(ZDBaseChat *chat, QDateTime time);

private:
    QDateTime lastTime;
    int unread = 0;
    QHash<int, CLDeclarations::GKData> keyMap;
};
