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
#include <QSettings>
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

// The client stores the next one-time code in its settings store, synced, before it reports
// `connected`. The baseline writes a value of the same kind to a small store of its own beside the
// client's and syncs it the same way: the settings store is a QSettings, whose sync also syncs a
// lock file, so a QSaveFile here would leave out half of that store's disk work. The difference
// is then the client's own work and not the disk's.
QSettings *syncedStore = nullptr;

bool writeSynced()
{
    static int written = 0;
    syncedStore->setValue(QStringLiteral("otc"), QString::number(++written));
    syncedStore->sync();
    return syncedStore->status() == QSettings::NoError;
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
            state.SkipWithError("cannot write the synced store");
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
    QSettings baselineStore(sandbox.filePath(QStringLiteral("baseline.conf")), QSettings::IniFormat);
    syncedStore = &baselineStore;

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
