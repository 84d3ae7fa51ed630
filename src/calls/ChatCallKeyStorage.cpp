/*
 * Guards the key and the waiting flag with one mutex. Signals go out after the lock is released:
 * the mutex is not recursive, and a directly connected slot that reads the key would otherwise
 * deadlock.
 */
#include "calls/ChatCallKeyStorage.h"

namespace Calls {

ChatCallKeyStorage::ChatCallKeyStorage()
    : QObject(nullptr)
{
}

QByteArray ChatCallKeyStorage::key() const
{
    QMutexLocker lock(&mutex);
    return callKey;
}

bool ChatCallKeyStorage::hasKey() const
{
    QMutexLocker lock(&mutex);
    return !callKey.isEmpty();
}

void ChatCallKeyStorage::setKey(const QByteArray &key)
{
    {
        QMutexLocker lock(&mutex);
        callKey = key;
    }
    emit keyChanged();
}

bool ChatCallKeyStorage::setKeyIfEmpty(const QByteArray &key)
{
    {
        QMutexLocker lock(&mutex);
        if (!callKey.isEmpty())
            return false;
        callKey = key;
    }
    emit keyChanged();
    return true;
}

void ChatCallKeyStorage::expectKey()
{
    QMutexLocker lock(&mutex);
    expected = true;
}

bool ChatCallKeyStorage::keyExpected() const
{
    QMutexLocker lock(&mutex);
    // The flag stays set once a key arrives; holding the key is what ends the wait.
    return expected && callKey.isEmpty();
}

void ChatCallKeyStorage::stopExpectingKey()
{
    {
        QMutexLocker lock(&mutex);
        // Keeps the signal to one per wait.
        if (!expected || !callKey.isEmpty())
            return;
        expected = false;
    }
    emit keyNoLongerExpected();
}

} // namespace Calls
