// Encrypted upload and download through FileLoader against the same bytes encrypted with raw
// EVP AES-256-ECB (and zlib's CRC-32), posted and fetched by one bare QNetworkAccessManager and
// decrypted with raw EVP, streamed through files as the client streams them.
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
#include <QtEndian>

#include <openssl/evp.h>
#include <zlib.h>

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

// Raw EVP AES-256-ECB over a stream, PKCS#7 padding at its end.
class RawEcb {
public:
    explicit RawEcb(bool encrypt)
    {
        EVP_CipherInit_ex(ctx, EVP_aes_256_ecb(), nullptr,
                          reinterpret_cast<const unsigned char *>(Key.constData()), nullptr,
                          encrypt ? 1 : 0);
    }
    ~RawEcb() { EVP_CIPHER_CTX_free(ctx); }
    RawEcb(const RawEcb &) = delete;
    RawEcb &operator=(const RawEcb &) = delete;

    QByteArray update(const char *in, int size)
    {
        QByteArray out(size + 16, Qt::Uninitialized);
        int n = 0;
        if (!EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n,
                              reinterpret_cast<const unsigned char *>(in), size))
            ok = false;
        out.resize(n);
        return out;
    }
    QByteArray final()
    {
        QByteArray out(16, Qt::Uninitialized);
        int n = 0;
        if (!EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()), &n))
            ok = false;
        out.resize(n);
        return out;
    }
    bool ok = true;

private:
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
};

QNetworkRequest bareRequest(const QString &url)
{
    QNetworkRequest request{QUrl(url)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(tls.caCertificates() + FileLoader::sslConfiguration().caCertificates());
    request.setSslConfiguration(tls);
    request.setRawHeader("session", Session);
    return request;
}

// The multipart body with the file's container in it, written as the client writes it: a CRC
// pass over the file (zlib), then the file in 1 MiB pieces through raw EVP.
bool writeRawBody(const QString &path, const QByteArray &boundary, QIODevice &body)
{
    QFile plain(path);
    if (!plain.open(QIODevice::ReadOnly))
        return false;
    uLong crc = crc32(0, nullptr, 0);
    for (QByteArray piece; !(piece = plain.read(MiB)).isEmpty();)
        crc = crc32(crc, reinterpret_cast<const Bytef *>(piece.constData()), uInt(piece.size()));
    if (!plain.seek(0))
        return false;
    body.write("--" + boundary
               + "\r\nContent-Disposition: form-data; name=\"uf\"; filename=\"raw.bin\"\r\n"
                 "Content-Type: application/octet-stream\r\n\r\n");
    body.write(QByteArray(2, '\0'));
    RawEcb ecb(true);
    char stored[4];
    qToLittleEndian<quint32>(quint32(crc), stored);
    body.write(ecb.update(stored, 4));
    for (QByteArray piece; !(piece = plain.read(MiB)).isEmpty();)
        body.write(ecb.update(piece.constData(), piece.size()));
    body.write(ecb.final());
    body.write("\r\n--" + boundary + "--\r\n");
    return ecb.ok;
}

// The downloaded container decrypted in 1 MiB pieces into a file of its own; false when its CRC
// does not match.
bool decryptRaw(QIODevice &container, QIODevice &out)
{
    if (!container.seek(2))
        return false;
    RawEcb ecb(false);
    uLong crc = crc32(0, nullptr, 0);
    QByteArray head; // the stored CRC, the first four bytes decrypted
    const auto take = [&](QByteArray data) {
        if (head.size() < 4) {
            const int n = qMin(4 - head.size(), data.size());
            head += data.left(n);
            data.remove(0, n);
        }
        crc = crc32(crc, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
        out.write(data);
    };
    for (QByteArray piece; !(piece = container.read(MiB)).isEmpty();)
        take(ecb.update(piece.constData(), piece.size()));
    take(ecb.final());
    return ecb.ok && head.size() == 4 && qFromLittleEndian<quint32>(head.constData()) == crc;
}

// The same bytes through raw EVP and a bare QNetworkAccessManager, streamed as the client
// streams them: the upload body from a file, the download spooled to a file as it arrives and
// decrypted into another.
bool rawRoundTrip(QNetworkAccessManager &manager, const QString &path)
{
    const QByteArray boundary(64, 'b');
    QTemporaryFile body;
    if (!body.open() || !writeRawBody(path, boundary, body) || !body.flush() || !body.seek(0))
        return false;
    QNetworkRequest post = bareRequest(filesUrl + QStringLiteral("?action=file_upload&from=12"));
    post.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    post.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    std::unique_ptr<QNetworkReply> up(manager.post(post, &body));
    wait([&] { return up->isFinished(); });
    const QByteArray xml = up->readAll();
    const int start = xml.indexOf("<key>") + 5;
    const QByteArray key = xml.mid(start, xml.indexOf("</key>") - start);

    QTemporaryFile container;
    if (!container.open())
        return false;
    std::unique_ptr<QNetworkReply> down(manager.get(bareRequest(
        filesUrl + QStringLiteral("?action=file_download&key=%1&from=12").arg(QString::fromLatin1(key)))));
    QObject::connect(down.get(), &QNetworkReply::readyRead,
                     [&] { container.write(down->readAll()); });
    wait([&] { return down->isFinished(); });
    container.write(down->readAll());
    QTemporaryFile result;
    return down->error() == QNetworkReply::NoError && result.open()
        && decryptRaw(container, result) && result.size() == QFileInfo(path).size();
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
    QNetworkAccessManager manager;
    for (auto _ : state) {
        if (!rawRoundTrip(manager, path)) {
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

// Peak resident memory of a process that makes one round trip of the file and nothing else, in
// MiB as the manual time: the same process would keep the peaks of whatever ran before (the
// allocator holds on to what it freed), and its peak cannot be reset everywhere.
void BM_FileTransferPeakRss(benchmark::State &state)
{
    const QString path = plainFile(int(state.range(0)));
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--peak"), path, filesUrl});
        bool read = false;
        const double mib = child.waitForFinished(600000) && child.exitCode() == 0
                               ? child.readAllStandardOutput().trimmed().toDouble(&read)
                               : 0;
        if (!read) {
            state.SkipWithError("transfer failed");
            return;
        }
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

    // `--peak FILE URL`: one round trip of the file through the file service at URL, then the
    // process's peak resident memory in MiB on standard output.
    const bool peak = argc == 4 && QByteArray(argv[1]) == "--peak";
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
    if (peak) {
        filesUrl = QString::fromLocal8Bit(argv[3]);
        ServerParameters::instance()->fromJson(QJsonObject{{"FILES_URL", filesUrl}});
        KorvainSettings::Settings::instance()->setSessionId(QString::fromLatin1(Session));
        Client client;
        if (!client.roundTrip(QString::fromLocal8Bit(argv[2])))
            return 1;
        QTextStream(stdout) << peakResidentMib() << Qt::endl;
        return 0;
    }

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
