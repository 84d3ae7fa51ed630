/*
 * Drives CallsSPD legs through the key exchange and the encrypted messages that follow, and checks
 * the bytes they produce and accept against openssl and Python's zlib. Legs are wired back to back
 * through the server connection's frame writer, or fed hand-built items, while a Recorder keeps
 * what they emit. RSA pairs come from fixtures through a generator hook, which a semaphore can
 * hold back to stage a leg that has no pair yet. The generator state and the list of frames are
 * shared between tests, so init resets them and cleanup lets pending work finish before it resets
 * the key storage. Delivery between legs is queued, so those tests need a running event loop and
 * poll for their results.
 */
#include "LogCapture.h"
#include "SandboxTestMain.h"
#include "calls/CallsSPD.h"
#include "calls/ChatCallKeyStorage.h"
#include "calls/RsaKeyStorage.h"
#include "core/web/WSClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using Calls::CallsSPD;
using Calls::ChatCallKeyStorage;
using Calls::RsaKeyStorage;

namespace {

// The value is also written out in the expected frame in wireItems, so the two must change
// together.
const QString InviteId = QStringLiteral("inv-7");
// Peer messages as the call peer writes them; the markers must never show up in a log.
const QString Offer =
    QStringLiteral(R"({"sdp":"v=0 offer-sdp-marker ice-pwd:OfferPwdMarker","type":"offer"})");
const QString Answer =
    QStringLiteral(R"({"sdp":"v=0 answer-sdp-marker ice-pwd:AnswerPwdMarker","type":"answer"})");
// The address and port in both candidates are searched for in the log by nothingSecretIsLogged; a
// change here needs the same change in its list.
const QString CandidateA = QStringLiteral(
    R"({"candidate":"candidate:1 1 udp 2130706431 10.0.0.1 50000 typ host","sdpMLineIndex":0,"sdpMid":"0"})");
const QString CandidateB = QStringLiteral(
    R"({"candidate":"candidate:2 1 udp 2130706431 10.0.0.2 50001 typ host","sdpMLineIndex":0,"sdpMid":"0"})");

// The arguments of one sendCallSDP signal. Recorder fills it by position, so the field order must
// follow the signal: invite id, data, type, key.
struct Sent {
    // The key holds a Base64 public key for "pub_key" and the wrapped call key for "call_key";
    // encrypted messages leave it empty and use data instead.
    QString inviteId, data, type, key;
};

// Everything one leg emits, in order.
struct Recorder {
    QList<Sent> sent;
    // peerMessages and peerInviteIds grow together, so the same index in both describes one
    // delivered message.
    QStringList peerMessages, peerInviteIds, offers, failures;
    // Rises on both sides of an exchange: for the leg that sends its public key and for the leg
    // that receives one.
    int initConnections = 0;

    // The lambdas hold a plain pointer to this recorder and have no context object, so it must
    // stay alive and in place for as long as the leg can emit.
    void watch(CallsSPD *leg)
    {
        QObject::connect(leg, &CallsSPD::sendCallSDP,
                         [this](QString i, QString d, QString t, QString k) {
                             sent << Sent{i, d, t, k};
                         });
        QObject::connect(leg, &CallsSPD::sendPeerMessageToWebRTC, [this](QString i, QString d) {
            peerInviteIds << i;
            peerMessages << d;
        });
        QObject::connect(leg, &CallsSPD::needCreateOffer, [this](QString i) { offers << i; });
        QObject::connect(leg, &CallsSPD::keyExchangeFailed, [this](QString i) { failures << i; });
        QObject::connect(leg, &CallsSPD::initConnection, [this] { ++initConnections; });
    }
    // Reduces the record to item types, so a test can compare the order of a whole exchange in one
    // line.
    QStringList types() const
    {
        QStringList t;
        for (const Sent &s : sent)
            t << s.type;
        return t;
    }
};

// Builds an item as it would arrive from the server. An undefined invite id leaves the field out,
// and a number stays a number. A key name with an empty key still writes the field, which the
// empty "pub_key" case relies on.
QJsonObject item(const QString &type, const QJsonValue &inviteId, const QString &data,
                 const QString &keyName = QString(), const QString &key = QString())
{
    QJsonObject o{{"type", type}, {"data", data}};
    if (!inviteId.isUndefined())
        o.insert("invite_id", inviteId);
    if (!keyName.isEmpty())
        o.insert(keyName, key);
    return o;
}

} // namespace

// Tests of a single leg and of legs talking to each other. Legs and recorders are locals of each
// test, while the pool of RSA pairs is reached through static functions and outlives them, hence
// the reset around each test.
class TestCallSignalling : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // The RSA-4096 fixture pairs stand in for generation, which takes seconds per pair.
    QList<RsaKeyStorage::RsaKeyPair> fixtures;
    // Runs parallel to fixtures: the same index gives the name under which that pair's private key
    // was saved in the temporary directory.
    QStringList fixtureNames;
    // Held by nextPair while it reads or changes the generator state, because more than one
    // generation can be under way at once.
    QMutex generatorMutex;
    // Counts the pairs handed out, not the fixtures; nextPair reduces it modulo the number of
    // fixtures.
    int nextFixture = 0;
    QSet<QThread *> generatorThreads;
    // One permit lets one generation through. It is shared so that a generation waiting on it
    // keeps the semaphore alive even after this member is reset.
    std::shared_ptr<QSemaphore> gate; // null: generation never waits
    bool failGeneration = false;

    // Wrapping and unwrapping must use the same padding and digests or decryption fails. With a
    // 512-byte modulus and SHA-1, OAEP leaves room for 512 - 2*20 - 2 = 470 bytes, so a 32-byte
    // call key fits easily.
    const QStringList oaep = {"-pkeyopt", "rsa_padding_mode:oaep", "-pkeyopt", "rsa_oaep_md:sha1",
                              "-pkeyopt", "rsa_mgf1_md:sha1"};

    QString path(const QString &name) const { return dir.filePath(name); }

    // The local QFile closes on return, which flushes the data, so a program started afterwards
    // reads the whole file.
    static bool save(const QString &file, const QByteArray &data)
    {
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    }

    // Feeds the input to the program and returns its standard output. A failed exit gives an empty
    // array, so callers that expect output treat empty as failure.
    static QByteArray run(const QString &program, const QStringList &args,
                          const QByteArray &input = QByteArray())
    {
        QProcess p;
        p.start(program, args);
        p.write(input);
        // The programs read standard input up to its end; without closing it they would go on
        // waiting for more.
        p.closeWriteChannel();
        p.waitForFinished(60000);
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            qWarning() << program << args << p.readAllStandardError();
            return QByteArray();
        }
        return p.readAllStandardOutput();
    }

    // Gives the checksum as four bytes, lowest first. For the text 123456789 the CRC-32 is
    // 0xCBF43926, so the result is 26 39 f4 cb.
    static QByteArray crc32LittleEndian(const QByteArray &data)
    {
        return run("python3",
                   {"-c", "import sys,zlib,struct; sys.stdout.buffer.write(struct.pack('<I', "
                          "zlib.crc32(sys.stdin.buffer.read())))"},
                   data);
    }

    // The buffer built without our code: CRC from zlib, AES-256-ECB with PKCS#7 by openssl,
    // 00 00 in front.
    static QByteArray opensslBuffer(const QByteArray &payload, const QByteArray &key)
    {
        // The checksum goes in front of the payload and is encrypted with it. A 12-byte payload
        // makes 16 bytes, PKCS#7 then adds a full block of 16, and with the two zero bytes the
        // buffer is 34 bytes long.
        const QByteArray body = run("openssl", {"enc", "-e", "-aes-256-ecb", "-K", key.toHex()},
                                    crc32LittleEndian(payload) + payload);
        // A failed run stays empty instead of turning into two bare zero bytes, so a caller can
        // still detect it.
        return body.isEmpty() ? QByteArray() : QByteArray(2, '\0') + body;
    }

    // The payload of a buffer opened without our code; empty when anything does not check out.
    static QByteArray opensslOpen(const QByteArray &buffer, const QByteArray &key)
    {
        // 18 is the shortest possible buffer: the two zero bytes and one AES block of 16.
        if (buffer.size() < 18 || !buffer.startsWith(QByteArray(2, '\0')))
            return QByteArray();
        // With -nopad openssl leaves the padding in place, and it is checked below. A wrong key
        // then shows up as bad padding or a wrong checksum.
        QByteArray plain = run(
            "openssl", {"enc", "-d", "-aes-256-ecb", "-nopad", "-K", key.toHex()}, buffer.mid(2));
        // The last byte tells how many bytes to remove; quint8 keeps values above 127 from turning
        // negative. Zero for an empty result avoids reading its last byte and fails the range
        // check that follows.
        const int pad = plain.isEmpty() ? 0 : quint8(plain.back());
        if (pad < 1 || pad > 16 || plain.right(pad) != QByteArray(pad, char(pad)))
            return QByteArray();
        plain.chop(pad);
        // The first four bytes are the checksum. If fewer are left after the padding is gone, the
        // comparison below cannot match four checksum bytes, and the result is empty.
        const QByteArray payload = plain.mid(4);
        return plain.left(4) == crc32LittleEndian(payload) ? payload : QByteArray();
    }

    // The item carries Base64 of the whole PEM text, so the decoded bytes can be compared with a
    // fixture as they are. A key that belongs to no fixture gives an empty name.
    QString privateFileFor(const QString &pubKeyBase64) const
    {
        const QByteArray pem = QByteArray::fromBase64(pubKeyBase64.toLatin1());
        for (int i = 0; i < fixtures.size(); ++i)
            if (fixtures[i].publicKey == pem)
                return path(fixtureNames[i] + ".pem");
        return QString();
    }

    // openssl takes the wrapped key from a file with a fixed name, so each call overwrites the
    // file of the one before.
    QByteArray opensslUnwrap(const QString &callKeyBase64, const QString &privateFile)
    {
        save(path("wrapped.bin"), QByteArray::fromBase64(callKeyBase64.toLatin1()));
        return run("openssl", QStringList{"pkeyutl", "-decrypt", "-inkey", privateFile, "-in",
                                          path("wrapped.bin")} +
                                  oaep);
    }

    // The key goes in through standard input and the public key through a file. Under an RSA-4096
    // key the result is 512 bytes whatever the length of the key, and empty if openssl fails.
    QByteArray opensslWrap(const QByteArray &key, const QByteArray &publicPem)
    {
        save(path("peer_pub.pem"), publicPem);
        return run("openssl",
                   QStringList{"pkeyutl", "-encrypt", "-pubin", "-inkey", path("peer_pub.pem")} +
                       oaep,
                   key);
    }

    // The generator used in place of the real one. The fixture is chosen after the gate opens, so
    // with a single permit the one generation that passes gets the fixture at index 0, whichever
    // thread it runs on.
    RsaKeyStorage::RsaKeyPair nextPair()
    {
        std::shared_ptr<QSemaphore> g;
        {
            QMutexLocker lock(&generatorMutex);
            generatorThreads.insert(QThread::currentThread());
            // Only the pointer is taken under the lock. Waiting on the gate with the mutex held
            // would stop other generations from even reaching the gate.
            g = gate;
        }
        if (g)
            g->acquire();
        QMutexLocker lock(&generatorMutex);
        if (failGeneration)
            return {};
        // Wraps around after the last fixture: with three of them the fourth pair is index 3 % 3 =
        // 0 again. Pairs handed out one after the other therefore differ.
        return fixtures[nextFixture++ % fixtures.size()];
    }

    // Relays items from one leg to the other the way the server does: written by the server
    // connection, read back from the frame, delivered later.
    QStringList frames;
    // Works in one direction only, so a full exchange needs a second call with the legs swapped.
    // Both directions append to the same list of frames.
    void relay(CallsSPD *from, CallsSPD *to)
    {
        connect(from, &CallsSPD::sendCallSDP, to,
                [this, to](QString inviteId, QString data, QString type, QString key) {
                    QString frame;
                    // The tap writes into a local variable, so it is set for this one call and
                    // removed before the lambda returns.
                    WSClient::instance()->setFrameTap([&frame](const QString &f) { frame = f; });
                    WSClient::instance()->callSdpV2(inviteId, data, type, key);
                    WSClient::instance()->setFrameTap(nullptr);
                    frames << frame;
                    QVERIFY(frame.startsWith("callSdp="));
                    // "callSdp=" is 8 characters long; what follows is the JSON object.
                    const QJsonObject json =
                        QJsonDocument::fromJson(frame.mid(8).toUtf8()).object();
                    // Queued, so the receiving leg handles the item from the event loop and not
                    // inside the sender's own signal. With the receiver as context, Qt drops a
                    // pending delivery if that leg is destroyed first.
                    QMetaObject::invokeMethod(
                        to,
                        [to, json] {
                            // The handler takes a pointer to a non-const object, while the
                            // captured one is const inside this lambda.
                            QJsonObject copy = json;
                            to->handleIncomingCallSDP(&copy);
                        },
                        Qt::QueuedConnection);
                });
    }

    // The call peer's side of a leg: makes the offer when asked, answers an offer, and sends
    // one candidate after either.
    // Two legs of one invitation relaying to each other, recorded; with peers that answer.
    void backToBack(CallsSPD &a, CallsSPD &b, Recorder &ra, Recorder &rb, bool withPeers)
    {
        // Recorders are connected first. Qt calls slots in the order of connection, so an offer is
        // recorded before the fake peer reacts to it and sends more items.
        ra.watch(&a);
        rb.watch(&b);
        relay(&a, &b);
        relay(&b, &a);
        if (withPeers) {
            fakePeer(&a, CandidateA);
            fakePeer(&b, CandidateB);
        }
        // Needed before the exchange starts: a leg without an invite id sends no public key.
        a.setInviteId(InviteId);
        b.setInviteId(InviteId);
    }

    // Stands in for the WebRTC peer of one leg. It offers when the leg asks for an offer, answers
    // when an offer is delivered, and sends its candidate after either.
    static void fakePeer(CallsSPD *leg, const QString &candidate)
    {
        connect(leg, &CallsSPD::needCreateOffer, leg, [leg, candidate](QString inviteId) {
            leg->handleOutcomingCallSDP(inviteId, Offer, "offer");
            leg->handleOutcomingCallSDP(inviteId, candidate, "candidate");
        });
        connect(leg, &CallsSPD::sendPeerMessageToWebRTC, leg,
                [leg, candidate](QString inviteId, QString data) {
                    // Only the offer gets a reply. Answers and candidates are ignored, so two fake
                    // peers fall silent after one round.
                    if (data == Offer) {
                        leg->handleOutcomingCallSDP(inviteId, Answer, "answer");
                        leg->handleOutcomingCallSDP(inviteId, candidate, "candidate");
                    }
                });
    }

    // A leg whose own pair is settled; `pairIndex` says which fixture it took.
    void waitForPair(CallsSPD &leg, Recorder &rec, int *pairIndex)
    {
        leg.setInviteId(InviteId);
        leg.sendOwnPublicKey();
        // The public key leaves only once the leg has a pair, so this item is the sign that the
        // pair is settled.
        QTRY_COMPARE(rec.types().count("pub_key"), 1);
        const QByteArray pem = QByteArray::fromBase64(rec.sent.last().key.toLatin1());
        *pairIndex = -1;
        // Which fixture the leg received depends on which generation finished first, so it is
        // looked up from the key that was sent and not assumed.
        for (int i = 0; i < fixtures.size(); ++i)
            if (fixtures[i].publicKey == pem)
                *pairIndex = i;
        QVERIFY(*pairIndex >= 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        const QString keys = QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/../server/fixtures/keys/");
        for (const QString name : {"alice", "bob", "dave"}) {
            QFile pub(keys + name + ".pub.pem"), priv(keys + name + ".pem");
            QVERIFY(pub.open(QIODevice::ReadOnly) && priv.open(QIODevice::ReadOnly));
            // The public half comes first, as the struct has it; nextPair hands these pairs out
            // unchanged.
            fixtures << RsaKeyStorage::RsaKeyPair{pub.readAll(), priv.readAll()};
            QVERIFY(fixtures.last().publicKey.startsWith("-----BEGIN RSA PUBLIC KEY-----"));
            fixtureNames << name;
            // The private half is also kept as a file, because openssl is given it by name when it
            // unwraps a call key.
            QVERIFY(save(path(QString(name) + ".pem"), fixtures.last().privateKey));
        }
    }

    void init()
    {
        gate.reset();
        failGeneration = false;
        // Starting from zero makes the first pair of each test the first fixture, which
        // callKeyWaitsForOwnPair depends on.
        nextFixture = 0;
        generatorThreads.clear();
        frames.clear();
        // Installed anew for each test, since realPairIsRsa4096 takes the hook away.
        RsaKeyStorage::setGeneratorForTesting([this] { return nextPair(); });
    }

    void cleanup()
    {
        // Lets go of generations still blocked in nextPair, which would otherwise wait for a
        // permit that no one gives. 100 is far more than the few a test leaves waiting.
        if (gate)
            gate->release(100);
        // Legs are gone by now; their waits give up and the jobs finish.
        QThreadPool::globalInstance()->waitForDone();
        // Comes after the wait, so that work started by this test is not still using the storage
        // when it is cleared for the next one.
        RsaKeyStorage::resetForTesting();
        // Delivers events that finished work may have left in the queue, so they do not run in the
        // middle of the next test.
        QCoreApplication::processEvents();
    }

    // A calls B: the whole exchange through the server connection's writer, then every item
    // as it stood on the wire.
    void wireItems_data()
    {
        QTest::addColumn<QString>("type");
        // The names are in alphabetical order because QJsonObject::keys() returns them sorted.
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("plain");
        QTest::newRow("pub_key") << "pub_key" << QStringList{"data", "invite_id", "pub_key", "type"}
                                 << QString();
        QTest::newRow("call_key") << "call_key"
                                  << QStringList{"call_key", "data", "invite_id", "type"}
                                  << QString();
        QTest::newRow("offer") << "offer" << QStringList{"data", "invite_id", "type"} << Offer;
        QTest::newRow("answer") << "answer" << QStringList{"data", "invite_id", "type"} << Answer;
        QTest::newRow("candidate")
            << "candidate" << QStringList{"data", "invite_id", "type"} << CandidateA;
    }

    void wireItems()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, keys);
        QFETCH(QString, plain);

        CallsSPD a, b;
        Recorder ra, rb;
        // Each row runs a complete exchange of its own and then looks only at the items of its
        // type.
        backToBack(a, b, ra, rb, true);
        a.sendOwnPublicKey();
        // Both directions must have arrived before the frames are read; the last item of each side
        // is its candidate.
        QTRY_COMPARE(rb.peerMessages, (QStringList{Offer, CandidateA}));
        QTRY_COMPARE(ra.peerMessages, (QStringList{Answer, CandidateB}));
        QCOMPARE(ra.types(), (QStringList{"pub_key", "offer", "candidate"}));
        QCOMPARE(rb.types(), (QStringList{"call_key", "answer", "candidate"}));

        // The list mixes the frames of both legs, so the two key items are picked out by type. One
        // exchange has exactly one of each, as the type lists above confirm.
        QJsonObject pubKey, callKey;
        QList<QJsonObject> ofType;
        for (const QString &frame : frames) {
            const QJsonObject o = QJsonDocument::fromJson(frame.mid(8).toUtf8()).object();
            if (o["type"] == "pub_key")
                pubKey = o;
            if (o["type"] == "call_key")
                callKey = o;
            if (o["type"] == type)
                ofType << o;
        }
        QVERIFY(!ofType.isEmpty());
        // The call key, as the caller's private key opens it without our code.
        const QString callerPrivate = privateFileFor(pubKey["pub_key"].toString());
        QVERIFY(!callerPrivate.isEmpty());
        const QByteArray callKeyBytes =
            opensslUnwrap(callKey["call_key"].toString(), callerPrivate);
        QCOMPARE(callKeyBytes.size(), 32);

        QStringList opened;
        for (const QJsonObject &wanted : ofType) {
            QCOMPARE(wanted.keys(), keys);
            QCOMPARE(wanted["invite_id"].toString(), InviteId);
            if (type == "pub_key") {
                // Spells out the whole frame, so a change in field order, spacing or the empty
                // data field fails here even if the JSON still means the same.
                const QString expected =
                    QStringLiteral(
                        R"(callSdp={"data":"","invite_id":"inv-7","pub_key":"%1","type":"pub_key"})")
                        .arg(wanted["pub_key"].toString());
                QVERIFY(frames.contains(expected));
                const QByteArray pem =
                    QByteArray::fromBase64(wanted["pub_key"].toString().toLatin1());
                QVERIFY(pem.startsWith("-----BEGIN RSA PUBLIC KEY-----\n"));
                QVERIFY(pem.endsWith("-----END RSA PUBLIC KEY-----\n"));
            } else if (type == "call_key") {
                QCOMPARE(wanted["data"].toString(), QString());
                // 512 bytes in Base64: 171 groups of up to three bytes, four characters each, make
                // 684.
                QCOMPARE(wanted["call_key"].toString().size(), 684);
                // Decodes strictly: a single character outside the Base64 alphabet makes the
                // result false, where the default decoding would skip it.
                QVERIFY(QByteArray::fromBase64Encoding(wanted["call_key"].toString().toLatin1(),
                                                       QByteArray::AbortOnBase64DecodingErrors));
            } else {
                const QByteArray buffer =
                    QByteArray::fromBase64(wanted["data"].toString().toLatin1());
                // For candidates this collects one from each side, which is why the check below
                // asks whether the expected text is among them. A buffer that does not open adds
                // an empty string and cannot match.
                opened << QString::fromLatin1(opensslOpen(buffer, callKeyBytes));
            }
        }
        if (!plain.isEmpty())
            QVERIFY2(opened.contains(plain), qPrintable(opened.join(" | ")));
    }

    // The one who sends the public key makes the offer; items made before the key are held
    // and go out oldest first; both sides end up with one key.
    void exchangeBackToBack()
    {
        CallsSPD a, b;
        Recorder ra, rb;
        backToBack(a, b, ra, rb, false);
        // Early items of the caller wait for the key.
        a.handleOutcomingCallSDP(InviteId, CandidateA, "candidate");
        // The candidate is deliberately handed over before the offer, so the order seen later
        // shows that held items keep the order in which they were made.
        a.handleOutcomingCallSDP(InviteId, Offer, "offer");
        QVERIFY(ra.sent.isEmpty());

        a.sendOwnPublicKey();
        // Without fake peers the request for an offer is only recorded, so nothing beyond the two
        // held items is sent.
        QTRY_COMPARE(ra.offers, QStringList{InviteId});
        QTRY_COMPARE(rb.peerMessages, (QStringList{CandidateA, Offer}));
        QCOMPARE(ra.types(), (QStringList{"pub_key", "candidate", "offer"}));
        QCOMPARE(rb.types(), QStringList{"call_key"});
        QCOMPARE(ra.initConnections, 1);
        QCOMPARE(rb.initConnections, 1);
        // The leg that received the public key is not asked for an offer; otherwise both sides
        // would make one.
        QVERIFY(rb.offers.isEmpty());
        QVERIFY(ra.failures.isEmpty() && rb.failures.isEmpty());
        QCOMPARE(rb.peerInviteIds, (QStringList{InviteId, InviteId}));

        b.handleOutcomingCallSDP(InviteId, Answer, "answer");
        QTRY_COMPARE(ra.peerMessages, QStringList{Answer});
        // Index 1 is the held candidate, which goes out without a key field value.
        QCOMPARE(ra.sent[1].key, QString());
    }

    // A group call: one participant's two legs share a storage. The first companion's public
    // key makes the call key, which also releases what the other leg held, before our
    // "call_key"; the second companion gets the same key.
    void groupLegsShareOneKey()
    {
        // Only the two legs of our participant get this storage. The companions q and r are built
        // without it, so they can learn the key only through the exchange.
        auto shared = QSharedPointer<ChatCallKeyStorage>::create();
        CallsSPD toQ(nullptr, shared), toR(nullptr, shared), q, r;
        Recorder rToQ, rToR, rq, rr;
        rToQ.watch(&toQ);
        rToR.watch(&toR);
        rq.watch(&q);
        rr.watch(&r);
        for (CallsSPD *leg : {&toQ, &toR, &q, &r})
            leg->setInviteId(InviteId);
        relay(&toQ, &q);
        relay(&q, &toQ);
        relay(&toR, &r);
        relay(&r, &toR);

        QStringList order; // both legs of ours, in emission order
        for (CallsSPD *leg : {&toQ, &toR})
            connect(leg, &CallsSPD::sendCallSDP, this,
                    [&order, leg, &toQ](QString, QString, QString type) {
                        order << (leg == &toQ ? "toQ:" : "toR:") + type;
                    });
        // These wait in toR although its companion has sent nothing yet; what releases them is the
        // key that toQ's exchange puts into the shared storage.
        toR.handleOutcomingCallSDP(InviteId, CandidateA, "candidate");
        toR.handleOutcomingCallSDP(InviteId, CandidateB, "candidate");

        q.sendOwnPublicKey();
        QTRY_COMPARE(rq.offers, QStringList{InviteId});
        // The held candidates leave as soon as the key is stored, and the wrapped key for the
        // first companion follows them.
        QCOMPARE(order, (QStringList{"toR:candidate", "toR:candidate", "toQ:call_key"}));
        const QByteArray key = shared->key();
        QCOMPARE(key.size(), 32);

        r.sendOwnPublicKey();
        QTRY_COMPARE(rr.offers, QStringList{InviteId});
        // The second public key must be answered with the key already in the storage. A new one
        // would cut off the first companion, as the last check here would show.
        QCOMPARE(shared->key(), key);
        // R got the same key: what R encrypts, our leg reads.
        r.handleOutcomingCallSDP(InviteId, Offer, "offer");
        QTRY_COMPARE(rToR.peerMessages, QStringList{Offer});
        q.handleOutcomingCallSDP(InviteId, Answer, "answer");
        QTRY_COMPARE(rToQ.peerMessages, QStringList{Answer});
    }

    // The call key made by openssl and wrapped under our public key; then peer messages
    // built by openssl and zlib, read by us.
    void weReadOpensslItems_data()
    {
        // A JSON value and not a string, so that a row can pass a number or leave the id out
        // altogether.
        QTest::addColumn<QJsonValue>("inviteId");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("expectedInviteId");
        QTest::addColumn<QString>("expected");
        QTest::newRow("offer") << QJsonValue(InviteId) << Offer.toLatin1() << InviteId << Offer;
        QTest::newRow("invite id as number")
            << QJsonValue(12345) << CandidateB.toLatin1() << QString("12345") << CandidateB;
        QTest::newRow("no invite id")
            << QJsonValue(QJsonValue::Undefined) << Answer.toLatin1() << QString() << Answer;
        // The length is given because the array contains a zero byte: 7 characters of JSON, the
        // zero and 4 of tail make 12. Only the first 7 are to reach the peer.
        QTest::newRow("zero byte ends the text")
            << QJsonValue(InviteId) << QByteArray("{\"a\":1}\0tail", 12) << InviteId
            << QString("{\"a\":1}");
        // Characters outside Latin-1, so decoding the payload as anything but UTF-8 changes the
        // text.
        QTest::newRow("UTF-8") << QJsonValue(InviteId) << QString("{\"n\":\"Ян\"}").toUtf8()
                               << InviteId << QString("{\"n\":\"Ян\"}");
    }

    void weReadOpensslItems()
    {
        QFETCH(QJsonValue, inviteId);
        QFETCH(QByteArray, payload);
        QFETCH(QString, expectedInviteId);
        QFETCH(QString, expected);

        CallsSPD leg;
        Recorder rec;
        rec.watch(&leg);
        int pair = -1;
        // The call key has to be wrapped under the public key this leg really sent, so its pair
        // must be known first.
        waitForPair(leg, rec, &pair);
        const QByteArray callKey =
            QByteArray::fromHex("8f1e2d3c4b5a69788796a5b4c3d2e1f00112233445566778899aabbccddeeff0");
        const QByteArray wrapped = opensslWrap(callKey, fixtures[pair].publicKey);
        // The size of the RSA-4096 modulus; an empty result from a failed openssl run is caught
        // here as well.
        QCOMPARE(wrapped.size(), 512);
        QJsonObject keyItem = item("call_key", InviteId, "", "call_key", wrapped.toBase64());
        leg.handleIncomingCallSDP(&keyItem);
        // Compared without waiting: the leg already has its pair, so the call key is opened before
        // the handler returns.
        QCOMPARE(rec.offers, QStringList{InviteId});

        const QByteArray buffer = opensslBuffer(payload, callKey);
        QVERIFY(!buffer.isEmpty());
        // The item is typed as an offer in each row, whatever the payload holds; the rows differ
        // in the id and the text.
        QJsonObject message = item("offer", inviteId, buffer.toBase64());
        leg.handleIncomingCallSDP(&message);
        QCOMPARE(rec.peerMessages, QStringList{expected});
        QCOMPARE(rec.peerInviteIds, QStringList{expectedInviteId});
        // Ours, opened by openssl with that same key.
        leg.handleOutcomingCallSDP(InviteId, CandidateA, "candidate");
        // Index 0 is the public key from waitForPair, index 1 the candidate encrypted just now.
        QCOMPARE(rec.sent.size(), 2);
        QCOMPARE(opensslOpen(QByteArray::fromBase64(rec.sent[1].data.toLatin1()), callKey),
                 CandidateA.toLatin1());
    }

    // Items that are wrong, damaged or out of order.
    void badItems_data()
    {
        QTest::addColumn<bool>("keyHeld");          // the storage holds the call key first
        QTest::addColumn<QString>("what");          // how the item is built
        QTest::addColumn<QStringList>("sentTypes"); // items sent in reply
        QTest::addColumn<int>("offers");
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("peerMessages");
        // Whether the storage holds a call key once the item has been handled.
        QTest::addColumn<bool>("keyAfter");

        // A message that does not open is dropped without a reply and without failing the
        // exchange, and the held key stays in use.
        QTest::newRow("message under another key")
            << true << "wrong key" << QStringList() << 0 << 0 << 0 << true;
        QTest::newRow("message damaged")
            << true << "damaged" << QStringList() << 0 << 0 << 0 << true;
        QTest::newRow("message not Base64")
            << true << "not base64" << QStringList() << 0 << 0 << 0 << true;
        QTest::newRow("message before the key")
            << false << "good message" << QStringList() << 0 << 0 << 0 << false;
        // Types are compared with regard to case, so this counts as an encrypted message and, with
        // no key held, goes nowhere.
        QTest::newRow("type in capitals is a message")
            << false << "PUB_KEY" << QStringList() << 0 << 0 << 0 << false;
        QTest::newRow("call_key garbage")
            << false << "call_key garbage" << QStringList() << 0 << 1 << 0 << false;
        QTest::newRow("call_key for another pair")
            << false << "call_key other" << QStringList() << 0 << 1 << 0 << false;
        // Wrapped correctly under the leg's own public key, so it does open; it is refused for its
        // length, as a call key has 32 bytes.
        QTest::newRow("call_key of 16 bytes")
            << false << "call_key short" << QStringList() << 0 << 1 << 0 << false;
        // With a key already held, the leg goes straight on to ask for an offer. That this item
        // was wrapped for another pair does not count as a failure.
        QTest::newRow("call_key when a key is held")
            << true << "call_key other" << QStringList() << 1 << 0 << 0 << true;
        // The call key is made before it is wrapped for the peer, so it stays in the storage even
        // though wrapping fails and no item is sent.
        QTest::newRow("pub_key empty")
            << false << "pub_key empty" << QStringList() << 0 << 1 << 0 << true;
        QTest::newRow("pub_key not PEM")
            << false << "pub_key junk" << QStringList() << 0 << 1 << 0 << true;
        // The peer gets the held key wrapped under its own public key, and no new key is made.
        QTest::newRow("pub_key when a key is held")
            << true << "pub_key dave" << QStringList{"call_key"} << 0 << 0 << 0 << true;
    }

    void badItems()
    {
        QFETCH(bool, keyHeld);
        QFETCH(QString, what);
        QFETCH(QStringList, sentTypes);
        QFETCH(int, offers);
        QFETCH(int, failures);
        QFETCH(int, peerMessages);
        QFETCH(bool, keyAfter);

        // Messages are built with this key even in rows where the storage does not hold it; that
        // is how a sound message comes to arrive before its key.
        const QByteArray held =
            QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
        auto storage = QSharedPointer<ChatCallKeyStorage>::create();
        CallsSPD leg(nullptr, storage);
        Recorder rec;
        rec.watch(&leg);
        int pair = -1;
        waitForPair(leg, rec, &pair);
        // Removes the leg's own "pub_key" item, so only replies are counted. The count of
        // initConnection signals is kept, which is why 2 is expected at the end.
        rec.sent.clear();
        if (keyHeld)
            storage->setKey(held);
        // The next fixture, wrapping around: for index 2 of three it is index 0. It always differs
        // from the leg's own pair.
        const RsaKeyStorage::RsaKeyPair &other = fixtures[(pair + 1) % fixtures.size()];

        QJsonObject json;
        if (what == "wrong key")
            json = item("offer", InviteId,
                        opensslBuffer(Offer.toLatin1(), QByteArray(32, 'k')).toBase64());
        else if (what == "damaged") {
            QByteArray buffer = opensslBuffer(Offer.toLatin1(), held);
            // Byte 20 lies in the second cipher block, which covers bytes 18 to 33. In ECB mode
            // one flipped bit spoils just that block, so the padding at the end stays valid and
            // only the checksum reveals the damage.
            buffer[20] = char(buffer[20] ^ 0x01);
            json = item("offer", InviteId, buffer.toBase64());
        } else if (what == "not base64")
            json = item("offer", InviteId, "!!not*base64!!");
        else if (what == "good message")
            json =
                item("candidate", InviteId, opensslBuffer(CandidateA.toLatin1(), held).toBase64());
        else if (what == "PUB_KEY")
            json = item("PUB_KEY", InviteId, "", "pub_key", other.publicKey.toBase64());
        else if (what == "call_key garbage")
            json = item("call_key", InviteId, "", "call_key", QByteArray(512, 'g').toBase64());
        else if (what == "call_key other")
            json = item("call_key", InviteId, "", "call_key",
                        opensslWrap(QByteArray(32, 'o'), other.publicKey).toBase64());
        else if (what == "call_key short")
            json = item("call_key", InviteId, "", "call_key",
                        opensslWrap(QByteArray(16, 's'), fixtures[pair].publicKey).toBase64());
        else if (what == "pub_key empty")
            json = item("pub_key", InviteId, "", "pub_key", "");
        else if (what == "pub_key junk")
            json = item("pub_key", InviteId, "", "pub_key",
                        QByteArray("-----BEGIN RSA PUBLIC KEY-----\nabc\n").toBase64());
        else if (what == "pub_key dave")
            json = item("pub_key", InviteId, "", "pub_key", other.publicKey.toBase64());
        // A row whose text matches none of the branches would leave the object empty; this stops
        // it from passing without testing anything.
        QVERIFY(!json.isEmpty());

        leg.handleIncomingCallSDP(&json);
        // The handler is expected to have done its work by the time it returns, so the results are
        // compared at once.
        QCOMPARE(rec.types(), sentTypes);
        QCOMPARE(rec.offers.size(), offers);
        QCOMPARE(rec.failures.size(), failures);
        QCOMPARE(rec.peerMessages.size(), peerMessages);
        QCOMPARE(storage->hasKey(), keyAfter);
        if (keyHeld)
            QCOMPARE(storage->key(), held); // a received key never replaces the held one
        if (what == "pub_key dave") {
            // The held key, wrapped for that peer.
            const QString file = path(fixtureNames[(pair + 1) % fixtures.size()] + ".pem");
            // The file has the same index as the public key that was sent, so opening it shows
            // that the reply was wrapped for that peer and carries the held key.
            QCOMPARE(opensslUnwrap(rec.sent[0].key, file), held);
        }
        if (what.startsWith("pub_key"))
            QCOMPARE(rec.initConnections, 2); // ours, then the received one
    }

    void emptyInviteIdSendsNothing()
    {
        CallsSPD leg;
        Recorder rec;
        rec.watch(&leg);
        leg.sendOwnPublicKey();
        // That nothing happens cannot be polled for, so the event loop is given some time to bring
        // out a late signal.
        QTest::qWait(200);
        QCOMPARE(rec.initConnections, 0);
        QVERIFY(rec.sent.isEmpty());
    }

    // The first leg of the process: the pool is empty and generation is held back. The GUI
    // thread goes on, the public key leaves once a pair exists, and the pool refills.
    void poolRefillsWithoutBlockingTheGuiThread()
    {
        // Set before the leg exists, so that no generation can slip through before the gate is
        // shut.
        gate = std::make_shared<QSemaphore>(0);
        auto leg = std::make_unique<CallsSPD>();
        Recorder rec;
        rec.watch(leg.get());
        leg->setInviteId(InviteId);
        // No pair can be made until the gate opens: a call that waited for one would never
        // return. Should it wait, this opens the gate after a minute, and the test fails.
        QSemaphore returned;
        std::atomic<bool> rescued{false};
        std::thread watchdog([&] {
            if (!returned.tryAcquire(1, 60000)) {
                rescued = true;
                gate->release(3);
            }
        });
        leg->sendOwnPublicKey();
        returned.release();
        // Joined before the check: a failed check returns from the function, and destroying a
        // std::thread that is still joinable ends the process.
        watchdog.join();
        QVERIFY2(!rescued, "the leg waited for a pair on the GUI thread");
        QCOMPARE(rec.initConnections, 1);
        QVERIFY(rec.sent.isEmpty());

        // The event loop runs while the leg waits.
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(10);
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 5, 20000);
        // With no permits given, nothing can have been added to the pool while the timer ran.
        QCOMPARE(RsaKeyStorage::readyPairs(), 0);
        QVERIFY(rec.sent.isEmpty());

        // The two first jobs and the one started for the pair taken.
        gate->release(3);
        QTRY_COMPARE(rec.types(), QStringList{"pub_key"});
        // Three permits make three pairs; the leg took one, so two remain.
        QTRY_COMPARE(RsaKeyStorage::readyPairs(), 2);
        QVERIFY(!generatorThreads.contains(QThread::currentThread()));
        QVERIFY(!generatorThreads.isEmpty());

        // A second leg takes a ready pair at once, a different one, and one more is made.
        CallsSPD second;
        Recorder rec2;
        rec2.watch(&second);
        second.setInviteId(InviteId);
        second.sendOwnPublicKey();
        QTRY_COMPARE(rec2.types(), QStringList{"pub_key"});
        QVERIFY(rec2.sent[0].key != rec.sent[0].key);
        // The pair just taken leaves one. Its replacement is stuck at the gate, which has no
        // permits left, so the count cannot rise before the next line.
        QCOMPARE(RsaKeyStorage::readyPairs(), 1);
        gate->release(1);
        QTRY_COMPARE(RsaKeyStorage::readyPairs(), 2);
    }

    // A leg destroyed while it waits takes nothing; the pairs stay for later calls.
    void legDestroyedWhileWaiting()
    {
        gate = std::make_shared<QSemaphore>(0);
        {
            CallsSPD leg;
            leg.setInviteId(InviteId);
            leg.sendOwnPublicKey();
            // Gives the wait for a pair time to begin, so the leg goes away in the middle of it.
            QTest::qWait(150);
        }
        // The wait has seen the leg go, and ended.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        // The gate stays shut during the check above, so that check also needs generation to run
        // outside the global pool: one blocked there would use up the whole 20 seconds.
        gate->release(3);
        // All three are left, against two in the test above, because the destroyed leg took none.
        QTRY_COMPARE(RsaKeyStorage::readyPairs(), 3);
        QCoreApplication::processEvents();
    }

    // A pair replaced after our public key went out: the peer's answer to that key still opens.
    void replacedPairStillOpensTheCallKey()
    {
        CallsSPD leg;
        Recorder rec;
        rec.watch(&leg);
        int pair = -1;
        waitForPair(leg, rec, &pair);
        // Started only after the first pair has arrived, so the log line awaited below can come
        // only from the replacement.
        LogCapture log;
        leg.processGenRSAKey();
        QTRY_VERIFY(log.lines().join('\n').contains(QLatin1String("ownPairArrived")));
        const QByteArray key(32, 'r');
        // Wrapped under the public key that was sent out first, not under that of the new pair.
        QJsonObject keyItem = item("call_key", InviteId, "", "call_key",
                                   opensslWrap(key, fixtures[pair].publicKey).toBase64());
        leg.handleIncomingCallSDP(&keyItem);
        QTRY_COMPARE(rec.offers, QStringList{InviteId});
        QVERIFY(rec.failures.isEmpty());
    }

    // A call key that arrives while our pair is still being taken waits for it.
    void callKeyWaitsForOwnPair()
    {
        auto storage = QSharedPointer<ChatCallKeyStorage>::create();
        gate = std::make_shared<QSemaphore>(0);
        CallsSPD leg(nullptr, storage);
        Recorder rec;
        rec.watch(&leg);
        // One finished job: the leg can only get the first fixture.
        const QByteArray key(32, 'w');
        // The index is known in advance: the counter starts at zero and only one permit is given,
        // so the one pair made is the first fixture.
        QJsonObject keyItem = item("call_key", InviteId, "", "call_key",
                                   opensslWrap(key, fixtures[0].publicKey).toBase64());
        leg.handleIncomingCallSDP(&keyItem);
        QTest::qWait(200);
        // Neither an offer nor a failure: the item is kept, not judged against a pair that is not
        // there yet.
        QVERIFY(rec.offers.isEmpty() && rec.failures.isEmpty());
        QVERIFY(!storage->hasKey());
        gate->release(1);
        QTRY_COMPARE(rec.offers.size(), 1);
        QCOMPARE(storage->key(), key);
        QVERIFY(rec.failures.isEmpty());
    }

    // A failed generation gives an empty pair: nothing empty is sent, the exchange fails.
    void failedGenerationEndsTheExchange()
    {
        failGeneration = true;
        LogCapture log;
        CallsSPD leg;
        Recorder rec;
        rec.watch(&leg);
        leg.setInviteId(InviteId);
        leg.sendOwnPublicKey();
        // The failure carries the invite id, which tells the receiver of the signal which call it
        // concerns.
        QTRY_COMPARE(rec.failures, QStringList{InviteId});
        QVERIFY(rec.sent.isEmpty());
        QVERIFY(!log.criticalLines().isEmpty());
    }

    // The real generator: an RSA-4096 PKCS#1 pair with exponent 65537, made off the GUI thread.
    void realPairIsRsa4096()
    {
        RsaKeyStorage::setGeneratorForTesting(nullptr);
        CallsSPD leg;
        Recorder rec;
        rec.watch(&leg);
        leg.setInviteId(InviteId);
        leg.sendOwnPublicKey();
        // Real RSA-4096 generation varies widely in duration, so the limit is far above that of
        // the other tests.
        QTRY_VERIFY_WITH_TIMEOUT(!rec.sent.isEmpty(), 120000);
        const QByteArray pem = QByteArray::fromBase64(rec.sent[0].key.toLatin1());
        QVERIFY(pem.startsWith("-----BEGIN RSA PUBLIC KEY-----"));
        QVERIFY(save(path("real_pub.pem"), pem));
        // The PEM is in PKCS#1 form, which openssl reads only with -RSAPublicKey_in; -pubin
        // expects the other public key format.
        const QByteArray text = run(
            "openssl", {"rsa", "-RSAPublicKey_in", "-in", path("real_pub.pem"), "-text", "-noout"});
        QVERIFY(text.contains("Public-Key: (4096 bit)"));
        QVERIFY(text.contains("Exponent: 65537 (0x10001)"));
    }

    // Keys, private halves and peer messages never reach a log line.
    void nothingSecretIsLogged()
    {
        LogCapture log;
        CallsSPD a, b;
        Recorder ra, rb;
        backToBack(a, b, ra, rb, true);
        a.sendOwnPublicKey();
        // Waiting for both sides means that encrypting and decrypting have both happened, and had
        // their chance to log, before the lines are read.
        QTRY_COMPARE(ra.peerMessages, (QStringList{Answer, CandidateB}));
        QTRY_COMPARE(rb.peerMessages, (QStringList{Offer, CandidateA}));

        // The call key as openssl reads it from the caller's point of view.
        const Sent &pub = ra.sent[0];
        const QByteArray key = opensslUnwrap(rb.sent[0].key, privateFileFor(pub.key));
        // An empty key would put empty strings on the list below, and those are found in every
        // line.
        QCOMPARE(key.size(), 32);
        QStringList secrets{key.toHex(),
                            key.toBase64(),
                            QString::fromLatin1(key.toBase64(QByteArray::Base64UrlEncoding)),
                            "offer-sdp-marker",
                            "OfferPwdMarker",
                            "answer-sdp-marker",
                            "AnswerPwdMarker",
                            "10.0.0.1 50000",
                            "10.0.0.2 50001"};
        for (const auto &f : fixtures) {
            // Index 5 is well past the header line, so the text belongs to this key alone. The
            // second sample covers a PEM logged as Base64: characters 100 to 139 stand for its
            // bytes 75 to 104.
            const QList<QByteArray> lines = f.privateKey.split('\n');
            secrets << QString::fromLatin1(lines[5])
                    << QString::fromLatin1(f.privateKey.toBase64().mid(100, 40));
        }
        const QStringList lines = log.lines();
        // An offer, an answer and two candidates are encrypted, hence four lines. This also shows
        // that the log was captured, as the searches below would pass on an empty one.
        QVERIFY(lines.filter("Calls::CallsSPD::encryptOutData").size() >= 4);
        for (const QString &secret : secrets)
            QVERIFY2(lines.filter(secret).isEmpty(), qPrintable(secret));
        // Raw key bytes, however a line shows them.
        for (const QString &line : lines)
            QVERIFY(!line.toLatin1().contains(key));
    }
};

KORVAIN_SANDBOXED_TEST_MAIN(TestCallSignalling)
#include "tst_callsignalling.moc"
