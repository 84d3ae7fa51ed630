#include "app/SingleApplicationGuard.h"

#include "app/Logging.h"
#include "platform/InstanceChannel.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSharedMemory>
#include <QSystemSemaphore>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {
constexpr int PollInterval = 1000;
constexpr int StaleRetries = 3;

// The segment's creator is the instance that ran. Once that process is gone, what it left is
// stale even while something else still holds it attached, and detaching alone would never free
// it: the key is released so that a new segment can be made under it.
void releaseIfCreatorGone(const QSharedMemory &segment)
{
    const QByteArray keyFile = QFile::encodeName(segment.nativeKey());
    const key_t key = ::ftok(keyFile.constData(), 'Q');
    if (key == -1)
        return;
    const int id = ::shmget(key, 0, 0);
    struct shmid_ds status {};
    if (id == -1 || ::shmctl(id, IPC_STAT, &status) != 0)
        return;
    if (status.shm_cpid <= 0 || ::kill(status.shm_cpid, 0) == 0 || errno != ESRCH)
        return;
    if (::shmctl(id, IPC_RMID, nullptr) == 0)
        qCInfo(lcApp) << "SingleApplicationGuard: released the segment of an instance that ended";
}
} // namespace

SingleApplicationGuard::SingleApplicationGuard(const QString &key, QObject *parent)
    : QObject(parent)
    , key(key)
    , lockKey(keyHash(key, QStringLiteral("_memLockKey")))
    , memoryKey(keyHash(key, QStringLiteral("_sharedMemKey")))
    , channel(InstanceChannel::open(memoryKey))
    , pollTimer(new QTimer(this))
{
    if (channel) {
        // Requests arrive on the socket: nothing to poll, nothing to touch in System V.
        connect(channel.get(), &InstanceChannel::requested, this,
                &SingleApplicationGuard::raiseAndShine);
        return;
    }

    // System V keys come from key files in the shared temporary directory, under names anyone
    // can compute: only for users without a runtime directory of their own.
    sharedMemory = std::make_unique<QSharedMemory>(memoryKey);
    lock = std::make_unique<QSystemSemaphore>(lockKey, 1, QSystemSemaphore::Open);

    // A segment left by a crashed owner goes away once the last attachment detaches.
    lock->acquire();
    {
        QSharedMemory stale(memoryKey);
        stale.attach();
    }
    releaseIfCreatorGone(*sharedMemory);
    lock->release();

    connect(pollTimer, &QTimer::timeout, this, &SingleApplicationGuard::checkSharedMemory);
    pollTimer->start(PollInterval);
}

SingleApplicationGuard::~SingleApplicationGuard()
{
    release();
}

QString SingleApplicationGuard::keyHash(const QString &key, const QString &suffix)
{
    QByteArray data = key.toUtf8();
    data.append(suffix.toUtf8());
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

bool SingleApplicationGuard::isAnotherRunning()
{
    if (channel)
        return !channel->isRunningInstance() && channel->askRunningInstance();

    if (sharedMemory->isAttached())
        return false;

    lock->acquire();
    const bool running = sharedMemory->attach();
    if (running) {
        static_cast<char *>(sharedMemory->data())[0] = 1;
        sharedMemory->detach();
    }
    lock->release();
    return running;
}

bool SingleApplicationGuard::tryToRun()
{
    if (isAnotherRunning())
        return false;
    if (channel)
        return tryToRunInRuntimeDirectory();

    lock->acquire();
    bool created = sharedMemory->create(1);
    // System V keys come from the key file's inode. A crashed owner whose key file was cleaned
    // away leaves a segment nobody is attached to, and a new key file that reuses the inode runs
    // into it: let such a segment go (detaching removes it only when nobody else is attached).
    for (int attempt = 0; !created && attempt < StaleRetries &&
                          sharedMemory->error() == QSharedMemory::AlreadyExists;
         ++attempt) {
        {
            QSharedMemory stale(memoryKey);
            if (stale.attach())
                stale.detach();
        }
        releaseIfCreatorGone(*sharedMemory);
        created = sharedMemory->create(1);
    }
    lock->release();
    if (!created) {
        qCCritical(lcApp) << "SingleApplicationGuard: cannot create the instance segment:"
                          << sharedMemory->errorString();
        release();
        return false;
    }
    return true;
}

bool SingleApplicationGuard::tryToRunInRuntimeDirectory()
{
    QString error;
    switch (channel->claim(&error)) {
    case InstanceChannel::Claim::Taken:
        return true;
    case InstanceChannel::Claim::HeldElsewhere:
        // Another start took the lock since we looked: it is the running instance.
        isAnotherRunning();
        return false;
    case InstanceChannel::Claim::Failed:
        break;
    }
    qCCritical(lcApp) << "SingleApplicationGuard: cannot claim the instance lock:" << error;
    release();
    return false;
}

void SingleApplicationGuard::release()
{
    if (channel) {
        channel->release();
        return;
    }
    lock->acquire();
    if (sharedMemory->isAttached())
        sharedMemory->detach();
    lock->release();
}

void SingleApplicationGuard::checkSharedMemory()
{
    // Only the running instance holds the segment; elsewhere there is nothing to read.
    if (!sharedMemory)
        return;
    if (sharedMemory->isAttached() && sharedMemory->lock()) {
        char *flag = static_cast<char *>(sharedMemory->data());
        if (flag[0] != 0) {
            emit raiseAndShine();
            flag[0] = 0;
        }
        sharedMemory->unlock();
    }
    pollTimer->start(PollInterval);
}
