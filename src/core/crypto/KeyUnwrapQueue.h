#pragma once

#include "contacts/CLDeclarations.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>

class ZD_Crypt;
class ZDBaseChat;

// Conversation keys wrapped for this account, from the server's key replies and from peers'
// hand-overs. Each is an RSA decryption on the GUI thread, so a few are read per event-loop turn,
// newest first, and the rest in the turns that follow: a frame of thousands of keys stalls the
// window no longer than one of a few. A version the conversation holds a usable key for is never
// read again, and an entry that cannot be a key wrapped for this account costs no decryption.
class KeyUnwrapQueue : public QObject {
    Q_OBJECT
public:
    static constexpr int MostPerTurn = 8;

    struct Wrapped {
        QJsonValue text; // Base64 of the wrapped key, as the frame gave it
        QDateTime date;
    };
    using Keys = QHash<int, CLDeclarations::GKData>;
    // Gets what was read once the last version is; the conversation is null when it went
    // meanwhile.
    using Done = std::function<void(ZDBaseChat *conversation, const Keys &read)>;

    // What becomes of an entry that is no string of Base64 the size of the account's RSA modulus:
    // an unusable key among those read, or nothing at all.
    enum Unreadable { KeepUnreadable, DropUnreadable };

    explicit KeyUnwrapQueue(ZD_Crypt *crypt);

    // Reads the versions of `wrapped` the conversation holds no usable key for; `done` runs in
    // this turn when no more than a turn's decryptions are due and nothing else waits, else in a
    // later one. Returns the versions dropped as unreadable.
    QList<int> unwrap(ZDBaseChat *conversation, const QMap<int, Wrapped> &wrapped,
                      Unreadable unreadable, Done done);

    bool isIdle() const { return jobs.empty(); }
    // Log-out or a dropped connection: what waits is forgotten and no `done` runs.
    void clear();

private:
    struct Job {
        QPointer<ZDBaseChat> conversation;
        QMap<int, QPair<QByteArray, QDateTime>> left; // version → wrapped text (empty: unreadable), date
        Keys read;
        Done done;
    };

    void turn();
    void postTurn();

    ZD_Crypt *crypt;
    std::deque<Job> jobs;
    bool turning = false;
    bool turnPosted = false;
};
