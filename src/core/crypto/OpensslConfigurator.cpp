/*
 * Initialises libcrypto from the constructor of a static object and offers lock callbacks keyed by
 * index. locking_function fetches the index's mutex through mutexFor, which creates it on first
 * use, and then locks or unlocks it.
 */
#include "core/crypto/OpensslConfigurator.h"

#include <QLoggingCategory>
#include <QThread>

#include <openssl/crypto.h>

namespace {

const QLoggingCategory &lcConfigurator()
{
    // Built on first use, so it exists when the static configurator logs from its constructor, and
    // it is destroyed after it.
    static const QLoggingCategory category("korvain.crypto.opensslConfigurator", QtWarningMsg);
    return category;
}

constexpr int LockFlag = 1;

OpensslConfigurator configurator;

} // namespace

OpensslConfigurator::OpensslConfigurator()
{
    qCInfo(lcConfigurator) << "OpensslConfigurator::OpensslConfigurator()";
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
}

OpensslConfigurator::~OpensslConfigurator()
{
    qCInfo(lcConfigurator) << "OpensslConfigurator::~OpensslConfigurator()";
}

QMutex *OpensslConfigurator::mutexAt(int n) const
{
    QMutexLocker guard(&mapGuard);
    return m_mutexes.value(n).data();
}

// The map guard is released on return, before the caller locks the result, so waiting on one index
// does not block lookups of others. Entries are not removed, which keeps the pointer valid.
QMutex *OpensslConfigurator::mutexFor(int n)
{
    QMutexLocker guard(&mapGuard);
    QSharedPointer<QMutex> &mutex = m_mutexes[n];
    if (!mutex)
        mutex.reset(new QMutex);
    return mutex.data();
}

unsigned long thread_id_function()
{
    return static_cast<unsigned long>(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

void locking_function(int mode, int n, const char *, int)
{
    if (lcConfigurator().isInfoEnabled())
        qCInfo(lcConfigurator) << "void locking_function(int, int, const char*, int)" << mode << n;
    // Read and write locks of one index are both taken exclusively.
    QMutex *mutex = configurator.mutexFor(n);
    if (mode & LockFlag)
        mutex->lock();
    else
        mutex->unlock();
}

// Test seam: the configurator the callbacks reach.
const OpensslConfigurator &opensslConfigurator()
{
    return configurator;
}
