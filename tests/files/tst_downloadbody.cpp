// The body of a file download as it comes off the wire: asked for unencoded, refused unread when
// it comes encoded all the same (gzip and deflate made by Python's gzip and zlib modules), taken
// in no faster than the reader's buffer allows while the GUI thread is busy, moved to disk without
// holding more for a larger body, and read to its end when the disk fails under it.
#include "AllocationCount.h"
#include "PythonGzip.h"
#include "SandboxTestMain.h"
#include "TransferFixture.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>

using namespace transfer;

namespace {

const HttpHeaders Binary = {{"Content-Type", "application/octet-stream"},
                            {"Content-Disposition", "attachment; filename=\"f.bin\""}};
// How far the loader lets Qt's network thread read ahead of it.
constexpr qint64 ReadAhead = 4 * MiB;

// A file service on a thread of its own, as a real one is: it goes on sending while the GUI
// thread is busy, as far as the client takes the body off the socket.
class ServiceThread {
public:
    explicit ServiceThread(const http::Streamed &answer)
    {
        thread.start();
        inThread.moveToThread(&thread);
        there([&] {
            service = new FileService;
            service->addSession(Session, OwnId);
            listening = service->listen();
            service->setStreamedDownload(answer);
            QObject::connect(service, &FileService::requestAnswered, service,
                             [this] { answered = true; });
        });
    }
    ~ServiceThread()
    {
        there([&] { delete service; });
        thread.quit();
        thread.wait();
    }
    ServiceThread(const ServiceThread &) = delete;
    ServiceThread &operator=(const ServiceThread &) = delete;

    bool isListening() const { return listening; }
    QString filesUrl() const { return service->filesUrl(); }
    bool hasAnswered() const { return answered; }
    qint64 sent() const { return service->streamedBytesSent(); }

    // Blocks this thread, as busy work would, until the service has sent all it gets to while
    // nobody reads: its count stands still for a while, or all is sent. False after `timeout` ms.
    bool waitUntilStill(qint64 size, int timeout)
    {
        QElapsedTimer clock;
        clock.start();
        qint64 seen = -1;
        for (QElapsedTimer still; sent() < size && clock.elapsed() < timeout;) {
            if (sent() != seen) {
                seen = sent();
                still.start();
            } else if (still.elapsed() > 300) {
                return true;
            }
            QThread::msleep(5);
        }
        return sent() >= size;
    }

private:
    void there(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(&inThread, work, Qt::BlockingQueuedConnection);
    }

    QThread thread;
    QObject inThread;
    FileService *service = nullptr;
    bool listening = false;
    std::atomic<bool> answered{false};
};

} // namespace

class TestDownloadBody : public QObject {
    Q_OBJECT
    Fixture fx;
    QByteArray plain;
    QByteArray container; // of `plain`, as the service stores it

private slots:
    void initTestCase()
    {
        QVERIFY(fx.start());
        plain = content(200000, 3);
        QVERIFY(writeFile(fx.path(QStringLiteral("plain.bin")), plain));
        const QString key =
            fx.upload(fx.path(QStringLiteral("plain.bin"))).uploaded.value("key").toString();
        QVERIFY(fx.service.file(key));
        container = fx.service.file(key)->container;
    }

    void cleanup()
    {
        fx.service.setStreamedDownload(std::nullopt);
        fx.service.clearRequests();
        Fixture::announce(fx.service.filesUrl());
        closeBoxes();
        // Nothing the loader wrote stays behind.
        QCOMPARE(temporaryEntries(), QStringList());
    }

    void onlyAnUnencodedBodyIsTaken_data();
    void onlyAnUnencodedBodyIsTaken();
    void aBusyReaderHoldsTheServiceBack();
    void aLargerBodyAsksForNoMore();
    void aFailedWriteStillReadsTheBodyToItsEnd();

private:
    qint64 peakOfABusyDownload(int pieces);
};

void TestDownloadBody::onlyAnUnencodedBodyIsTaken_data()
{
    QTest::addColumn<QByteArray>("coding"); // Content-Encoding, empty for none
    QTest::addColumn<QByteArray>("body");   // as it goes on the wire
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("as stored") << QByteArray() << container << qint64(plain.size()) << true;
    QTest::newRow("said to be as stored")
        << QByteArray("identity") << container << qint64(plain.size()) << true;
    // Not what was asked for, whatever it would inflate to. A compressed container is larger
    // than the container: the file announced leaves room for it, so that only its coding
    // refuses it.
    const qint64 roomy = 2 * plain.size();
    QTest::newRow("the container in gzip")
        << QByteArray("gzip") << pythonGzip(container) << roomy << false;
    QTest::newRow("the container in deflate")
        << QByteArray("deflate") << pythonDeflate(container) << roomy << false;
    // The container itself, said to be in brotli: the label alone makes it no container.
    QTest::newRow("the container said to be in br")
        << QByteArray("br") << container << qint64(plain.size()) << false;
    // 64 MiB of zeros, 64 KiB on the wire, where a file of 1 MiB was announced.
    static const QByteArray bomb = pythonGzip(QByteArray(64 * MiB, '\0'));
    QVERIFY(bomb.startsWith("\x1f\x8b") && bomb.size() < MiB);
    QTest::newRow("64 MiB in gzip") << QByteArray("gzip") << bomb << qint64(MiB) << false;
}

// The request asks for the body as the service stores it; a body encoded all the same is
// refused as it arrives, never inflated: what the loader reads of it is no more than what came
// over the wire, and nothing of it is decrypted or shown.
void TestDownloadBody::onlyAnUnencodedBodyIsTaken()
{
    QFETCH(QByteArray, coding);
    QFETCH(QByteArray, body);
    QFETCH(qint64, announced);
    QFETCH(bool, delivered);
    QVERIFY(!body.isEmpty());
    HttpHeaders headers = Binary;
    if (!coding.isEmpty())
        headers.append({"Content-Encoding", coding});
    fx.service.setStreamedDownload(http::Streamed{200, headers, body, 1, false});

    FileLoader loader(&fx.owner, OwnId, QString());
    Outcome outcome;
    follow(loader, outcome);
    qlonglong mostRead = 0;
    connect(&loader, &FileLoader::sgLoadProgress, &loader,
            [&mostRead](qlonglong received, qlonglong) { mostRead = qMax(mostRead, received); });
    loader.downloadFile(QStringLiteral("k1"), true, KeyVersion, announced);
    QVERIFY(runEventLoopUntil([&] { return outcome.finished(); }, 30000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const auto gets = fx.service.requests(QStringLiteral("file_download"));
    QCOMPARE(gets.size(), 1);
    QCOMPARE(gets.first().header("Accept-Encoding"), QByteArray("identity"));
    // After the service's own headers, which keep their order.
    const QByteArrayList ours{"session", "Host", "Note", "Accept-Encoding"};
    QByteArrayList names;
    for (const auto &header : gets.first().headers) {
        if (ours.contains(header.first))
            names << header.first;
    }
    QCOMPARE(names, ours);
    QVERIFY2(mostRead <= body.size(), qPrintable(QString::number(mostRead)));
    if (delivered) {
        QCOMPARE(outcome.errors, QList<FileLoader::Error>());
        QCOMPARE(outcome.completions, 1);
        QCOMPARE(sha256(outcome.plain), sha256(plain));
    } else {
        QCOMPARE(outcome.completions, 0);
        QCOMPARE(outcome.errors, QList<FileLoader::Error>{FileLoader::NETWORK_ERROR});
        QCOMPARE(openBoxes().size(), 0);
    }
}

// While the GUI thread is busy, Qt's network thread takes no more of the body off the socket
// than the loader's read buffer holds: the service, on a thread of its own as a real one is,
// gets to send only what that buffer and the sockets between the two sides hold.
void TestDownloadBody::aBusyReaderHoldsTheServiceBack()
{
    // 96 MiB: within the largest file the service takes, far past what sockets hold.
    const http::Streamed answer{200, Binary, QByteArray(64 << 10, 'q'), 96 * 16, false};
    ServiceThread far(answer);
    QVERIFY(far.isListening());
    Fixture::announce(far.filesUrl());

    auto loader = std::make_unique<FileLoader>(&fx.owner, OwnId, QString());
    loader->downloadFile(QStringLiteral("k1"), true, KeyVersion, answer.size());
    // The request goes out through this thread; once the service answers, this thread is busy
    // until the service has sent all it gets to.
    QElapsedTimer clock;
    clock.start();
    while (!far.hasAnswered() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QVERIFY(far.hasAnswered());
    far.waitUntilStill(answer.size(), 20000);
    const qint64 held = far.sent();
    // The loader goes, and the download with it.
    loader.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY2(held < answer.size() / 4, qPrintable(QString::number(held)));
}

// A body of `pieces` × 64 KiB downloaded with the GUI thread busy at its first bytes and at every
// 4 MiB after, each time until the service stops getting to send more: Qt then hands the loader
// all its read buffer holds at once. The most the download held at once of what it asked the
// allocator for, on every thread, in bytes.
qint64 TestDownloadBody::peakOfABusyDownload(int pieces)
{
    const http::Streamed answer{200, Binary, QByteArray(64 << 10, 'q'), pieces, false};
    ServiceThread far(answer);
    if (!far.isListening())
        return -1;
    Fixture::announce(far.filesUrl());
    FileLoader loader(&fx.owner, OwnId, QString());
    Outcome outcome;
    follow(loader, outcome);
    qlonglong busyAt = 1;
    bool stood = true;
    connect(&loader, &FileLoader::sgLoadProgress, &loader, [&](qlonglong received, qlonglong) {
        if (received < busyAt)
            return;
        busyAt = received + 4 * MiB;
        stood = far.waitUntilStill(answer.size(), 20000) && stood;
    });
    bool finished = false;
    const qint64 peak = AllocationCount::peakGrowth([&] {
        loader.downloadFile(QStringLiteral("k1"), true, KeyVersion, answer.size());
        finished = runEventLoopUntil([&] { return outcome.finished(); }, 60000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    // Not a container: the body reached its end, and failed only its check.
    if (!finished || !stood ||
        outcome.errors != QList<FileLoader::Error>{FileLoader::GROUP_KEY_MISSED})
        return -1;
    return peak;
}

// What the loader asks for while it moves a body to disk does not grow with the body: whatever
// Qt hands it at once, it takes a small piece at a time, where one read of it all made one more
// buffer as large as Qt's read-ahead at every hand-over, while Qt filled the next. A 16 MiB body
// fills that read-ahead, a 1 MiB one cannot: the larger may hold the read-ahead beyond the
// smaller, and as much again in slack, never the read-ahead over again and its copy.
void TestDownloadBody::aLargerBodyAsksForNoMore()
{
    const qint64 smaller = peakOfABusyDownload(16);
    const qint64 larger = peakOfABusyDownload(256);
    QVERIFY(smaller > 0 && larger > 0);
    QVERIFY2(larger - smaller < 2 * ReadAhead,
             qPrintable(QStringLiteral("%1 KiB for 16 MiB, %2 KiB for 1 MiB")
                            .arg(larger / 1024)
                            .arg(smaller / 1024)));
}

// The disk fails while a body four times Qt's read-ahead comes in, and the GUI thread is then
// busy while the service, on a thread of its own, sends all the sockets take: Qt hands the loader
// a full read-ahead at once. All of it is still taken off the wire to the body's end, where the
// download fails, not left in Qt's buffer, which then holds the download up for ever; nothing of
// it stays on disk.
void TestDownloadBody::aFailedWriteStillReadsTheBodyToItsEnd()
{
    const http::Streamed answer{200, Binary, QByteArray(64 << 10, 'q'), 256, false};
    ServiceThread far(answer);
    QVERIFY(far.isListening());
    Fixture::announce(far.filesUrl());
    FileLoader loader(&fx.owner, OwnId, QString());
    Outcome outcome;
    follow(loader, outcome);
    loader.downloadFile(QStringLiteral("k1"), true, KeyVersion, answer.size());
    auto *reply = loader.findChild<QNetworkReply *>();
    auto *body = loader.findChild<QTemporaryFile *>();
    QVERIFY(reply && body && body->isOpen());
    // Once a part of the body is on disk, the file's descriptor is made /dev/full's: every
    // write from then on fails as on a full disk.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    QVERIFY(full >= 0);
    const auto closeFull = qScopeGuard([full] { ::close(full); });
    bool filled = false;
    bool stood = true;
    connect(reply, &QNetworkReply::readyRead, &loader, [&] {
        if (filled || !body->isOpen() || body->pos() == 0)
            return;
        filled = ::dup2(full, body->handle()) >= 0;
        stood = far.waitUntilStill(answer.size(), 20000);
    });
    QVERIFY2(runEventLoopUntil([&] { return outcome.finished(); }, 60000),
             qPrintable(QStringLiteral("the download stalled after %1 of %2 bytes")
                            .arg(far.sent())
                            .arg(answer.size())));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(filled && stood);
    QCOMPARE(outcome.completions, 0);
    QCOMPARE(outcome.errors, QList<FileLoader::Error>{FileLoader::NETWORK_ERROR});
    QCOMPARE(far.sent(), answer.size());
    QCOMPARE(openBoxes().size(), 0);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestDownloadBody)
#include "tst_downloadbody.moc"
