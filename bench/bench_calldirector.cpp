// Calls as the client sets them up; their baselines are bare pion pairs in Go (bench_barepion)
// and the call key's RSA decryption by raw EVP (bench_crypto), which each callee does first:
// - a one-to-one call, invitation to connectionEstablished on both sides, between two
//   CallsDirectors logged in to the test server in this process (the callee takes the call at
//   once; each side has its microphone, which the call starts and stops), the key pool warm,
//   and the first call of a process whose pool is still empty printed apart;
// - a group call's mesh of 3 and 5 participants, every link connected and its "READY" reported,
//   with each participant's upload once every microphone delivers. The links' items cross an
//   in-process relay that keeps the server's order.
// The mesh is also set up with links whose peers open no sound device, which shows what the
// links' own protocol costs. Sound needs a PulseAudio server (scripts/bench.sh starts one with a
// tone as the microphone).
#include "CallBenchTools.h"
#include "DirectorOverPeer.h"
#include "KorvainTestServer.h"
#include "ServerPeer.h"
#include "app/Settings.h"

#include "calls/AudioInput.h"
#include "calls/CallsDirector.h"
#include "calls/ChatCallConnection.h"
#include "calls/ChatCallKeyStorage.h"
#include "calls/OpusEncoderFacade.h"
#include "calls/PcmConverter.h"
#include "calls/RsaKeyStorage.h"
#include "calls/WebRTC.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"
#include "core/crypto/ZD_Crypt.h"
#include "core/web/WSClient.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

using CallBench::aggregate;
using CallBench::quantile;
using CallBench::settle;
using CallBench::waitFor;

namespace {

const char *const Program = "bench_calldirector";
const int Alice = 1001;
const int Bob = 1002;
const int TimeoutMs = 30000;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "%s: %s\n", Program, what);
    std::exit(1);
}

// ------------------------------------------------------------------------------------------
// One-to-one

// A logged-in connection and the director it feeds, wired as the main window wires them, with a
// microphone of its own as a client has.
struct User {
    ServerTest::Peer connection;
    AudioInput microphone;
    Calls::CallsDirector director{&microphone, [this] { return director.callInProgress(); }};
    int established = 0;
    int ended = 0;

    bool start(quint16 port, const QString &login)
    {
        if (!connection.start(port, login))
            return false;
        connection.settle();
        wire();
        return true;
    }

    void wire()
    {
        using D = Calls::CallsDirector;
        QObject::connect(&director, &D::connectionEstablished, [this] { ++established; });
        QObject::connect(&director, &D::callEnd, [this] { ++ended; });
        ServerTest::wireDirector(director, connection);
        // The callee takes every call at once.
        Calls::CallsDirector *d = &director;
        QObject::connect(
            &director, &D::incomingCall, d, [d] { d->createRequestCallAccept(); },
            Qt::QueuedConnection);
    }
};

struct Users {
    std::unique_ptr<User> alice = std::make_unique<User>();
    std::unique_ptr<User> bob = std::make_unique<User>();

    Users(quint16 port)
    {
        if (!alice->start(port, QStringLiteral("alice")) ||
            !bob->start(port, QStringLiteral("bob")))
            fail("no log-in at the test server");
    }

    // Both peers made (and, when the pool is warm, holding their pairs) before the call.
    void setIceServers()
    {
        alice->director.setIceServers(*CallBench::noServers());
        bob->director.setIceServers(*CallBench::noServers());
    }

    // Milliseconds from alice's invitation to both directors' connectionEstablished, -1 when
    // the call did not connect within 30 s; then the call is hung up, untimed.
    double call()
    {
        const int aliceBefore = alice->established;
        const int bobBefore = bob->established;
        QElapsedTimer timer;
        timer.start();
        alice->director.createRequestCallInvite(Bob);
        double ms = -1;
        if (waitFor(
                [&] { return alice->established > aliceBefore && bob->established > bobBefore; },
                TimeoutMs))
            ms = timer.nsecsElapsed() / 1e6;
        else
            std::fprintf(stderr, "%s: a call not connected within 30 s; sample left out\n",
                         Program);
        const int aliceEnded = alice->ended;
        const int bobEnded = bob->ended;
        alice->director.createRequestCallReject();
        if (!waitFor([&] { return alice->ended > aliceEnded && bob->ended > bobEnded; }, TimeoutMs))
            fail("the call did not end within 30 s");
        return ms;
    }
};

// Real RSA-4096 pairs made once, handed out again and again: a pool that is always warm, with
// the same key sizes and so the same cost per exchange.
Calls::RsaKeyStorage::Generator warmPool()
{
    static std::vector<Calls::RsaKeyStorage::RsaKeyPair> stock(4);
    static std::atomic<unsigned> next{0};
    static bool made = false;
    if (!made) {
        std::vector<std::thread> makers;
        for (int t = 0; t < 2; ++t)
            makers.emplace_back([t] {
                for (size_t i = t; i < stock.size(); i += 2) {
                    const auto pair = ZD_Crypt::generateRsaKeyPair();
                    stock[i] = {pair.first, pair.second};
                }
            });
        for (std::thread &maker : makers)
            maker.join();
        for (const auto &pair : stock)
            if (pair.publicKey.isEmpty() || pair.privateKey.isEmpty())
                fail("RSA key generation failed");
        made = true;
    }
    return [] { return stock[next++ % stock.size()]; };
}

// The first call of a process: the pool empty, the peers made as the ICE servers arrive and
// the invitation sent at once.
double coldCall(quint16 port)
{
    Calls::RsaKeyStorage::setGeneratorForTesting(nullptr);
    Calls::RsaKeyStorage::resetForTesting();
    Users users(port);
    users.setIceServers();
    return users.call();
}

// Samples left out (-1) are dropped; none left is a failure.
double medianOf(const std::vector<double> &samples, const char *what)
{
    std::vector<double> kept;
    for (double v : samples)
        if (v >= 0)
            kept.push_back(v);
    if (kept.empty()) {
        std::fprintf(stderr, "%s: no sample of %s\n", Program, what);
        std::exit(1);
    }
    return quantile(kept, 0.5);
}

// The median of `count` calls between the same two users.
double warmCalls(quint16 port, int count)
{
    Calls::RsaKeyStorage::setGeneratorForTesting(warmPool());
    Calls::RsaKeyStorage::resetForTesting();
    Users users(port);
    users.setIceServers();
    settle(200);
    std::vector<double> calls;
    for (int i = 0; i < count; ++i) {
        const double ms = users.call();
        if (ms >= 0)
            calls.push_back(ms);
        settle(100);
    }
    const double median = medianOf(calls, "warm calls");
    std::printf("  call p50 %.1f ms (p95 %.1f)\n", median, quantile(calls, 0.95));
    return median;
}

// ------------------------------------------------------------------------------------------
// Group call mesh

const int ChatId = 40;
const int MeshTimeoutMs = 180000;
// A source may hold its sound back for seconds (the benchmarks' tone posts 2 s at once), and a
// microphone opened while another capture runs waits for the source's next post.
const int FirstSoundTimeoutMs = 15000;

// What the participants send while the upload is counted.
struct Upload {
    // Bytes a second as counted, per participant.
    std::vector<double> perSecond;
    // Bytes per second of captured sound, per participant: what a participant sends once its
    // microphone keeps pace, however its source bunches the sound. -1: the microphone gave none.
    std::vector<double> perSoundSecond;
    // Packets per second of captured sound on the link that made the fewest; 50 when every link
    // encodes every chunk of its participant's microphone.
    double fewestLinkPackets = -1;
};

// A group link's peer as Calls::WebRTC makes it, descriptions and candidates alike, but with no
// codec and no sound device.
class SilentPeer : public QObject {
    Q_OBJECT
public:
    SilentPeer(QJsonObject *iceServers, QObject *parent)
        : QObject(parent)
        , pion(new PionFacade(iceServers, KorvainSettings::Settings::instance()->sdpSemantics(),
                              this))
    {
        connect(pion, &PionFacade::answerReply, this,
                [this](const QString &text) { emit callSDP(inviteId, text, typeOf(text)); });
        connect(pion, &PionFacade::iceCandidate, this, [this](const QString &text) {
            if (remoteDescriptionApplied)
                emit callSDP(inviteId, text, QStringLiteral("candidate"));
            else
                pending << text;
        });
        connect(pion, &PionFacade::stateChanged, this, &SilentPeer::stateChanged);
    }

public slots:
    void callUser(QString id)
    {
        inviteId = id;
        pion->offer();
    }

    void handlePeerMessage(QString id, QString data)
    {
        inviteId = id;
        const QString type = typeOf(data);
        if (type.isEmpty()) {
            pion->addIceCandidate(data);
            return;
        }
        if (type == QLatin1String("offer"))
            pion->answer(data);
        else
            pion->setAnswer(data);
        remoteDescriptionApplied = true;
        const QStringList held = pending;
        pending.clear();
        for (const QString &candidate : held)
            emit callSDP(inviteId, candidate, QStringLiteral("candidate"));
    }

signals:
    void callSDP(QString inviteId, QString data, QString type);
    void stateChanged(int state);

private:
    static QString typeOf(const QString &text)
    {
        const QString type = QJsonDocument::fromJson(text.toUtf8())
                                 .object()
                                 .value(QStringLiteral("type"))
                                 .toString();
        return type == QLatin1String("offer") || type == QLatin1String("answer") ? type : QString();
    }

    PionFacade *pion;
    QString inviteId;
    QStringList pending;
    bool remoteDescriptionApplied = false;
};

// Every participant's links to every other, as the group call director makes them when all
// join in the order of their index: the newcomer's link to the first participant sends the
// public key, every other link waits; the one call key is handed to the newcomer's links toward
// those who were there before it, its key-sending link first.
class Mesh {
public:
    // With sound, every participant has a microphone and every link a Calls::WebRTC;
    // without, the links' peers are silent ones.
    Mesh(int size, const QList<ZD_User *> &people, bool sound)
        : size(size)
    {
        if (sound)
            Calls::ChatCallConnection::setPeerFactory({});
        else
            Calls::ChatCallConnection::setPeerFactory(
                [](AudioInput *, QJsonObject *ice, QObject *parent) -> QObject * {
                    return new SilentPeer(ice, parent);
                });
        clock.start();
        WSClient::instance()->setFrameTap([this](const QString &frame) { relay(frame); });
        for (int p = 0; p < size; ++p) {
            storages << QSharedPointer<Calls::ChatCallKeyStorage>::create();
            inputs << (sound ? new AudioInput : nullptr);
            ids << people.at(p)->id();
            if (sound) {
                captured.resize(size, 0);
                heard.resize(size, false);
                QObject::connect(inputs.last(), &AudioInput::recorded, inputs.last(),
                                 [this, p](const QByteArray &chunk) {
                                     heard[p] = true;
                                     if (counting)
                                         captured[p] += chunk.size();
                                 });
            }
            QObject::connect(
                storages.last().data(), &Calls::ChatCallKeyStorage::keyChanged, &context,
                [this, p] { flush(p); }, Qt::QueuedConnection);
        }
        for (int p = 0; p < size; ++p) {
            // The link takes its own id from the signed-in user at construction.
            ContactList::instance()->setMe(people.at(p));
            for (int c = 0; c < size; ++c) {
                if (c == p)
                    continue;
                auto *link = new Calls::ChatCallConnection(WSClient::instance(), inputs.at(p),
                                                           storages.at(p), ChatId, ids.at(c),
                                                           CallBench::noServers(), p > 0 && c == 0);
                links.insert({p, c}, link);
                QObject::connect(link, &Calls::ChatCallConnection::stateChanged, link,
                                 [this, p, c](const QString &text) {
                                     if (text == Calls::ChatCallConnection::peerStateText(3))
                                         connected.insert({p, c});
                                 });
                if (sound)
                    countUpload(p, c, link);
            }
        }
    }

    ~Mesh()
    {
        WSClient::instance()->setFrameTap(nullptr);
        qDeleteAll(links);
        Calls::ChatCallConnection::setPeerFactory({});
        qDeleteAll(inputs);
    }

    bool ready() const { return reported.size() == size * (size - 1); }
    qint64 elapsedNs() const { return clock.nsecsElapsed(); }

    // The Opus bytes each participant hands to its links over `ms`, counted once every
    // microphone has delivered sound. The source posts its sound in blocks of seconds, so a
    // few seconds hold one block of one microphone and two of another, and a microphone opened
    // late may have none yet: the bytes are also set against the sound captured meanwhile.
    Upload upload(int ms)
    {
        if (!waitFor(
                [this] {
                    return std::all_of(heard.begin(), heard.end(), [](bool h) { return h; });
                },
                FirstSoundTimeoutMs))
            std::fprintf(stderr, "%s: a microphone of a mesh of %d gave no sound within %d s\n",
                         Program, size, FirstSoundTimeoutMs / 1000);
        std::fill(captured.begin(), captured.end(), 0);
        for (Sent &s : sent)
            s = Sent();
        counting = true;
        settle(ms);
        counting = false;
        const double pcmPerSecond = PcmConverter::callFormat().bytesForDuration(1000000);
        Upload result;
        for (int p = 0; p < size; ++p) {
            const double seconds = captured[p] / pcmPerSecond;
            qint64 bytes = 0;
            for (int c = 0; c < size; ++c) {
                if (c == p)
                    continue;
                const Sent s = sent.value({p, c});
                bytes += s.bytes;
                if (seconds > 0) {
                    const double rate = s.packets / seconds;
                    if (result.fewestLinkPackets < 0 || rate < result.fewestLinkPackets)
                        result.fewestLinkPackets = rate;
                }
            }
            result.perSecond.push_back(bytes * 1000.0 / ms);
            result.perSoundSecond.push_back(seconds > 0 ? bytes / seconds : -1);
        }
        return result;
    }

private:
    void countUpload(int p, int c, Calls::ChatCallConnection *link)
    {
        auto *rtc = qobject_cast<Calls::WebRTC *>(link->peerObject());
        if (!rtc)
            fail("the group link has no call peer");
        sent.insert({p, c}, Sent());
        QObject::connect(rtc->encoder(), &OpusEncoderFacade::encoded, rtc,
                         [this, p, c](const QByteArray &chunk) {
                             if (counting) {
                                 Sent &s = sent[{p, c}];
                                 s.bytes += chunk.size();
                                 ++s.packets;
                             }
                         });
    }

    int indexOf(int id) const { return ids.indexOf(id); }

    // The server's part: reports are noted, items go on to their link later, as notifications
    // would. A participant who has no call key yet has not joined as far as the others are
    // concerned, so nothing but its call key reaches it before.
    void relay(const QString &frame)
    {
        const QString command = frame.section(QLatin1Char('='), 0, 0);
        const QJsonObject json =
            QJsonDocument::fromJson(frame.section(QLatin1Char('='), 1).toUtf8()).object();
        const int from = indexOf(json.value("from_user_id").toInt());
        const int to = indexOf(json.value("to_user_id").toInt());
        if (from < 0 || to < 0)
            return;
        if (command == QLatin1String("chatCall.SetP2PConnectionState")) {
            if (json.value("state").toString() == QLatin1String("READY") &&
                connected.contains({from, to}))
                reported.insert({from, to});
            return;
        }
        const QString kind = json.value("kind").toString();
        const QString payload = json.value("payload").toString();
        QMetaObject::invokeMethod(
            &context, [this, from, to, kind, payload] { deliver(from, to, kind, payload); },
            Qt::QueuedConnection);
    }

    void deliver(int from, int to, const QString &kind, const QString &payload)
    {
        if (kind == QLatin1String("call_key")) {
            for (bool initiators : {true, false})
                for (int c = 0; c < to; ++c)
                    if (links.value({to, c})->isInitiator() == initiators)
                        links.value({to, c})->handlePayload(kind, payload);
            return;
        }
        if (to > 0 && !storages.at(to)->hasKey()) {
            held[to].append({from, kind, payload});
            return;
        }
        links.value({to, from})->handlePayload(kind, payload);
    }

    void flush(int p)
    {
        const QList<Item> items = held.take(p);
        for (const Item &item : items)
            links.value({p, item.from})->handlePayload(item.kind, item.payload);
    }

    struct Item {
        int from;
        QString kind;
        QString payload;
    };

    // Deliveries still queued when the mesh goes are dropped with it.
    QObject context;
    int size;
    QElapsedTimer clock;
    QList<int> ids;
    QList<QSharedPointer<Calls::ChatCallKeyStorage>> storages;
    QList<AudioInput *> inputs;
    QMap<QPair<int, int>, Calls::ChatCallConnection *> links; // (participant, companion)
    QSet<QPair<int, int>> connected;
    QSet<QPair<int, int>> reported;
    QHash<int, QList<Item>> held;
    struct Sent {
        qint64 bytes = 0;
        qint64 packets = 0;
    };
    QMap<QPair<int, int>, Sent> sent; // by link, while counting
    std::vector<qint64> captured;     // PCM bytes per participant's microphone, while counting
    std::vector<bool> heard;          // the microphone has delivered since it started
    bool counting = false;
};

struct MeshSample {
    double ms = 0;
    Upload upload;
};

// With sound and uploadMs, the upload is measured once the mesh is ready.
MeshSample meshSetup(int size, const QList<ZD_User *> &people, bool sound, int uploadMs = 0)
{
    MeshSample sample;
    {
        Mesh mesh(size, people, sound);
        if (!waitFor([&mesh] { return mesh.ready(); }, MeshTimeoutMs)) {
            std::fprintf(stderr, "%s: a mesh of %d not ready within 180 s; sample left out\n",
                         Program, size);
            sample.ms = -1;
            return sample;
        }
        sample.ms = mesh.elapsedNs() / 1e6;
        if (sound && uploadMs > 0) {
            sample.upload = mesh.upload(uploadMs);
        }
    }
    settle(300);
    return sample;
}

} // namespace

int main(int argc, char **argv)
{
    if (!CallBench::restartInScratch(argv, "korvain-bench-calldirector"))
        return 1;
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvain-bench-calldirector"));
    // Per-callback info lines would only measure the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("korvain.*.info=false"));

    const CallBench::Flags flags = CallBench::readFlags(argc, argv);
    const QString out = flags.out;
    const int runs = flags.runs;

    KorvainTestServer server;
    if (!server.state().load(KorvainTestServer::fixturePath(QStringLiteral("demo.json"))) ||
        !server.listen())
        fail("the test server did not start");
    server.setSpeaksProtocol(true);

    QList<ZD_User *> people;
    for (int i = 0; i < 5; ++i)
        people << new ZD_User(QJsonObject{{"id", 101 + i}, {"login", QStringLiteral("p%1").arg(i)}},
                              ContactList::instance());

    const int meshSamples = 5;
    const int uploadMs = 3000;
    std::vector<double> cold, warm, mesh3, mesh5, silent3, silent5, upload3, upload5;
    for (int r = 0; r < runs; ++r) {
        for (int i = 0; i < 2; ++i) {
            const double ms = coldCall(server.port());
            if (ms >= 0)
                cold.push_back(ms);
            std::printf("  cold call %.1f ms\n", ms);
        }
        warm.push_back(warmCalls(server.port(), 15));

        // Meshes with sound and silent ones, alternating, each figure the median of its
        // samples; the upload is counted in the first mesh with sound.
        std::vector<double> m3, m5, s3, s5;
        for (int i = 0; i < meshSamples; ++i) {
            for (int size : {3, 5}) {
                const MeshSample sample = meshSetup(size, people, true, i == 0 ? uploadMs : 0);
                if (sample.ms >= 0)
                    (size == 3 ? m3 : m5).push_back(sample.ms);
                if (i > 0 || sample.ms < 0)
                    continue;
                // The figure is the median participant's bytes per second of sound; the
                // rates as counted over the window are printed beside.
                std::vector<double> steady;
                for (double v : sample.upload.perSoundSecond)
                    if (v >= 0)
                        steady.push_back(v);
                if (!steady.empty())
                    (size == 3 ? upload3 : upload5).push_back(quantile(steady, 0.5));
                std::printf("  mesh of %d with sound %.1f ms; upload per participant, B/s of "
                            "sound:",
                            size, sample.ms);
                for (double v : sample.upload.perSoundSecond)
                    std::printf(" %.0f", v);
                std::printf("; B/s as counted:");
                for (double v : sample.upload.perSecond)
                    std::printf(" %.0f", v);
                std::printf("; fewest packets on a link per s of sound: %.1f\n",
                            sample.upload.fewestLinkPackets);
                std::fflush(stdout);
            }
            s3.push_back(meshSetup(3, people, false).ms);
            s5.push_back(meshSetup(5, people, false).ms);
        }
        mesh3.push_back(medianOf(m3, "meshes of 3 with sound"));
        mesh5.push_back(medianOf(m5, "meshes of 5 with sound"));
        std::printf("  mesh with sound p50: of 3 %.1f ms, of 5 %.1f ms\n", mesh3.back(),
                    mesh5.back());
        silent3.push_back(medianOf(s3, "silent meshes of 3"));
        silent5.push_back(medianOf(s5, "silent meshes of 5"));
        std::printf("  silent mesh p50: of 3 %.1f ms, of 5 %.1f ms\n", silent3.back(),
                    silent5.back());
        std::fflush(stdout);
    }

    if (upload3.empty() || upload5.empty())
        fail("no microphone of a mesh gave sound: no upload figure");
    QJsonArray benchmarks;
    for (const QJsonArray &a :
         {aggregate("BM_DirectorCallSetup", "ms", warm),
          aggregate("BM_DirectorCallSetupColdPool", "ms", cold),
          aggregate("BM_MeshSetup/3", "ms", mesh3), aggregate("BM_MeshSetup/5", "ms", mesh5),
          aggregate("BM_SilentMeshSetup/3", "ms", silent3),
          aggregate("BM_SilentMeshSetup/5", "ms", silent5),
          aggregate("BM_MeshUploadPerParticipant/3", "s", upload3, "B/s"),
          aggregate("BM_MeshUploadPerParticipant/5", "s", upload5, "B/s")})
        for (const QJsonValue &v : a)
            benchmarks.append(v);
    if (!out.isEmpty()) {
        QFile file(out);
        if (!file.open(QIODevice::WriteOnly))
            fail("cannot write the report");
        file.write(QJsonDocument(QJsonObject{{"benchmarks", benchmarks}}).toJson());
    }
    Calls::RsaKeyStorage::setGeneratorForTesting(nullptr);
    Calls::RsaKeyStorage::resetForTesting();
    QThreadPool::globalInstance()->waitForDone();
    CallBench::removeScratch("korvain-bench-calldirector");
    return 0;
}

#include "bench_calldirector.moc"
