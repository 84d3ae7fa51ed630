#include "calls/PeerLibraryCallbacks.h"
#include "libcallcore.h"

#include "SandboxTestMain.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <ogg/ogg.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The call library through its C interface, as the bridge uses it: records by value, error texts
// the host frees, callbacks from the library's threads. The environment keeps every candidate on
// 127.0.0.1.
namespace {

struct Event {
    QByteArray kind;
    int32_t facade = 0;
    QByteArray data;
    int32_t state = 0;
    std::thread::id thread;
};

std::mutex eventsLock;
std::condition_variable eventsChanged;
std::vector<Event> events;

void record(const char *kind, int32_t facade, const char *data, int32_t length, int32_t state = 0)
{
    {
        std::lock_guard<std::mutex> lock(eventsLock);
        // The library frees the data once the callback returns: keep a copy.
        events.push_back({kind, facade, data ? QByteArray(data, length) : QByteArray(), state,
                          std::this_thread::get_id()});
    }
    eventsChanged.notify_all();
}

std::vector<Event> eventsOf(const char *kind, int32_t facade)
{
    std::lock_guard<std::mutex> lock(eventsLock);
    std::vector<Event> out;
    for (const Event &e : events)
        if (e.kind == kind && e.facade == facade)
            out.push_back(e);
    return out;
}

// Blocks until the library's threads have delivered what cond waits for; the time limit only
// keeps a broken library from hanging the run.
bool waitUntil(const std::function<bool()> &cond)
{
    std::unique_lock<std::mutex> lock(eventsLock);
    return eventsChanged.wait_for(lock, std::chrono::seconds(30), [&] {
        lock.unlock();
        const bool done = cond();
        lock.lock();
        return done;
    });
}

bool reached(int32_t facade, int32_t state)
{
    for (const Event &e : eventsOf("state", facade))
        if (e.state == state)
            return true;
    return false;
}

CallText text(const QByteArray &bytes)
{
    return CallText{bytes.constData(), int32_t(bytes.size())};
}

// An error text of the library: the caller's to free.
QByteArray takeError(char *error)
{
    const QByteArray text(error);
    free(error);
    return text;
}

const QByteArray loopbackConfig = R"({"BundlePolicy": 3, "SDPSemantics": 0, "ICEServers": []})";

quint32 le32(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

quint64 le64(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint64>(b.constData() + at);
}

QByteArray oggBytes(const ogg_page &page)
{
    return QByteArray(reinterpret_cast<const char *>(page.header), int(page.header_len))
        + QByteArray(reinterpret_cast<const char *>(page.body), int(page.body_len));
}

// Rebuilds the pages of one received stream with libogg (same serial, sequence and granule):
// pages of one lacing value must come out byte for byte; longer packets, which libogg would
// lace differently, must still carry the CRC libogg computes over the page as it is.
void compareWithLibogg(const std::vector<Event> &pages)
{
    QVERIFY(pages.size() > 2);
    ogg_stream_state stream;
    ogg_stream_init(&stream, int(le32(pages[0].data, 14)));
    for (size_t i = 0; i < pages.size(); ++i) {
        const QByteArray &page = pages[i].data;
        QCOMPARE(le32(page, 18), quint32(i));
        QByteArray payload = page.mid(28);
        if (payload.size() < 255) {
            ogg_packet packet{};
            packet.packet = reinterpret_cast<unsigned char *>(payload.data());
            packet.bytes = payload.size();
            packet.b_o_s = i == 0;
            packet.granulepos = ogg_int64_t(le64(page, 6));
            stream.pageno = long(i);
            ogg_stream_packetin(&stream, &packet);
            ogg_page built;
            QVERIFY(ogg_stream_flush(&stream, &built));
            QCOMPARE(page.toHex(), oggBytes(built).toHex());
        } else {
            QByteArray copy = page;
            ogg_page own{reinterpret_cast<unsigned char *>(copy.data()), 28,
                         reinterpret_cast<unsigned char *>(copy.data()) + 28, long(payload.size())};
            ogg_page_checksum_set(&own);
            QCOMPARE(copy.mid(22, 4).toHex(), page.mid(22, 4).toHex());
            QCOMPARE(quint8(page[27]), quint8(payload.size() % 256));
        }
    }
    ogg_stream_clear(&stream);
}

} // namespace

// One call of an export that fails with an error text.
using ErrorCall = std::function<char *()>;
Q_DECLARE_METATYPE(ErrorCall)

class TestPeerLibrary : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void offerReachesHostBeforeReturning();
    void failuresReturnRecordsAndFreeableTexts_data();
    void failuresReturnRecordsAndFreeableTexts();
    void loopbackCallCarriesPacketsBothWays();
    void rsaKeysPassOpenssl();
    void audioPipeTakesRecords();
};

void TestPeerLibrary::initTestCase()
{
    QCOMPARE(qgetenv("KORVAIN_PEERLIB_LOOPBACK_ONLY"), QByteArray("1"));
    PeerLibraryCallbacks::Receivers receivers;
    receivers.answerSdp = [](int32_t f, char *d, int32_t n) { record("sdp", f, d, n); };
    receivers.iceCandidate = [](int32_t f, char *d, int32_t n) { record("candidate", f, d, n); };
    receivers.audioStream = [](int32_t f, char *d, int32_t n) { record("audio", f, d, n); };
    receivers.videoStream = [](int32_t f, char *d, int32_t n) { record("video", f, d, n); };
    receivers.connectionStateChanged = [](int32_t f, int32_t s) {
        record("state", f, nullptr, 0, s);
    };
    receivers.log = [](int32_t f, char *d, int32_t n) { record("log", f, d, n); };
    QVERIFY(PeerLibraryCallbacks::install(receivers));
    QVERIFY(!PeerLibraryCallbacks::install({}));
}

void TestPeerLibrary::init()
{
    std::lock_guard<std::mutex> lock(eventsLock);
    events.clear();
}

void TestPeerLibrary::offerReachesHostBeforeReturning()
{
    const ConnectionResult first = Offer(11, text(loopbackConfig));
    QCOMPARE(int(first.failed), 0);
    // Before Offer returned, on this thread: both Ogg header pages, the IVF header, the offer;
    // a candidate only after the offer.
    std::vector<Event> seen;
    {
        std::lock_guard<std::mutex> lock(eventsLock);
        for (const Event &e : events)
            if (e.facade == 11 && e.kind != "log" && e.kind != "state")
                seen.push_back(e);
    }
    QVERIFY(seen.size() >= 4);
    const QList<QPair<QByteArray, int>> expected{{"audio", 47}, {"audio", 49}, {"video", 32}};
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(seen[i].kind, expected[i].first);
        QCOMPARE(seen[i].data.size(), expected[i].second);
        QVERIFY(seen[i].thread == std::this_thread::get_id());
    }
    QCOMPARE(seen[3].kind, QByteArray("sdp"));
    QVERIFY(seen[3].thread == std::this_thread::get_id());
    const QByteArray offerStart = R"({"type":"offer","sdp":"v=0)";
    QVERIFY(seen[3].data.startsWith(offerStart));

    const ConnectionResult broken = Offer(11, text("not json"));
    QCOMPARE(broken.connectionId, 0);
    QCOMPARE(int(broken.failed), 1);
    const ConnectionResult next = Offer(11, text(loopbackConfig));
    QCOMPARE(int(next.failed), 0);
    QCOMPARE(next.connectionId, first.connectionId + 2);
    DeleteConnection(first.connectionId);
    DeleteConnection(next.connectionId);
}

void TestPeerLibrary::failuresReturnRecordsAndFreeableTexts_data()
{
    QTest::addColumn<ErrorCall>("call");
    QTest::addColumn<QByteArray>("error");
    const QByteArray unknown = "no connectionWithLogger!!!!424242";
    static const QByteArray packet(120, 'x');
    QTest::newRow("answer") << ErrorCall([] {
        return SetAnswerSDP(424242, text(R"({"type":"answer","sdp":""})"));
    }) << unknown;
    QTest::newRow("candidate") << ErrorCall([] {
        return AddIceCandidate(424242, text(R"({"candidate":""})"));
    }) << unknown;
    QTest::newRow("audio") << ErrorCall([] {
        return SendAudioPacket(424242, const_cast<char *>(packet.constData()), packet.size(), 960);
    }) << unknown;
    QTest::newRow("video") << ErrorCall([] {
        return SendVideoPacket(424242, CallBytes{packet.constData(), int32_t(packet.size()),
                                                 int32_t(packet.size())},
                               48000);
    }) << unknown;
    QTest::newRow("video on a live connection") << ErrorCall([] {
        const ConnectionResult r = Offer(12, text(loopbackConfig));
        char *error = SendVideoPacket(r.connectionId, CallBytes{packet.constData(), 4, 4}, 48000);
        DeleteConnection(r.connectionId);
        return error;
    }) << QByteArray("no output video track configured");
}

void TestPeerLibrary::failuresReturnRecordsAndFreeableTexts()
{
    QFETCH(ErrorCall, call);
    QFETCH(QByteArray, error);
    // A text that is not the host's heap memory would upset the sanitizers' free().
    QCOMPARE(takeError(call()), error);
    const ConnectionResult emptyOffer = Answer(13, text(loopbackConfig), text(""));
    QVERIFY(emptyOffer.connectionId > 0);
    QCOMPARE(int(emptyOffer.failed), 1);
}

void TestPeerLibrary::loopbackCallCarriesPacketsBothWays()
{
    const int32_t caller = 21, callee = 22;
    const ConnectionResult offer = Offer(caller, text(loopbackConfig));
    QCOMPARE(int(offer.failed), 0);
    const QByteArray offerText = eventsOf("sdp", caller).at(0).data;
    const ConnectionResult answer = Answer(callee, text(loopbackConfig), text(offerText));
    QCOMPARE(int(answer.failed), 0);
    QVERIFY(answer.connectionId > offer.connectionId);
    QCOMPARE(takeError(SetAnswerSDP(offer.connectionId, text(eventsOf("sdp", callee).at(0).data))),
             QByteArray());

    // Candidates both ways, as the peers pass them on; each one a loopback host candidate.
    const QRegularExpression loopbackHost(
        R"(^\{"candidate":"candidate:\S+ 1 udp \d+ 127\.0\.0\.1 \d+ typ host[^"]*"\}$)");
    QVERIFY(waitUntil([&] { return !eventsOf("candidate", caller).empty(); }));
    QVERIFY(waitUntil([&] { return !eventsOf("candidate", callee).empty(); }));
    for (const auto &[from, to] : {std::pair{caller, answer.connectionId},
                                   std::pair{callee, offer.connectionId}}) {
        for (const Event &e : eventsOf("candidate", from)) {
            QVERIFY2(loopbackHost.match(QString::fromUtf8(e.data)).hasMatch(), e.data.constData());
            QCOMPARE(takeError(AddIceCandidate(to, text(e.data))), QByteArray());
        }
    }
    QVERIFY(waitUntil([&] { return reached(caller, 3) && reached(callee, 3); }));

    // Packets sent before the media path is up are lost: probe until one arrives each way.
    const auto sendUntilArrived = [&](int32_t connection, int32_t receiver) {
        const QByteArray probe("probe");
        for (int i = 0; i < 200; ++i) {
            if (!takeError(SendAudioPacket(connection, const_cast<char *>(probe.constData()),
                                           probe.size(), 960))
                     .isEmpty())
                return false;
            if (eventsOf("audio", receiver).size() > 2)
                return true;
            std::unique_lock<std::mutex> lock(eventsLock);
            eventsChanged.wait_for(lock, std::chrono::milliseconds(20));
        }
        return false;
    };
    QVERIFY(sendUntilArrived(offer.connectionId, callee));
    QVERIFY(sendUntilArrived(answer.connectionId, caller));

    const auto packetOf = [](int size, int index) {
        QByteArray p(size, char(index));
        for (int i = 1; i < size; ++i)
            p[i] = char(i * 31 + index);
        return p;
    };
    std::vector<QByteArray> sent;
    for (int size : {120, 1276})
        for (int i = 0; i < 50; ++i)
            sent.push_back(packetOf(size, i));
    for (const auto &way : {std::pair{offer.connectionId, callee},
                            std::pair{answer.connectionId, caller}}) {
        const int32_t connection = way.first, receiver = way.second;
        const size_t before = eventsOf("audio", receiver).size();
        // One buffer for every packet, overwritten once each call has returned: the library
        // may not read the caller's bytes after that.
        QByteArray buffer(1276, '\0');
        for (const QByteArray &p : sent) {
            std::memcpy(buffer.data(), p.constData(), size_t(p.size()));
            QCOMPARE(takeError(SendAudioPacket(connection, buffer.data(), p.size(), 960)),
                     QByteArray());
            buffer.fill(char(0xEE));
        }
        QVERIFY(waitUntil([&] { return eventsOf("audio", receiver).size() >= before + sent.size(); }));
        const std::vector<Event> pages = eventsOf("audio", receiver);
        QCOMPARE(pages.size(), before + sent.size());
        for (size_t i = 0; i < sent.size(); ++i)
            QCOMPARE(pages[before + i].data.mid(28), sent[i]);
        compareWithLibogg(pages);
        if (QTest::currentTestFailed())
            return;
    }

    DeleteConnection(offer.connectionId);
    DeleteConnection(answer.connectionId);
    QVERIFY(waitUntil([&] { return reached(caller, 6) && reached(callee, 6); }));
}

void TestPeerLibrary::rsaKeysPassOpenssl()
{
    const RsaKeysResult keys = GenerateRSAKeys();
    QVERIFY(!keys.error);
    const QByteArray privatePem(keys.privateKeyPem, keys.privateKeyLength);
    const QByteArray publicPem(keys.publicKeyPem, keys.publicKeyLength);
    QCOMPARE(qstrlen(keys.privateKeyPem), uint(keys.privateKeyLength));
    free(keys.privateKeyPem);
    free(keys.publicKeyPem);
    QVERIFY(privatePem.startsWith("-----BEGIN RSA PRIVATE KEY-----\n"));
    QVERIFY(publicPem.startsWith("-----BEGIN RSA PUBLIC KEY-----\n"));

    QTemporaryDir dir;
    for (const auto &[name, pem] : {std::pair{"private.pem", privatePem}, std::pair{"public.pem", publicPem}}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pem);
    }
    const auto openssl = [&](const QStringList &args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral("openssl"), args);
        p.waitForFinished(60000);
        const QByteArray out = p.readAllStandardOutput();
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? out : QByteArray("FAILED ") + p.readAllStandardError();
    };
    // The public half is PKCS#1 RSAPublicKey and matches the private one.
    const QByteArray pub = openssl({"rsa", "-RSAPublicKey_in", "-in", "public.pem", "-noout", "-text", "-modulus"});
    QVERIFY2(pub.contains("Public-Key: (4096 bit)"), pub.constData());
    QVERIFY(pub.contains("Exponent: 65537 (0x10001)"));
    const QByteArray check = openssl({"rsa", "-in", "private.pem", "-check", "-noout", "-modulus"});
    QVERIFY2(check.contains("RSA key ok"), check.constData());
    const QRegularExpression modulus("Modulus=([0-9A-F]+)");
    const QString publicModulus = modulus.match(QString::fromLatin1(pub)).captured(1);
    QVERIFY(!publicModulus.isEmpty());
    QCOMPARE(modulus.match(QString::fromLatin1(check)).captured(1), publicModulus);
}

void TestPeerLibrary::audioPipeTakesRecords()
{
    // One write end per process, which never blocks the host's thread and stays out of children.
    const int pipe = AudioSendPipe();
    QVERIFY(pipe >= 0);
    QCOMPARE(AudioSendPipe(), pipe);
    QVERIFY(fcntl(pipe, F_GETFL) & O_NONBLOCK);
    QVERIFY(fcntl(pipe, F_GETFD) & FD_CLOEXEC);

    // A record for an unknown connection is logged as the direct call logs it.
    const QByteArray payload("abc");
    QByteArray record(12, '\0');
    qToLittleEndian<qint32>(424243, record.data());
    qToLittleEndian<qint32>(960, record.data() + 4);
    qToLittleEndian<qint32>(payload.size(), record.data() + 8);
    record += payload;
    QCOMPARE(write(pipe, record.constData(), size_t(record.size())), ssize_t(record.size()));
    const auto logged = [] {
        for (const Event &e : eventsOf("log", -1))
            if (e.data.contains("no connectionWithLogger!!!!424243"))
                return true;
        return false;
    };
    QVERIFY(waitUntil(logged));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestPeerLibrary)
#include "tst_peerlibrary.moc"
