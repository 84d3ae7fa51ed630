#include "calls/RsaKeyStorage.h"

#include "core/crypto/ZD_Crypt.h"

#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>

Q_LOGGING_CATEGORY(lcRsaKeyStorage, "korvain.crypto.rsaKeyStorage")

namespace Calls {

namespace {

QMutex poolMutex;
QWaitCondition pairAdded;
QList<RsaKeyStorage::RsaKeyPair> pool;
bool generationStarted = false;
RsaKeyStorage::Generator testGenerator;

// Two threads: the two first jobs run side by side, and the global pool stays free for the
// legs that wait.
class GenerationThreads : public QThreadPool {
public:
    GenerationThreads() { setMaxThreadCount(2); }
};
Q_GLOBAL_STATIC(GenerationThreads, generationThreads)

} // namespace

void RsaKeyStorage::generateMore()
{
    qCInfo(lcRsaKeyStorage) << "static void Calls::RsaKeyStorage::generateMore()";
    Generator generator;
    {
        QMutexLocker lock(&poolMutex);
        generator = testGenerator;
    }
    RsaKeyPair pair;
    if (generator) {
        pair = generator();
    } else {
        const auto made = ZD_Crypt::generateRsaKeyPair();
        pair = {made.first, made.second};
    }
    if (pair.publicKey.isEmpty() || pair.privateKey.isEmpty())
        qCCritical(lcRsaKeyStorage) << "RSA key generation failed";
    {
        QMutexLocker lock(&poolMutex);
        pool.append(pair);
        pairAdded.wakeAll();
    }
    qCInfo(lcRsaKeyStorage) << "static void Calls::RsaKeyStorage::generateMore()"
                            << "done";
}

void RsaKeyStorage::generateMoreAsync()
{
    generationThreads()->start([] { generateMore(); });
}

void RsaKeyStorage::startGeneration()
{
    {
        QMutexLocker lock(&poolMutex);
        if (generationStarted)
            return;
        generationStarted = true;
    }
    generateMoreAsync();
    generateMoreAsync();
}

RsaKeyStorage::RsaKeyPair RsaKeyStorage::getKeyPair()
{
    RsaKeyPair pair;
    getKeyPair(&pair, nullptr);
    return pair;
}

bool RsaKeyStorage::getKeyPair(RsaKeyPair *out, const std::function<bool()> &cancelled)
{
    generateMoreAsync();
    QMutexLocker lock(&poolMutex);
    while (pool.isEmpty()) {
        if (cancelled && cancelled())
            return false;
        // Woken as soon as a pair lands; the time-out only bounds how late a cancel is seen.
        pairAdded.wait(&poolMutex, 100);
    }
    *out = pool.takeFirst();
    return true;
}

int RsaKeyStorage::readyPairs()
{
    QMutexLocker lock(&poolMutex);
    return pool.size();
}

void RsaKeyStorage::setGeneratorForTesting(Generator generator)
{
    QMutexLocker lock(&poolMutex);
    testGenerator = std::move(generator);
}

void RsaKeyStorage::resetForTesting()
{
    generationThreads()->waitForDone();
    QMutexLocker lock(&poolMutex);
    pool.clear();
    generationStarted = false;
}

} // namespace Calls
