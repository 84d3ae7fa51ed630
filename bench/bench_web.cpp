// The connection's cost against plain Qt in the same run: the handshake up to `connected` against
// a bare QWebSocket to the same server, and "sendMsg" frames with a 4 KiB body written to a live
// connection against building the same frames without a socket.
#include "KorvainTestServer.h"
#include "app/BuiltIns.h"
#include "core/web/WSClient.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkProxy>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

namespace {

KorvainTestServer *server = nullptr;

// Runs the event loop until `signal` of `sender` or a time-out; false on time-out.
template <typename Sender, typename Signal>
bool waitFor(Sender *sender, Signal signal, int milliseconds = 10000)
{
    QEventLoop loop;
    bool fired = false;
    QObject::connect(sender, signal, &loop, [&] {
        fired = true;
        loop.quit();
    });
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return fired;
}

// The roots the client trusts, so that the bare socket verifies against the same store.
QSslConfiguration clientTls()
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(WSClient::trustedCaCertificates());
    return tls;
}

// The client stores the next one-time code, synced, before it reports `connected`: the baseline
// writes and syncs a file of the same kind beside the client's settings, so that the difference
// is the client's own work and not the disk's.
QString syncedFilePath;

bool writeSynced()
{
    QSaveFile file(syncedFilePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray(256, 'k'));
    return file.commit(); // writes, syncs and renames over the old one
}

void BM_BareWebSocketHandshake(benchmark::State &state)
{
    const QSslConfiguration tls = clientTls();
    const QUrl url(QStringLiteral("wss://") + server->address());
    for (auto _ : state) {
        QWebSocket socket;
        socket.setSslConfiguration(tls);
        socket.setProxy(QNetworkProxy::NoProxy);
        QElapsedTimer timer;
        timer.start();
        socket.open(url);
        if (!waitFor(&socket, &QWebSocket::connected)) {
            state.SkipWithError("no connection");
            break;
        }
        if (!writeSynced()) {
            state.SkipWithError("cannot write the synced file");
            break;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        socket.abort();
    }
}

void BM_WsClientHandshake(benchmark::State &state)
{
    WSClient *client = WSClient::instance();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        client->start(server->address());
        if (!waitFor(client, &WSClient::connected)) {
            state.SkipWithError("no connection");
            break;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        client->stop();
        QCoreApplication::processEvents();
    }
}

const QString Body = QString::fromLatin1(QByteArray(4096, 'x').toBase64());

void BM_BuildMsgFrames(benchmark::State &state)
{
    WSClient *client = WSClient::instance();
    client->stop(); // no socket: each frame is built and dropped
    for (auto _ : state)
        client->sendMessage(5, Body, 3);
    state.SetItemsProcessed(state.iterations());
}

void BM_SendMsgFrames(benchmark::State &state)
{
    WSClient *client = WSClient::instance();
    client->start(server->address());
    if (!waitFor(client, &WSClient::connected)) {
        state.SkipWithError("no connection");
        return;
    }
    int sent = 0;
    for (auto _ : state) {
        client->sendMessage(5, Body, 3);
        // The socket encrypts and writes from the event loop.
        if (++sent % 64 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    state.SetItemsProcessed(state.iterations());
    client->stop();
}

} // namespace

BENCHMARK(BM_BareWebSocketHandshake)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WsClientHandshake)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildMsgFrames);
BENCHMARK(BM_SendMsgFrames);

int main(int argc, char **argv)
{
    // The client writes its session values to the settings store: keep them out of the user's.
    // Each handshake writes the new one-time code, synced, under TMPDIR; the baseline does the same
    // write there.
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(sandbox.path()));
    syncedFilePath = sandbox.filePath(QStringLiteral("baseline.conf"));

    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QLatin1String(BuiltIns::OrganisationName));
    QCoreApplication::setApplicationName(QStringLiteral("Korvain"));

    // The server answers from its own thread, as a real one would.
    QThread serverThread;
    serverThread.start();
    server = new KorvainTestServer();
    server->setRecordFrames(false);
    server->moveToThread(&serverThread);
    bool listening = false;
    QMetaObject::invokeMethod(
        server, [&] { listening = server->listen(); }, Qt::BlockingQueuedConnection);
    if (!listening)
        return 1;

    // The platform's CA store is read once per process, at the first start: not measured.
    WSClient::instance()->start(server->address());
    waitFor(WSClient::instance(), &WSClient::connected);
    WSClient::instance()->stop();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    WSClient::instance()->stop();
    QMetaObject::invokeMethod(
        server, [] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
