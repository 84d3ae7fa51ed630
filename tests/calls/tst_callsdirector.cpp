// The one-to-one call director as a state machine: from a state reached by a few steps, one
// event (a server event, also malformed or from a stranger, a user action, the peer, the
// signalling protection, the streamer program or the connection) leads to the next state, the
// commands sent and what the call window is told. The call peer is a fake that records what it
// is asked; the signalling protection is the real one.
#include "FakeCallPeer.h"
#include "SandboxTestMain.h"

#include "app/Settings.h"
#include "calls/CallsDirector.h"
#include "calls/CallsSPD.h"
#include "calls/RsaKeyStorage.h"
#include "calls/StreamerChannel.h"
#include "core/web/WSClient.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

// The ids must not be 0, because callEvent takes 0 to mean that the field is left out.
const int Alice = 1001; // this side
const int Bob = 1002;
const int Carol = 1003;

using FakePeer = FakeCallPeer;

// The url is what tells two lists apart: "stun:first" and "stun:second" give unequal objects, so a
// test can see which list a peer was made with.
QJsonObject iceList(const QString &url)
{
    return QJsonObject{{"iceServers", QJsonArray{QJsonObject{{"urls", url}}}}};
}

// An empty invite id, or a 0 for either side, leaves the key out altogether instead of sending an
// empty value. callEvent("call_invite", "inv-2", 0, Alice) therefore has no "from" at all, which
// is how the malformed events are made.
QJsonObject callEvent(const QString &command, const QString &inviteId, int from, int to)
{
    QJsonObject json{{"command", command}};
    if (!inviteId.isEmpty())
        json.insert("invite_id", inviteId);
    if (from)
        json.insert("from", from);
    if (to)
        json.insert("to", to);
    return json;
}

} // namespace

// Steps are plain words that run() turns into calls on the director or into signals of its parts.
// What the director sends is gathered in frames and what it tells the call window in window, both
// as text, so that a row of the table can state them as string lists. QtTest calls init and
// cleanup around each row, so no row starts from the state another one left.
class TestCallsDirector : public QObject {
    Q_OBJECT

    std::unique_ptr<Calls::CallsDirector> director;
    // The director is given a function that reads this flag, not its value, so the "group call"
    // step can turn it on after the director has been made.
    bool groupCall = false;
    // Numbers the peers from 1 within a test, which leaves 0 free for peerSerial() to mean that
    // there is no peer.
    int peersMade = 0;
    // Commands in the order they were sent, one text each. A missing streamer session leaves a
    // space at the end: "callInvite 1002 " against "callInvite 1002 sess-1".
    QStringList frames;
    QStringList window;
    QTemporaryDir streamerDir;

    // Null until an ICE list has arrived. A step that uses the peer directly, such as "peer
    // connected", needs "ice" before it.
    FakePeer *peer() const { return qobject_cast<FakePeer *>(director->peer()); }
    int peerSerial() const { return peer() ? peer()->serial : 0; }
    // QFAIL in run and runEvent marks the test as failed but returns from the helper alone; the
    // calling test carries on with its next statement.
    void run(const QString &step);
    void runEvent(const QString &command, QJsonObject json);

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void stateTable_data();
    void stateTable();
    void callerSendsItsPublicKey();
    void iceListWaitsForTheEndOfTheCall();
    void peerAndSignallingAreWired();
};

void TestCallsDirector::initTestCase()
{
    // A fixed pair instead of RSA generation, which takes a good while under the sanitizers.
    Calls::RsaKeyStorage::RsaKeyPair pair;
    // The macro is a string literal set by the build and is joined to the rest at compile time, so
    // the keys are found whatever directory the test is started from.
    const QString keys = QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/../server/fixtures/keys/");
    QFile publicKey(keys + "alice.pub.pem");
    QFile privateKey(keys + "alice.pem");
    QVERIFY(publicKey.open(QIODevice::ReadOnly) && privateKey.open(QIODevice::ReadOnly));
    pair = {publicKey.readAll(), privateKey.readAll()};
    // The pair is captured by value: the generator is called from a pool thread, long after the
    // local variable is gone. It has to be in place before the first call needs a key.
    Calls::RsaKeyStorage::setGeneratorForTesting([pair] { return pair; });
}

void TestCallsDirector::cleanupTestCase()
{
    // A key request of the last test may still be running in the pool. It has to finish before the
    // storage is reset and the generator it uses is taken away.
    QThreadPool::globalInstance()->waitForDone();
    Calls::RsaKeyStorage::resetForTesting();
    Calls::RsaKeyStorage::setGeneratorForTesting(nullptr);
}

void TestCallsDirector::init()
{
    // What is sent here goes to the tap alone: the client counts as logged in on a connection.
    WSClient::instance()->overrideOnline(true);
    // The settings are one object shared by the whole process. Without this reset a row that ran
    // "streamer on" would send the calls of later rows through the streamer.
    KorvainSettings::Settings *settings = KorvainSettings::Settings::instance();
    settings->setIsUsedStreamer(false);
    settings->setStreamerSharedDirPath(streamerDir.path());
    groupCall = false;
    peersMade = 0;
    frames.clear();
    window.clear();
    // The function asks the director that is just being made. The pointer is still null while the
    // constructor runs, and null again while reset() destroys the object, hence the test before
    // callInProgress().
    director = std::make_unique<Calls::CallsDirector>(
        nullptr, [this] { return groupCall || (director && director->callInProgress()); });
    // Set before any ICE list is handed over, so the first peer is already a fake. The count goes
    // up before it is used: the first peer gets serial 1, its replacement 2. The peer belongs to
    // the parent that the director passes in.
    director->setPeerFactory([this](AudioInput *, QJsonObject *ice, QObject *parent) {
        return new FakePeer(ice, ++peersMade, parent);
    });

    using D = Calls::CallsDirector;
    D *d = director.get();
    connect(d, &D::requestCallInvite, this, [this](int to, const QString &session) {
        frames << QStringLiteral("callInvite %1 %2").arg(to).arg(session);
    });
    // Both values go in with a single arg() call, so a percent sign in the id could not be taken
    // for the place of the session.
    connect(d, &D::callAccept, this, [this](const QString &id, const QString &session) {
        frames << QStringLiteral("callAccept %1 %2").arg(id, session);
    });
    connect(d, &D::callReject, this, [this](const QString &id) { frames << "callReject " + id; });
    // The key or message itself is left out of the text, as it would make the expected frames
    // unwieldy. callerSendsItsPublicKey looks at it through a spy.
    connect(d, &D::sendCallSDP, this,
            [this](const QString &id, const QString &, const QString &type, const QString &) {
                frames << QStringLiteral("callSdp %1 %2").arg(id, type);
            });
    // The text starts with a space, so it can be put straight after the signal's name:
    // "incomingCall" and " 1002 peer" give "incomingCall 1002 peer".
    const auto shown = [](int id, bool streamer) {
        return QStringLiteral(" %1 %2").arg(id).arg(streamer ? "streamer" : "peer");
    };
    connect(d, &D::incomingCall, this, [this, shown](int id, bool streamer) {
        window << "incomingCall" + shown(id, streamer);
    });
    connect(d, &D::outcomingCall, this, [this, shown](int id, bool streamer) {
        window << "outcomingCall" + shown(id, streamer);
    });
    // Signals without arguments share one handler that notes their name. A signal that carries
    // arguments does not fit this member pointer type and needs a connection of its own, as the
    // two above have.
    const std::pair<void (D::*)(), const char *> plain[] = {
        {&D::connectionEstablished, "connectionEstablished"},
        {&D::callEnd, "callEnd"},
        {&D::microphoneDetectionError, "microphoneDetectionError"},
        {&D::initConnection, "initConnection"},
        {&D::callBusy, "callBusy"},
        {&D::streamerNotDetected, "streamerNotDetected"},
        {&D::faileContactStreamer, "faileContactStreamer"},
        {&D::streamerReadyToOutcomming, "streamerReadyToOutcomming"},
        {&D::streamerReadyToIncomming, "streamerReadyToIncomming"},
    };
    for (const auto &[signal, name] : plain) {
        const QString text = QString::fromLatin1(name);
        connect(d, signal, this, [this, text] { window << text; });
    }
}

// QtTest runs this after a failed test as well, so the forced online state does not outlast the
// test that set it.
void TestCallsDirector::cleanup()
{
    WSClient::instance()->overrideOnline(std::nullopt);
    director.reset();
}

// The event is taken by value, so the director gets a pointer to a copy that dies on return;
// whatever it needs later it must have copied by then. call_sdp is the one event delivered by
// emitting a signal of the director instead of calling a method.
void TestCallsDirector::runEvent(const QString &command, QJsonObject json)
{
    // As the connection delivers it: a pointer valid during the call only.
    if (command == QLatin1String("call_invite_id"))
        director->requestPerformCall(&json);
    else if (command == QLatin1String("call_invite"))
        director->answerRequestCall(&json);
    else if (command == QLatin1String("call_accept"))
        director->performCall(&json);
    else if (command == QLatin1String("call_reject"))
        director->hendleCallReject(&json);
    else if (command == QLatin1String("call_sdp"))
        emit director->handleCallSDP(&json);
    else
        QFAIL(qPrintable("no such event " + command));
}

// One long chain of names, each with fixed data, so that the rows read as a story. Ids are
// constant: "inv-1" is the call with Bob, "inv-2" a competing one from Carol, and "inv-7" belongs
// to no call. A misspelt step ends in the last branch and fails the test instead of passing
// unnoticed.
void TestCallsDirector::run(const QString &step)
{
    Calls::StreamerChannel *streamer = director->streamer();
    if (step == QLatin1String("ice")) {
        director->setIceServers(iceList(QStringLiteral("stun:first")));
    } else if (step == QLatin1String("new ice")) {
        director->setIceServers(iceList(QStringLiteral("stun:second")));
    } else if (step == QLatin1String("group call")) {
        groupCall = true;
    } else if (step == QLatin1String("streamer on")) {
        KorvainSettings::Settings::instance()->setIsUsedStreamer(true);
    } else if (step == QLatin1String("call bob")) {
        director->createRequestCallInvite(Bob);
    } else if (step == QLatin1String("accept")) {
        director->createRequestCallAccept();
    } else if (step == QLatin1String("hang up")) {
        director->createRequestCallReject();
    } else if (step == QLatin1String("id")) {
        // The server's answer to an invitation has no sender; it names the callee in "to". "id for
        // carol" differs in that field alone and shows that the director compares it with whom it
        // called.
        runEvent("call_invite_id", callEvent("call_invite_id", "inv-1", 0, Bob));
    } else if (step == QLatin1String("id without id")) {
        runEvent("call_invite_id", callEvent("call_invite_id", QString(), 0, Bob));
    } else if (step == QLatin1String("id for carol")) {
        runEvent("call_invite_id", callEvent("call_invite_id", "inv-1", 0, Carol));
    } else if (step == QLatin1String("bob calls")) {
        runEvent("call_invite", callEvent("call_invite", "inv-1", Bob, Alice));
    } else if (step == QLatin1String("bob calls again")) {
        // The same event as "bob calls". The separate name makes clear in a row that it is the
        // second delivery of one invitation.
        runEvent("call_invite", callEvent("call_invite", "inv-1", Bob, Alice));
    } else if (step == QLatin1String("carol calls")) {
        runEvent("call_invite", callEvent("call_invite", "inv-2", Carol, Alice));
    } else if (step == QLatin1String("invite without id")) {
        runEvent("call_invite", callEvent("call_invite", QString(), Carol, Alice));
    } else if (step == QLatin1String("invite without caller")) {
        runEvent("call_invite", callEvent("call_invite", "inv-2", 0, Alice));
    } else if (step == QLatin1String("bob accepts")) {
        runEvent("call_accept", callEvent("call_accept", "inv-1", Bob, Alice));
    } else if (step == QLatin1String("own accept")) {
        // An accept of this side's own, from Alice to Bob, with the id of the current call.
        runEvent("call_accept", callEvent("call_accept", "inv-1", Alice, Bob));
    } else if (step == QLatin1String("carol accepts")) {
        runEvent("call_accept", callEvent("call_accept", "inv-1", Carol, Alice));
    } else if (step == QLatin1String("accept of another call")) {
        // The right person but the wrong id; "carol accepts" is the reverse, the right id from the
        // wrong person. Between them they show that both are checked.
        runEvent("call_accept", callEvent("call_accept", "inv-7", Bob, Alice));
    } else if (step == QLatin1String("bare accept")) {
        runEvent("call_accept", QJsonObject{{"command", "call_accept"}});
    } else if (step == QLatin1String("bob rejects")) {
        runEvent("call_reject", callEvent("call_reject", "inv-1", Bob, Alice));
    } else if (step == QLatin1String("own reject")) {
        runEvent("call_reject", callEvent("call_reject", "inv-1", Alice, Bob));
    } else if (step == QLatin1String("carol rejects")) {
        // Differs from the call with Bob in the sender and in the id, whereas "carol accepts"
        // differs in the sender alone.
        runEvent("call_reject", callEvent("call_reject", "inv-2", Carol, Alice));
    } else if (step == QLatin1String("reject of another call")) {
        runEvent("call_reject", callEvent("call_reject", "inv-7", Bob, Alice));
    } else if (step == QLatin1String("bare reject")) {
        runEvent("call_reject", QJsonObject{{"command", "call_reject"}});
    } else if (step == QLatin1String("busy")) {
        // The director's own signal is emitted from outside. The rows show that it also reacts to
        // it itself: a call going out is over afterwards.
        emit director->callBusy();
    } else if (step.startsWith(QLatin1String("public key for "))) {
        // Not a usable key: the signalling protection gives the exchange up.
        QJsonObject json = callEvent("call_sdp", step.section(' ', 3), Bob, Alice);
        // The invite id came from the step's own words: field 3 of "public key for inv-2", counted
        // from 0 between the spaces, is "inv-2". One branch thus serves both the current call and
        // another one.
        json.insert("type", "pub_key");
        json.insert("pub_key", "bm90IGEga2V5");
        runEvent("call_sdp", json);
    } else if (step == QLatin1String("key exchange failed")) {
        emit director->signalling()->keyExchangeFailed(QStringLiteral("inv-1"));
    } else if (step == QLatin1String("peer connected")) {
        emit peer()->connectionEstablished();
    } else if (step == QLatin1String("connection lost")) {
        director->connectionLost();
    } else if (step == QLatin1String("streamer session")) {
        // No streamer program runs. This step and the streamer steps below emit the channel's
        // signals by hand, as if the program had answered or failed to.
        emit streamer->streamerReady(QStringLiteral("sess-1"));
    } else if (step == QLatin1String("streamer silent")) {
        emit streamer->timeout();
    } else if (step == QLatin1String("streamer unreachable")) {
        emit streamer->failSend();
    } else if (step == QLatin1String("streamer without microphone")) {
        emit streamer->microphoneDetectionError();
    } else if (step == QLatin1String("streamer exchanging")) {
        emit streamer->initConnection();
    } else if (step == QLatin1String("streamer connected")) {
        emit streamer->connectionEstablished();
    } else {
        QFAIL(qPrintable("no such step " + step));
    }
}

// A row gives the steps that lead to a state, the one event under test, and the state and output
// expected after it. The lists below name the states; a row that needs one step more appends it to
// such a list.
void TestCallsDirector::stateTable_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("inCall");
    QTest::addColumn<QString>("inviteId");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("shown");
    // Whether the event makes the director replace its peer. In these rows a rejection, a lost
    // connection or a failed key exchange does so for a peer call; "busy" does not, nor does the
    // rejection of a streamer call.
    QTest::addColumn<bool>("freshPeer");

    const QStringList idle{"ice"};
    const QStringList calling{"ice", "call bob"};
    const QStringList ringingOut{"ice", "call bob", "id"};
    const QStringList connectingOut{"ice", "call bob", "id", "bob accepts"};
    const QStringList ringingIn{"ice", "bob calls"};
    const QStringList acceptedIn{"ice", "bob calls", "accept"};
    const QStringList streamerCalling{"ice", "streamer on", "call bob"};
    // The session comes before the id because a streamer call sends its invitation only once the
    // session is known; until then the server has nothing to name.
    const QStringList streamerInvited{"ice", "streamer on", "call bob", "streamer session", "id"};
    const QStringList streamerRinging{"ice", "streamer on", "bob calls"};
    const QStringList none;
    const QString noId;

    // The values must be streamed in the order of the addColumn calls above. freshPeer comes last,
    // with a default, since in most rows the peer stays.
    auto row = [](const char *name, const QStringList &setup, const char *step, bool inCall,
                  const QString &inviteId, const QStringList &sent, const QStringList &shown,
                  bool freshPeer = false) {
        QTest::newRow(name) << setup << QString::fromLatin1(step) << inCall << inviteId << sent
                            << shown << freshPeer;
    };

    // Without ICE servers there is no peer: no call either way.
    row("no ICE: call", {}, "call bob", false, noId, none, none);
    row("no ICE: invitation", {}, "bob calls", false, noId, {"callReject inv-1"}, none);
    // The serial goes from 0, no peer, to 1, which counts as a fresh peer.
    row("no ICE: list", {}, "ice", false, noId, none, none, true);

    // Idle: events of no call change nothing.
    row("idle: call", idle, "call bob", true, noId, {"callInvite 1002 "},
        {"outcomingCall 1002 peer"});
    row("idle: invitation", idle, "bob calls", true, "inv-1", none, {"incomingCall 1002 peer"});
    // Without an id there is nothing a rejection could refer to, so none is sent. The next row has
    // an id but no caller, and that one can be refused.
    row("idle: invitation without id", idle, "invite without id", false, noId, none, none);
    row("idle: invitation without caller", idle, "invite without caller", false, noId,
        {"callReject inv-2"}, none);
    row("idle: invite id", idle, "id", false, noId, none, none);
    row("idle: accept", idle, "bob accepts", false, noId, none, none);
    row("idle: reject", idle, "bob rejects", false, noId, none, none);
    row("idle: user accepts", idle, "accept", false, noId, none, none);
    row("idle: user hangs up", idle, "hang up", false, noId, none, none);
    row("idle: signalling", idle, "public key for inv-1", false, noId, none, none);
    row("idle: key exchange failed", idle, "key exchange failed", false, noId, none, none);
    row("idle: connection lost", idle, "connection lost", false, noId, none, none);
    // With no call to disturb, the new list takes effect at once and the serial goes from 1 to 2.
    row("idle: new ICE list", idle, "new ice", false, noId, none, none, true);
    row("group call: call", {"ice", "group call"}, "call bob", false, noId, none, none);
    row("group call: invitation", {"ice", "group call"}, "bob calls", false, noId,
        {"callReject inv-1"}, none);

    // Calling, the invitation not yet named by the server.
    row("calling: id", calling, "id", true, "inv-1", none, none);
    row("calling: id without id", calling, "id without id", true, noId, none, none);
    row("calling: id for another callee", calling, "id for carol", true, noId, none, none);
    row("calling: accept before the id", calling, "bob accepts", true, noId, none, none);
    row("calling: second call", calling, "call bob", true, noId, none, none);
    // The refusal carries the newcomer's id, and the current call stays as it was.
    row("calling: second invitation", calling, "carol calls", true, noId, {"callReject inv-2"},
        none);
    // A rejection needs the invite id, which is not known yet, so the wish is kept. The next row
    // brings the id: callReject goes out at that moment.
    row("calling: hang-up waits for the id", calling, "hang up", true, noId, none, none);
    row("calling: hang-up leaves with the id", calling + QStringList{"hang up"}, "id", true,
        "inv-1", {"callReject inv-1"}, none);
    // The window hears callBusy and no callEnd, though the call is over.
    row("calling: busy", calling, "busy", false, noId, none, {"callBusy"});
    row("calling: connection lost", calling, "connection lost", false, noId, none, {"callEnd"},
        true);

    // Ringing at the callee's.
    row("ringing out: accepted", ringingOut, "bob accepts", true, "inv-1", none,
        {"initConnection"});
    row("ringing out: stranger's accept", ringingOut, "carol accepts", true, "inv-1", none, none);
    row("ringing out: accept of another call", ringingOut, "accept of another call", true, "inv-1",
        none, none);
    row("ringing out: bare accept", ringingOut, "bare accept", true, "inv-1", none, none);
    row("ringing out: rejected", ringingOut, "bob rejects", false, noId, none, {"callEnd"}, true);
    // This is how a hang-up is completed: after "hang up" the call is still in progress with its
    // id, and it ends when the rejection comes back as an event.
    row("ringing out: own reject", ringingOut, "own reject", false, noId, none, {"callEnd"}, true);
    row("ringing out: stranger's reject", ringingOut, "carol rejects", true, "inv-1", none, none);
    row("ringing out: reject of another call", ringingOut, "reject of another call", true, "inv-1",
        none, none);
    row("ringing out: bare reject", ringingOut, "bare reject", true, "inv-1", none, none);
    row("ringing out: hang up", ringingOut, "hang up", true, "inv-1", {"callReject inv-1"}, none);
    row("ringing out: busy", ringingOut, "busy", false, noId, none, {"callBusy"});
    row("ringing out: second invitation", ringingOut, "carol calls", true, "inv-1",
        {"callReject inv-2"}, none);
    // The peer in use keeps its list during a call. The next row ends that call, and then the peer
    // is replaced.
    row("ringing out: new ICE list", ringingOut, "new ice", true, "inv-1", none, none);
    row("ringing out: new ICE list, then rejected", ringingOut + QStringList{"new ice"},
        "bob rejects", false, noId, none, {"callEnd"}, true);

    // Connecting and talking, caller's side.
    row("connecting out: second accept", connectingOut, "bob accepts", true, "inv-1", none, none);
    row("connecting out: connected", connectingOut, "peer connected", true, "inv-1", none,
        {"connectionEstablished"});
    row("connecting out: signalling of another call", connectingOut, "public key for inv-2", true,
        "inv-1", none, none);
    // Unlike a hang-up by the user, this ends the call at once: the rejection is sent and callEnd
    // follows without waiting for an event from the server.
    row("connecting out: key exchange failed", connectingOut, "key exchange failed", false, noId,
        {"callReject inv-1"}, {"callEnd"}, true);
    // The call ends on this side alone, and no callReject is sent.
    row("connecting out: connection lost", connectingOut, "connection lost", false, noId, none,
        {"callEnd"}, true);

    // Ringing and talking, callee's side.
    row("ringing in: accept", ringingIn, "accept", true, "inv-1", {"callAccept inv-1 "}, none);
    row("ringing in: hang up", ringingIn, "hang up", true, "inv-1", {"callReject inv-1"}, none);
    row("ringing in: second invitation", ringingIn, "carol calls", true, "inv-1",
        {"callReject inv-2"}, none);
    // The id is that of the current call, so the repeat is ignored. Refusing it like any second
    // invitation would reject the very call that is ringing.
    row("ringing in: own invitation twice", ringingIn, "bob calls again", true, "inv-1", none,
        none);
    row("ringing in: rejected", ringingIn, "bob rejects", false, noId, none, {"callEnd"}, true);
    row("ringing in: stranger's reject", ringingIn, "carol rejects", true, "inv-1", none, none);
    // The same signal that ends an outgoing call leaves an incoming one in progress, with its id.
    row("ringing in: busy", ringingIn, "busy", true, "inv-1", none, {"callBusy"});
    row("ringing in: call", ringingIn, "call bob", true, "inv-1", none, none);
    // The caller's key starts the exchange even before the user has accepted, so initConnection is
    // shown first; when the key turns out unusable, the call is rejected and ended within the same
    // step.
    row("ringing in: unusable public key", ringingIn, "public key for inv-1", false, noId,
        {"callReject inv-1"}, {"initConnection", "callEnd"}, true);
    row("ringing in: signalling of another call", ringingIn, "public key for inv-2", true, "inv-1",
        none, none);
    row("accepted in: accept reaches the callee", acceptedIn, "own accept", true, "inv-1", none,
        none);
    // The frame went out with the first accept, during the setup; a second press must not send
    // another.
    row("accepted in: accept again", acceptedIn, "accept", true, "inv-1", none, none);
    row("accepted in: connected", acceptedIn, "peer connected", true, "inv-1", none,
        {"connectionEstablished"});

    // Through the streamer program.
    row("streamer: call", {"ice", "streamer on"}, "call bob", true, noId, none,
        {"outcomingCall 1002 streamer"});
    // The invitation held back by "call bob" goes out now and carries the session.
    row("streamer calling: session", streamerCalling, "streamer session", true, noId,
        {"callInvite 1002 sess-1"}, {"streamerReadyToOutcomming"});
    // The server has not heard of this call, so there is no id to wait for and nothing to reject:
    // it ends at once, unlike "calling: hang-up waits for the id".
    row("streamer calling: hang up before the invitation", streamerCalling, "hang up", false, noId,
        none, {"callEnd"});
    // This and the next two failures are passed on to the window while the call stays in progress;
    // ending it takes a further step.
    row("streamer calling: no answer", streamerCalling, "streamer silent", true, noId, none,
        {"streamerNotDetected"});
    row("streamer calling: request not written", streamerCalling, "streamer unreachable", true,
        noId, none, {"faileContactStreamer"});
    row("streamer calling: no microphone", streamerCalling, "streamer without microphone", true,
        noId, none, {"microphoneDetectionError"});
    // The director does not announce initConnection itself here, as it does for a peer call. The
    // next row shows it coming from the streamer channel.
    row("streamer invited: accepted", streamerInvited, "bob accepts", true, "inv-1", none, none);
    row("streamer invited: exchanging", streamerInvited, "streamer exchanging", true, "inv-1", none,
        {"initConnection"});
    row("streamer invited: connected", streamerInvited, "streamer connected", true, "inv-1", none,
        {"connectionEstablished"});
    row("streamer invited: rejected", streamerInvited, "bob rejects", false, noId, none,
        {"callEnd"});
    row("streamer: invitation", {"ice", "streamer on"}, "bob calls", true, "inv-1", none,
        {"incomingCall 1002 streamer"});
    row("streamer ringing: session", streamerRinging, "streamer session", true, "inv-1", none,
        {"streamerReadyToIncomming"});
    // The callee's session travels in the accept, so the setup needs "streamer session" first.
    row("streamer ringing: accept", streamerRinging + QStringList{"streamer session"}, "accept",
        true, "inv-1", {"callAccept inv-1 sess-1"}, none);
    row("streamer: session of no call", {"ice", "streamer on"}, "streamer session", false, noId,
        none, none);
}

void TestCallsDirector::stateTable()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, step);
    QFETCH(bool, inCall);
    QFETCH(QString, inviteId);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, shown);
    QFETCH(bool, freshPeer);

    for (const QString &s : setup)
        run(s);
    // What the setup sent and showed is dropped, so the row's lists describe the one step alone.
    frames.clear();
    window.clear();
    // Taken after the setup, because the setup usually makes the first peer itself.
    const int before = peerSerial();

    run(step);
    // Compared straight after the step, without waiting for events. The public key, which the pool
    // delivers later, is therefore not among the frames of "ringing out: accepted".
    QCOMPARE(frames, sent);
    QCOMPARE(window, shown);
    QCOMPARE(director->callInProgress(), inCall);
    QCOMPARE(director->currentInviteId(), inviteId);
    // Serials are compared instead of pointers: a new peer may be allocated where the old one was
    // and would then look unchanged.
    QCOMPARE(peerSerial() != before, freshPeer);
}

void TestCallsDirector::callerSendsItsPublicKey()
{
    // The spy has to exist before the steps run, or it could miss the signal. The wait below lets
    // events through and is long enough for a slow sanitised build.
    QSignalSpy sdp(director.get(), &Calls::CallsDirector::sendCallSDP);
    for (const QString &s : {"ice", "call bob", "id", "bob accepts"})
        run(s);
    // The key pair comes from the pool in the background.
    QTRY_COMPARE_WITH_TIMEOUT(sdp.count(), 1, 60000);
    // The signal's arguments are counted from 0: 0 is the invite id, 2 the type and 3 the content.
    // The key is checked for not being empty, not for its text.
    QCOMPARE(sdp.at(0).at(0).toString(), QStringLiteral("inv-1"));
    QCOMPARE(sdp.at(0).at(2).toString(), QStringLiteral("pub_key"));
    QVERIFY(!sdp.at(0).at(3).toString().isEmpty());
}

void TestCallsDirector::iceListWaitsForTheEndOfTheCall()
{
    // The call is taken all the way to connected, the state in which losing the peer would cut off
    // a conversation.
    for (const QString &s : {"ice", "call bob", "id", "bob accepts", "peer connected"})
        run(s);
    FakePeer *talking = peer();
    run("new ice");
    // The same object is still in use, and iceServers() goes on naming the list that it was made
    // with, not the one that is waiting.
    QCOMPARE(peer(), talking);
    QCOMPARE(director->iceServers(), iceList("stun:first"));

    run("bob rejects");
    QVERIFY(peer() != talking);
    // The end of the call put the waiting list into force, both in the new peer and in what the
    // director reports.
    QCOMPARE(peer()->ice, iceList("stun:second"));
    QCOMPARE(director->iceServers(), iceList("stun:second"));

    // The next call goes ahead as usual.
    frames.clear();
    run("call bob");
    QCOMPARE(frames, QStringList{"callInvite 1002 "});
}

void TestCallsDirector::peerAndSignallingAreWired()
{
    run("ice");
    QVERIFY(peer());
    QCOMPARE(peer()->ice, iceList("stun:first"));
    // Emitted with no call in progress: this checks the connections from the signalling protection
    // to the peer, not the states. A connection left out would leave the fake's lists empty.
    emit director->signalling()->needCreateOffer(QStringLiteral("inv-1"));
    emit director->signalling()->sendPeerMessageToWebRTC(QStringLiteral("inv-1"),
                                                         QStringLiteral("{}"));
    QCOMPARE(peer()->offers, QStringList{"inv-1"});
    QCOMPARE(peer()->messages, QStringList{"inv-1 {}"});
}

KORVAIN_SANDBOXED_TEST_MAIN(TestCallsDirector)
#include "tst_callsdirector.moc"
