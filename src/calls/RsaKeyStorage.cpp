#include "calls/RsaKeyStorage.h"

#include "common/Helpers.h"
#include "core/crypto/ZD_Crypt.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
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

// Pairs made beforehand, for client processes under test: a folder named by
// KORVAIN_CALL_KEY_PAIRS holding <name>.pub.pem beside <name>.pem. Each pair made costs a second
// or more of a processor, and a test run starts its clients by the dozen.
QList<RsaKeyStorage::RsaKeyPair> readSuppliedPairs()
{
    const QString folder = qEnvironmentVariable("KORVAIN_CALL_KEY_PAIRS");
    if (folder.isEmpty())
        return {};
    QList<RsaKeyStorage::RsaKeyPair> pairs;
    const QDir dir(folder);
    const QString suffix = QStringLiteral(".pub.pem");
    for (const QString &name :
         dir.entryList({QLatin1Char('*') + suffix}, QDir::Files, QDir::Name)) {
        const QByteArray publicKey = readFile(dir.filePath(name));
        const QByteArray privateKey =
            readFile(dir.filePath(name.chopped(suffix.size()) + QStringLiteral(".pem")));
        if (publicKey.startsWith("-----BEGIN RSA PUBLIC KEY-----") &&
            privateKey.startsWith("-----BEGIN RSA PRIVATE KEY-----"))
            pairs.append({publicKey, privateKey});
    }
    if (pairs.isEmpty())
        qCWarning(lcRsaKeyStorage) << "no call key pairs in" << folder << "- they are made";
    else
        qCWarning(lcRsaKeyStorage) << "call key pairs are not made but taken from" << folder;
    return pairs;
}

const QList<RsaKeyStorage::RsaKeyPair> &suppliedPairs()
{
    static const QList<RsaKeyStorage::RsaKeyPair> pairs = readSuppliedPairs();
    return pairs;
}

// Each process starts somewhere else in the supplied pairs: two clients seldom share one.
QAtomicInt nextSupplied(int(QCoreApplication::applicationPid() % 1024));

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
    } else if (!suppliedPairs().isEmpty()) {
        const auto at = unsigned(nextSupplied.fetchAndAddRelaxed(1));
        pair = suppliedPairs().at(int(at % unsigned(suppliedPairs().size())));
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
