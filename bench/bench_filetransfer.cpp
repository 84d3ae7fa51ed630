// Encrypted upload and download through FileLoader against the same bytes encrypted with raw
// EVP AES-256-ECB, posted and fetched by a bare QNetworkAccessManager and decrypted with raw EVP.
// The file service runs in a child process, so that what it holds does not count here.
#include "FileService.h"
#include "app/BuiltIns.h"
#include "app/ServerParameters.h"
#include "app/Settings.h"
#include "contacts/ZD_User.h"
#include "files/FileLoader.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTextStream>

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr int MiB = 1048576;
const QByteArray Session(64, 's');
const QByteArray Key =
    QByteArray::fromHex("00112233445566778899aabbccddeeff0f1e2d3c4b5a69788796a5b4c3d2e1f0");
constexpr int KeyVersion = 1;

QString filesUrl;
QString workDir;

QString plainFile(int mib)
{
    const QString path = workDir + QStringLiteral("/plain-%1.bin").arg(mib);
    if (QFile::exists(path))
        return path;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray piece(MiB, Qt::Uninitialized);
    quint32 x = 12345;
    for (int i = 0; i < mib; ++i) {
        for (char &c : piece) {
            x = x * 1664525u + 1013904223u;
            c = char(x >> 24);
        }
        f.write(piece);
    }
    return path;
}

bool wait(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return true;
}

struct Client {
    ZD_User owner{QJsonObject{{"id", 5}, {"name", "Bob"}}};
    Client() { owner.setKey(KeyVersion, {QDateTime::currentDateTime(), true, Key}); }

    // One upload and one download of the file; false on any error.
    bool roundTrip(const QString &path)
    {
        FileLoader loader(&owner, 12, QString());
        QString key;
        bool failed = false;
        bool delivered = false;
        QObject::connect(&loader, &FileLoader::sgUploadComplete,
                         [&](const QJsonObject &response) { key = response.value("key").toString(); });
        QObject::connect(&loader, &FileLoader::sgInternalError, [&] { failed = true; });
        QObject::connect(&loader, &FileLoader::sgDownloadCompleted,
                         [&](const QSharedPointer<QTemporaryFile> &file) {
                             delivered = file->size() == QFileInfo(path).size();
                         });
        loader.sendFileByPath(path);
        wait([&] { return failed || !key.isEmpty(); });
        if (failed)
            return false;
        loader.downloadFile(key, true, KeyVersion);
        wait([&] { return failed || delivered; });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return delivered && !failed;
    }
};

QByteArray rawEcb(const QByteArray &in, bool encrypt)
{
    QByteArray out(in.size() + 16, Qt::Uninitialized);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int n = 0, m = 0;
    EVP_CipherInit_ex(ctx, EVP_aes_256_ecb(), nullptr,
                      reinterpret_cast<const unsigned char *>(Key.constData()), nullptr,
                      encrypt ? 1 : 0);
    EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n,
                     reinterpret_cast<const unsigned char *>(in.constData()), in.size());
    EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(n + m);
    return out;
}

QNetworkRequest bareRequest(const QString &url)
{
    QNetworkRequest request{QUrl(url)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(tls.caCertificates() + FileLoader::sslConfiguration().caCertificates());
    request.setSslConfiguration(tls);
    request.setRawHeader("session", Session);
    return request;
}

// The same bytes through raw EVP and a bare QNetworkAccessManager.
bool rawRoundTrip(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray plain = f.readAll();
    const QByteArray boundary(64, 'b');
    const QByteArray body = "--" + boundary
        + "\r\nContent-Disposition: form-data; name=\"uf\"; filename=\"raw.bin\"\r\n"
          "Content-Type: application/octet-stream\r\n\r\n"
        + QByteArray(2, '\0') + rawEcb(QByteArray(4, '\0') + plain, true) + "\r\n--" + boundary
        + "--\r\n";
    QNetworkAccessManager manager;
    QNetworkRequest post = bareRequest(filesUrl + QStringLiteral("?action=file_upload&from=12"));
    post.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    std::unique_ptr<QNetworkReply> up(manager.post(post, body));
    wait([&] { return up->isFinished(); });
    const QByteArray xml = up->readAll();
    const int start = xml.indexOf("<key>") + 5;
    const QByteArray key = xml.mid(start, xml.indexOf("</key>") - start);
    std::unique_ptr<QNetworkReply> down(manager.get(bareRequest(
        filesUrl + QStringLiteral("?action=file_download&key=%1&from=12").arg(QString::fromLatin1(key)))));
    wait([&] { return down->isFinished(); });
    const QByteArray container = down->readAll();
    return rawEcb(container.mid(2), false).size() == plain.size() + 4;
}

void BM_FileTransfer(benchmark::State &state)
{
    const QString path = plainFile(int(state.range(0)));
    Client client;
    for (auto _ : state) {
        if (!client.roundTrip(path)) {
            state.SkipWithError("transfer failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * MiB);
}

void BM_RawTransfer(benchmark::State &state)
{
    const QString path = plainFile(int(state.range(0)));
    for (auto _ : state) {
        if (!rawRoundTrip(path)) {
            state.SkipWithError("transfer failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * MiB);
}

double peakResidentMib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Peak resident memory of one round trip, the peak reset first; the manual time carries MiB.
void BM_FileTransferPeakRss(benchmark::State &state)
{
    const QString path = plainFile(int(state.range(0)));
    Client client;
    client.roundTrip(path); // first-use allocations out of the way
    for (auto _ : state) {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        if (!client.roundTrip(path)) {
            state.SkipWithError("transfer failed");
            return;
        }
        const double mib = peakResidentMib();
        state.SetIterationTime(mib);
        state.counters["peak_rss_mib"] = mib;
    }
}

} // namespace

// Each repetition moves hundreds of MiB for seconds: five of them give a steady median, where
// the run's default fifteen would take most of the whole benchmark run.
constexpr int LongRepetitions = 5;
BENCHMARK(BM_FileTransfer)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)
    ->Repetitions(LongRepetitions);
BENCHMARK(BM_RawTransfer)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)
    ->Repetitions(LongRepetitions);
BENCHMARK(BM_FileTransferPeakRss)->Arg(10)->Arg(100)->UseManualTime()->Iterations(1)
    ->Repetitions(LongRepetitions);

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--serve") {
        QCoreApplication app(argc, argv);
        FileService service;
        service.addSession(Session, 12);
        if (!service.listen())
            return 1;
        QTextStream(stdout) << service.filesUrl() << Qt::endl;
        return app.exec();
    }

    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(sandbox.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    workDir = sandbox.path();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QLatin1String(BuiltIns::OrganisationName));
    QCoreApplication::setApplicationName(QStringLiteral("Korvain"));
    QLoggingCategory::setFilterRules(QStringLiteral("korvain.*=false"));

    QProcess server;
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
    if (!server.waitForStarted() || !server.waitForReadyRead(30000))
        return 1;
    filesUrl = QString::fromLatin1(server.readLine().trimmed());
    ServerParameters::instance()->fromJson(QJsonObject{{"FILES_URL", filesUrl}});
    KorvainSettings::Settings::instance()->setSessionId(QString::fromLatin1(Session));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.kill();
    server.waitForFinished();
    return 0;
}
