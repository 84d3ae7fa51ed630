#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>

namespace Calls {

// The symmetric key of one call. Every leg of a group call holds the same storage, so the key
// one leg agrees on is the key of all of them.
class ChatCallKeyStorage : public QObject {
    Q_OBJECT
public:
    ChatCallKeyStorage();

    // Empty until agreed.
    QByteArray key() const;
    bool hasKey() const;
    void setKey(const QByteArray &key);
    // Stores `key` only while no key is held; true when it was stored. Check and store are one
    // step, so two legs can't both believe they made the call key.
    bool setKeyIfEmpty(const QByteArray &key);
    // A leg has asked a companion for the key of a running call: until it comes, the other legs
    // wait for it rather than make a key of their own.
    void expectKey();
    bool keyExpected() const;
    // Nobody is left to ask for the key of the running call: a leg asked for a key makes one.
    void stopExpectingKey();

signals:
    void keyChanged();
    void keyNoLongerExpected();

private:
    mutable QMutex mutex;
    QByteArray callKey;
    bool expected = false;
};

} // namespace Calls
