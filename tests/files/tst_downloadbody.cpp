// The body of a file download as it comes off the wire: asked for unencoded, refused unread when
// it comes encoded all the same (gzip made by Python's gzip module), and taken in no faster than
// the reader's buffer allows while the GUI thread is busy.
#include "PythonGzip.h"
#include "SandboxTestMain.h"
#include "TransferFixture.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <memory>

using namespace transfer;

namespace {

const HttpHeaders Binary = {{"Content-Type", "application/octet-stream"},
                            {"Content-Disposition", "attachment; filename=\"f.bin\""}};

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
    // Not what was asked for, whatever it would inflate to.
    QTest::newRow("the container in gzip")
        << QByteArray("gzip") << pythonGzip(container) << qint64(plain.size()) << false;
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
    QThread thread;
    thread.start();
    QObject inThread;
    inThread.moveToThread(&thread);
    const auto there = [&inThread](const std::function<void()> &work) {
        QMetaObject::invokeMethod(&inThread, work, Qt::BlockingQueuedConnection);
    };
    // 96 MiB: within the largest file the service takes, far past what sockets hold.
    const http::Streamed answer{200, Binary, QByteArray(64 << 10, 'q'), 96 * 16, false};
    FileService *far = nullptr;
    std::atomic<bool> answered{false};
    bool listening = false;
    there([&] {
        far = new FileService;
        far->addSession(Session, OwnId);
        listening = far->listen();
        far->setStreamedDownload(answer);
        connect(far, &FileService::requestAnswered, far, [&answered] { answered = true; });
    });
    const auto cleanup = qScopeGuard([&] {
        there([&] { delete far; });
        thread.quit();
        thread.wait();
    });
    QVERIFY(listening);
    Fixture::announce(far->filesUrl());

    auto loader = std::make_unique<FileLoader>(&fx.owner, OwnId, QString());
    loader->downloadFile(QStringLiteral("k1"), true, KeyVersion, answer.size());
    // The request goes out through this thread; once the service answers, this thread is busy
    // until the service has sent all it gets to.
    QElapsedTimer clock;
    clock.start();
    while (!answered && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QVERIFY(answered);
    qint64 sent = -1;
    for (QElapsedTimer still;
         far->streamedBytesSent() < answer.size() && clock.elapsed() < 20000;) {
        if (far->streamedBytesSent() != sent) {
            sent = far->streamedBytesSent();
            still.start();
        } else if (still.elapsed() > 300) {
            break;
        }
        QThread::msleep(5);
    }
    const qint64 held = far->streamedBytesSent();
    // The loader goes, and the download with it.
    loader.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY2(held < answer.size() / 4, qPrintable(QString::number(held)));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestDownloadBody)
#include "tst_downloadbody.moc"
