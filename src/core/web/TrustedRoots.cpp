/*
 * Reads the list of CA certificates once per process on a background thread and shares it through
 * a future. Whoever calls roots() first starts the read, and later callers, on whatever thread,
 * wait for that same result.
 */
#include "core/web/TrustedRoots.h"

#include "app/BuiltIns.h"
#include "core/web/Logging.h"

#include <QFile>
#include <QSslConfiguration>
#include <QStringList>

#include <atomic>
#include <future>
#include <mutex>

namespace {

QList<QSslCertificate> readRoots()
{
    // Listed explicitly: a configuration given its own CA list no longer looks the platform's
    // roots up on demand.
    QList<QSslCertificate> certificates = QSslConfiguration::systemCaCertificates();
    QStringList paths;
    for (const char *name : BuiltIns::OperatorRootCertificates)
        paths << QStringLiteral(":/certificate/") + QLatin1String(name);
    paths << QStringLiteral(":/certificate/isrgrootx1.pem");

    for (const QString &path : qAsConst(paths)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // One unreadable resource costs only its own certificate; the others are still read.
            qCCritical(lcWsClient) << "missing CA certificate" << path;
            continue;
        }
        certificates += QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    }
    return certificates;
}

std::atomic<bool> started{false};

const std::shared_future<QList<QSslCertificate>> &roots()
{
    static std::once_flag once;
    static std::shared_future<QList<QSslCertificate>> read;
    std::call_once(once, [] {
        read = std::async(std::launch::async, readRoots).share();
        started = true;
    });
    return read;
}

} // namespace

namespace TrustedRoots {

void preload()
{
    roots();
}

QList<QSslCertificate> certificates()
{
    return roots().get();
}

void finish()
{
    // Tested first because roots() would itself start a read, only for finish() to wait for it.
    if (started)
        roots().wait();
}

} // namespace TrustedRoots
