/*
 * Tests PionFacade in two ways: its static callbacks are called directly with a facade's id and
 * the resulting signals checked, and two facades in one process are joined into a call. In a call
 * the caller's offer() yields text for the callee's answer(), whose reply goes back through
 * setAnswer(), while candidates cross by signal until both sides report state 3 and audio can
 * flow. Results from library threads reach the test thread only while its event loop runs. The
 * audio queueing switch is static, so it outlives a test unless it is reset.
 */
#include "calls/PionFacade.h"

#include "platform/LogDirectory.h"

#include "LogCapture.h"
#include "SandboxTestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <memory>

// The bridge between the call library and Qt: facade ids, the configuration it hands over, the
// callbacks it turns into signals, and a loopback call between two facades.
class TestPionFacade : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void idsAreNeverReused();
    void lateCallbackOfGoneFacadeReachesNobody();
    void configuration_data();
    void configuration();
    void candidateRendering_data();
    void candidateRendering();
    void loopbackCallBetweenFacades();
    void audioArrivesIntactAndInOrder_data();
    void audioArrivesIntactAndInOrder();
    void cleanup();
    // Must stay the last slot: Qt Test runs slots in declaration order, and this one reads log
    // lines left by the calls before it.
    void libraryLogIsPerUser();

private:
    QJsonObject noServers{{"iceServers", QJsonArray()}};
};

namespace {

// The peers' candidates cross as they would through signalling.
void crossCandidates(PionFacade &caller, PionFacade &callee)
{
    // Connected before offer(), as a signal emitted earlier would be lost. A candidate emitted on
    // a library thread is queued to the receiver's thread, so it is added only once the test lets
    // events run.
    QObject::connect(&caller, &PionFacade::iceCandidate, &callee, &PionFacade::addIceCandidate);
    QObject::connect(&callee, &PionFacade::iceCandidate, &caller, &PionFacade::addIceCandidate);
}

// What a facade signals, taken in on this thread. The library calls back on threads of its
// own: a QSignalSpy would grow its list there while the test reads it here.
template <typename T> class Taken : public QObject {
public:
    // The receiver is this object and the connection is queued, so the lambda runs on the thread
    // that created it and the list needs no lock. It grows only while that thread processes
    // events.
    template <typename Signal> Taken(PionFacade &facade, Signal signal)
    {
        connect(&facade, signal, this, [this](const T &value) { values << value; },
                Qt::QueuedConnection);
    }
    QList<T> values;
};

// Searches the whole history, not just the last entry, so a 3 followed by another state between
// two polls still counts.
bool reportedConnected(const Taken<int> &states)
{
    return states.values.contains(3);
}

} // namespace

void TestPionFacade::initTestCase()
{
    // The variable has to be in the environment before the tests start; if this check fails, Qt
    // Test runs none of the test functions.
    QCOMPARE(qgetenv("KORVAIN_PEERLIB_LOOPBACK_ONLY"), QByteArray("1"));
}

void TestPionFacade::idsAreNeverReused()
{
    auto first = std::make_unique<PionFacade>(&noServers, 0);
    PionFacade second(&noServers, 0);
    QCOMPARE(second.getFacadeId(), first->getFacadeId() + 1);
    const int gone = first->getFacadeId();
    // The id is given up while the second facade still lives. With ids 5 and 6 handed out, the
    // next must be 7, not the freed 5.
    first.reset();
    PionFacade third(&noServers, 0);
    QCOMPARE(third.getFacadeId(), gone + 2);
}

void TestPionFacade::lateCallbackOfGoneFacadeReachesNobody()
{
    int oldId;
    {
        PionFacade old(&noServers, 0);
        oldId = old.getFacadeId();
    }
    // Created after the old one is gone: if ids were reused, this facade would take oldId and
    // receive the callbacks below.
    PionFacade current(&noServers, 0);
    QSignalSpy states(&current, &PionFacade::stateChanged);
    QSignalSpy candidates(&current, &PionFacade::iceCandidate);
    // What the library still delivers for the old connection after its facade went away.
    PionFacade::OnConnectionStateChanged(oldId, 6);
    QByteArray candidate = R"({"candidate":"candidate:1 1 udp 1 127.0.0.1 9 typ host"})";
    PionFacade::OnIceCandidate(oldId, candidate.data(), candidate.size());
    QCOMPARE(states.count(), 0);
    QCOMPARE(candidates.count(), 0);
    // The counter-check: the same callback with a live id does arrive, at once and without an
    // event loop, so the zeros above are not merely signals still under way.
    PionFacade::OnConnectionStateChanged(current.getFacadeId(), 2);
    QCOMPARE(states.count(), 1);
}

void TestPionFacade::configuration_data()
{
    QTest::addColumn<QJsonObject>("servers");
    QTest::addColumn<int>("semantics");
    QTest::addColumn<QJsonObject>("expected");
    const QJsonArray list{QJsonObject{{"url", "turn:127.0.0.1:3478"}, {"username", "u"},
                                      {"credential", "c"}}};
    // The iceServers list goes over unchanged as ICEServers, the unrelated key is left behind, and
    // the constructor's second argument becomes SDPSemantics.
    QTest::newRow("servers copied") << QJsonObject{{"iceServers", list}, {"other", 1}} << 1
                                    << QJsonObject{{"BundlePolicy", 3}, {"SDPSemantics", 1},
                                                   {"ICEServers", list}};
    // A list under another key is not picked up, and ICEServers is then absent rather than empty.
    QTest::newRow("no servers key") << QJsonObject{{"servers", list}} << 2
                                    << QJsonObject{{"BundlePolicy", 3}, {"SDPSemantics", 2}};
}

void TestPionFacade::configuration()
{
    QFETCH(QJsonObject, servers);
    QFETCH(int, semantics);
    QFETCH(QJsonObject, expected);
    PionFacade facade(&servers, semantics);
    QCOMPARE(QJsonDocument::fromJson(facade.renderedConfig()).object(), expected);
    // An empty list still has to be rendered: a missing key would read as undefined, which does
    // not equal an empty array.
    facade.setIceServers(noServers);
    QCOMPARE(QJsonDocument::fromJson(facade.renderedConfig()).object().value("ICEServers"),
             QJsonValue(QJsonArray()));
}

void TestPionFacade::candidateRendering_data()
{
    QTest::addColumn<QByteArray>("fromLibrary");
    QTest::addColumn<QString>("emitted");
    QTest::addColumn<bool>("raw");
    // The text is compared exactly, so key order, four-space indentation and the final newline all
    // count. The two sdp keys are added although the input has neither.
    QTest::newRow("library form") << QByteArray(R"({"candidate":"candidate:1 1 udp 5 127.0.0.1 9 typ host"})")
                                  << QStringLiteral("{\n"
                                                    "    \"candidate\": \"candidate:1 1 udp 5 127.0.0.1 9 typ host\",\n"
                                                    "    \"sdpMLineIndex\": 0,\n"
                                                    "    \"sdpMid\": \"0\"\n"
                                                    "}\n")
                                  << false;
    // Values that came with the candidate are overwritten: index 4 becomes 0 and \"audio\" becomes
    // \"0\".
    QTest::newRow("values replaced") << QByteArray(R"({"sdpMid":"audio","sdpMLineIndex":4,"candidate":"c"})")
                                     << QStringLiteral("{\n    \"candidate\": \"c\",\n    \"sdpMLineIndex\": 0,\n    \"sdpMid\": \"0\"\n}\n")
                                     << false;
    QTest::newRow("not JSON") << QByteArray("candidate:1 1 udp") << QStringLiteral("candidate:1 1 udp")
                              << true;
}

void TestPionFacade::candidateRendering()
{
    QFETCH(QByteArray, fromLibrary);
    QFETCH(QString, emitted);
    QFETCH(bool, raw);
    PionFacade facade(&noServers, 0);
    QSignalSpy candidates(&facade, &PionFacade::iceCandidate);
    // Set up before the callback, so that the line logged for raw data is captured.
    LogCapture log;
    PionFacade::OnIceCandidate(facade.getFacadeId(), fromLibrary.data(), fromLibrary.size());
    QCOMPARE(candidates.count(), 1);
    QCOMPARE(candidates.at(0).at(0).toString(), emitted);
    QCOMPARE(log.lines().filter("Sending raw data").size(), raw ? 1 : 0);
}

void TestPionFacade::loopbackCallBetweenFacades()
{
    PionFacade caller(&noServers, 0);
    PionFacade callee(&noServers, 0);
    Taken<int> callerStates(caller, &PionFacade::stateChanged);
    Taken<int> calleeStates(callee, &PionFacade::stateChanged);
    Taken<QByteArray> callerAudio(caller, &PionFacade::audioReceived);
    Taken<QByteArray> calleeAudio(callee, &PionFacade::audioReceived);
    // A plain spy will do here, since the reply is in before offer() or answer() returns. The same
    // signal carries the offer from the caller and the answer from the callee.
    QSignalSpy offers(&caller, &PionFacade::answerReply);
    QSignalSpy answers(&callee, &PionFacade::answerReply);
    crossCandidates(caller, callee);

    // Unknown connection: its error text comes back and is freed (LSan would see it otherwise).
    caller.setAnswer(QStringLiteral("{}"));
    caller.sendAudio(QByteArray(10, 'x'));

    caller.offer();
    QCOMPARE(offers.count(), 1); // before offer() returned
    QVERIFY(caller.getConnectionId() > 0);
    callee.answer(offers.at(0).at(0).toString());
    QCOMPARE(answers.count(), 1);
    caller.setAnswer(answers.at(0).at(0).toString());
    // The wait also runs the event loop that hands over the crossed candidates and the queued
    // states; blocking here instead would keep the call from connecting.
    QTRY_VERIFY_WITH_TIMEOUT(reportedConnected(callerStates) && reportedConnected(calleeStates),
                             20000);

    const QByteArray packet(160, char(0x5a));
    // Sends both ways every 20 ms, for about 20 s at most, until each side has heard something.
    // The wait inside is what lets the lists fill.
    for (int i = 0; i < 1000 && (calleeAudio.values.isEmpty() || callerAudio.values.isEmpty());
         ++i) {
        caller.sendAudio(packet);
        callee.sendAudio(packet);
        QTest::qWait(20);
    }
    // Without this the loops below would pass on empty lists.
    QVERIFY(!calleeAudio.values.isEmpty() && !callerAudio.values.isEmpty());
    // Only audio reaches the decoder: the Opus header pages never come out.
    for (const Taken<QByteArray> *audio : {&calleeAudio, &callerAudio})
        for (const QByteArray &chunk : audio->values)
            QCOMPARE(chunk, packet);
}

void TestPionFacade::audioArrivesIntactAndInOrder_data()
{
    // Which packets take the direct call instead of the library's queue: the rest are queued.
    QTest::addColumn<int>("directEvery");
    // 0 queues every packet, 1 sends every packet directly, and 3 sends packets 0, 3, 6 and so on
    // directly and queues those between.
    QTest::newRow("queued") << 0;
    QTest::newRow("direct") << 1;
    QTest::newRow("queued and direct interleaved") << 3;
}

void TestPionFacade::audioArrivesIntactAndInOrder()
{
    QFETCH(int, directEvery);
    PionFacade caller(&noServers, 0);
    PionFacade callee(&noServers, 0);
    Taken<int> callerStates(caller, &PionFacade::stateChanged);
    Taken<int> calleeStates(callee, &PionFacade::stateChanged);
    Taken<QByteArray> received(callee, &PionFacade::audioReceived);
    QSignalSpy offers(&caller, &PionFacade::answerReply);
    QSignalSpy answers(&callee, &PionFacade::answerReply);
    crossCandidates(caller, callee);
    caller.offer();
    // value() gives an empty string if no reply came, so a failed offer shows up as the timeout
    // below instead of an assertion on a missing index.
    callee.answer(offers.value(0).value(0).toString());
    caller.setAnswer(answers.value(0).value(0).toString());
    QTRY_VERIFY_WITH_TIMEOUT(reportedConnected(callerStates) && reportedConnected(calleeStates),
                             20000);
    // Packets sent before the media path is up are lost: probe until one arrives.
    const QByteArray probe("probe");
    for (int i = 0; i < 1000 && received.values.isEmpty(); ++i) {
        caller.sendAudio(probe);
        QTest::qWait(20);
    }
    QVERIFY(!received.values.isEmpty());

    // Each packet is a view of one buffer that is overwritten as soon as sendAudio returns;
    // sizes up to Opus' largest packet.
    const auto packetOf = [](int index) {
        // Lengths run from 20 to at most 1276, the size of the buffer below: index 1 gives 57, and
        // index 34 wraps round to 21. As 37 and 1257 share no factor, all lengths in the run
        // differ, so swapped packets cannot compare equal. None is as short as the probe.
        QByteArray p(20 + index * 37 % 1257, '\0');
        for (int i = 0; i < p.size(); ++i)
            p[i] = char(index * 13 + i * 31);
        return p;
    };
    constexpr int count = 100;
    char buffer[1276];
    for (int i = 0; i < count; ++i) {
        const QByteArray packet = packetOf(i);
        std::memcpy(buffer, packet.constData(), size_t(packet.size()));
        // Testing for 0 first also keeps the remainder from dividing by zero. With 3, packet 3
        // goes directly and packet 4 is queued, so a direct packet could overtake a queued one if
        // order were not kept.
        PionFacade::setAudioQueued(directEvery == 0 || i % directEvery != 0);
        // fromRawData makes no copy, so a packet still read from this buffer later would arrive
        // filled with 0xEE.
        caller.sendAudio(QByteArray::fromRawData(buffer, packet.size()));
        std::memset(buffer, 0xEE, sizeof buffer);
    }
    PionFacade::setAudioQueued(true);
    // Several probes may have been sent before the first was seen, and late ones can still arrive
    // among the packets; they are left out by content.
    const auto audio = [&] {
        QList<QByteArray> chunks;
        for (const QByteArray &chunk : received.values)
            if (chunk != probe)
                chunks.append(chunk);
        return chunks;
    };
    QTRY_COMPARE_WITH_TIMEOUT(audio().size(), count, 20000);
    const QList<QByteArray> chunks = audio();
    for (int i = 0; i < count; ++i)
        QCOMPARE(chunks.at(i), packetOf(i));
}

void TestPionFacade::cleanup()
{
    // Qt Test calls this after every test function and data row, even a failed one. A failing
    // check returns early and would otherwise leave direct sending on for the next row.
    PionFacade::setAudioQueued(true);
}

void TestPionFacade::libraryLogIsPerUser()
{
    // The calls above made connections: their lines are in the user's data directory, readable
    // by the owner only, and nothing was written to the working directory.
    QFile log(LogDirectory::filePath(QStringLiteral("log.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray content = log.readAll();
    QVERIFY(content.contains(" msg:Offer called\r\n"));
    // Only the group and other bits are masked out for the check; the owner's own bits may be
    // anything.
    QCOMPARE(log.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    QVERIFY(!QFile::exists(QDir::current().filePath(QStringLiteral("log.log"))));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestPionFacade)
#include "tst_pionfacade.moc"
