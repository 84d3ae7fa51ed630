// One-to-one calls between real client processes (alice, bob, carol) through the development
// server, driven through their windows. Each client's microphone is a sine source of its own
// pitch and its speaker a null sink of its own, both chosen in its settings; what a speaker
// plays is recorded from the sink's monitor, and the other side's pitch must be the strongest
// bin of its spectrum. No client log may hold a key, an SDP, a candidate or an ICE password.
#include "CallClientTools.h"
#include "SandboxTestMain.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QtTest>

#include <map>
#include <memory>

namespace {

// The main windows, 800 × 880 side by side; the call window is moved below the header of its
// client's main window.
const QPoint PhoneButton(667, 27);
const QPoint CallWindowAt(250, 300);
// The call window's buttons (300 × 400): ringing at the callee, reject and accept; while
// talking, the microphone and then reject.
const QPoint RejectRinging(120, 370), AcceptRinging(180, 370);
const QPoint RejectTalking(180, 370);

const QString Connected = QStringLiteral("OnConnectionStateChanged(qint32, qint32) 3");
const QString RejectHandled = QStringLiteral("CallsDirector::hendleCallReject(QJsonObject*)");
const QString InvitationSeen = QStringLiteral("isMonitoredCommand(QString) \"call_invite\"");

using CallClients::holdsTone;
using CallClients::loudest;
using CallClients::Sound;

} // namespace

class TestCallClients : public QObject {
    Q_OBJECT
    ClientHarness harness;
    ClientHarness::Client alice{QStringLiteral("alice"), QStringLiteral("alice-demo-1")};
    ClientHarness::Client bob{QStringLiteral("bob"), QStringLiteral("bob-demo-1")};
    ClientHarness::Client carol{QStringLiteral("carol"), QStringLiteral("carol-demo-1")};
    std::map<QString, Sound> sounds;
    // The dialog each one has open.
    std::map<QString, QString> openDialog;
    std::map<QString, int> ids{{"alice", 1001}, {"bob", 1002}, {"carol", 1003}};

    int left(const ClientHarness::Client &client) const
    {
        return &client == &alice ? 0 : &client == &bob ? 800 : 1600;
    }
    QString callWindow(const ClientHarness::Client &client) const;
    bool callWindowShown(const ClientHarness::Client &client)
    {
        return harness.waitUntil([&] { return !callWindow(client).isEmpty(); });
    }
    QString placeCallWindow(const ClientHarness::Client &client);
    bool clickInCallWindow(const ClientHarness::Client &client, QPoint point);
    bool call(ClientHarness::Client &caller, ClientHarness::Client &callee);
    bool hears(const ClientHarness::Client &listener, const ClientHarness::Client &speaker,
               int timeout = 60000);
    bool silent(const ClientHarness::Client &listener, int timeout = 30000);
    bool talk(ClientHarness::Client &caller, ClientHarness::Client &callee);
    bool hangUp(ClientHarness::Client &who, ClientHarness::Client &other);
    bool holdsNoStream(const ClientHarness::Client &client);

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup() { harness.screenshotIfFailed(); }
    void idleClientsHoldNoStream();
    void aliceAndBobHearEachOther();
    void hangUpEndsBoth();
    void noStreamAfterTheCall();
    void rejectEndsBoth();
    void busyWhileBobTalksToCarol();
    void newCallRightAfter();
    void droppedConnectionEndsTheOtherCall();
    void nothingSecretInTheLogs();
};

void TestCallClients::initTestCase()
{
    const QString missing = CallClients::whyNoCallClients();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    const QString soundless = CallClients::giveSounds(sounds, {&alice, &bob, &carol});
    QVERIFY2(soundless.isEmpty(), qPrintable(soundless));

    // Bob and carol know each other, so that either can call the other from their dialog.
    const QString fixture = harness.demoFixture([](QJsonObject &root) {
        for (const auto &pair : {std::make_pair(QStringLiteral("bob"), 1003),
                                 std::make_pair(QStringLiteral("carol"), 1002)}) {
            ClientHarness::editAccount(root, pair.first, [&](QJsonObject &account) {
                QJsonArray contacts = account.value(QStringLiteral("contacts")).toArray();
                for (const QJsonValue &contact : qAsConst(contacts)) {
                    if (contact.toObject().value(QStringLiteral("id")).toInt() == pair.second)
                        return;
                }
                contacts.append(QJsonObject{{"id", pair.second}, {"auth", "authed"}});
                account.insert(QStringLiteral("contacts"), contacts);
            });
        }
    });
    QVERIFY(!fixture.isEmpty());
    QVERIFY(harness.start(fixture, 2400));
    QVERIFY(harness.startClients({&alice, &bob, &carol}));
    QVERIFY(harness.waitForLogInPages(3));
    QVERIFY(harness.logIn(alice, 0));
    QVERIFY(harness.logIn(bob, 800));
    QVERIFY(harness.logIn(carol, 1600));
    for (ClientHarness::Client *client : {&alice, &bob, &carol}) {
        QVERIFY(harness.waitUntil([&] { return harness.sent(*client, QStringLiteral("getUnread")) > 0; }));
        QVERIFY2(sounds[client->name].record(client->name), qPrintable(client->name));
    }
    harness.screenshot(QStringLiteral("logged-in"));
}

void TestCallClients::cleanupTestCase()
{
    harness.stop();
    for (auto &sound : sounds)
        sound.second.unload();
}

QString TestCallClients::callWindow(const ClientHarness::Client &client) const
{
    return CallClients::otherWindow(harness, client);
}

// Every call window shows in the middle of the screen: each is moved over its own client's
// main window and raised, so that no other covers it. Its id, empty when none shows.
QString TestCallClients::placeCallWindow(const ClientHarness::Client &client)
{
    return CallClients::placeCallWindow(harness, client, CallWindowAt + QPoint(left(client), 0));
}

bool TestCallClients::clickInCallWindow(const ClientHarness::Client &client, QPoint point)
{
    return CallClients::clickInCallWindow(harness, client, CallWindowAt + QPoint(left(client), 0),
                                          point);
}

// The caller opens the dialog with the callee, unless open already, and presses its phone
// button: the invitation is for the callee, and the caller's call window shows.
bool TestCallClients::call(ClientHarness::Client &caller, ClientHarness::Client &callee)
{
    if (openDialog[caller.name] != callee.name) {
        if (!CallClients::openDialogWith(harness, caller, left(caller), ids.at(callee.name)))
            return false;
        openDialog[caller.name] = callee.name;
    }
    const QString invited = QStringLiteral("createRequestCallInvite(int) %1").arg(ids.at(callee.name));
    const int invitations = caller.log().count(invited);
    const QPoint phone = PhoneButton + QPoint(left(caller), 0);
    if (!harness.clickUntil(phone.x(), phone.y(),
                            [&] { return caller.log().count(invited) > invitations; }))
        return false;
    return !placeCallWindow(caller).isEmpty();
}

// The tone of the speaker's microphone stands out in what the listener's speaker plays.
bool TestCallClients::hears(const ClientHarness::Client &listener,
                            const ClientHarness::Client &speaker, int timeout)
{
    Sound &sound = sounds[listener.name];
    const double hz = sounds[speaker.name].hz;
    AudioTest::Spectrum heard;
    QElapsedTimer waited;
    waited.start();
    do {
        QTest::qWait(250);
        heard = loudest(sound.latest());
        if (holdsTone(heard, hz))
            return true;
    } while (waited.elapsed() < timeout);
    if (heard.magnitude.empty())
        qWarning() << listener.name << "heard silence, not" << hz << "Hz";
    else
        qWarning() << listener.name << "heard" << heard.strongestHz() << "Hz standing"
                   << heard.dominance() << "times above the rest, not" << hz << "Hz";
    return false;
}

// Nothing of any client's tone is played any more.
bool TestCallClients::silent(const ClientHarness::Client &listener, int timeout)
{
    Sound &sound = sounds[listener.name];
    QElapsedTimer waited;
    waited.start();
    do {
        QTest::qWait(250);
        const AudioTest::Spectrum heard = loudest(sound.latest());
        bool toneHeard = false;
        for (const auto &other : sounds)
            toneHeard = toneHeard || holdsTone(heard, other.second.hz);
        if (!toneHeard)
            return true;
    } while (waited.elapsed() < timeout);
    return false;
}

// A call from invitation to talk: the callee accepts, both connect and hear the other.
bool TestCallClients::talk(ClientHarness::Client &caller, ClientHarness::Client &callee)
{
    const int connectedCaller = caller.log().count(Connected);
    const int connectedCallee = callee.log().count(Connected);
    if (!call(caller, callee) || !callWindowShown(callee))
        return false;
    const int accepts = harness.sent(callee, QStringLiteral("callAccept"));
    if (!clickInCallWindow(callee, AcceptRinging)
        || !harness.waitUntil([&] { return harness.sent(callee, QStringLiteral("callAccept")) > accepts; }))
        return false;
    if (!harness.waitUntil([&] {
            return caller.log().count(Connected) > connectedCaller
                && callee.log().count(Connected) > connectedCallee;
        }))
        return false;
    return hears(caller, callee) && hears(callee, caller);
}

// A hang-up from the talking window: both windows close and both speakers fall silent.
bool TestCallClients::hangUp(ClientHarness::Client &who, ClientHarness::Client &other)
{
    const int handled = other.log().count(RejectHandled);
    const int own = who.log().count(RejectHandled);
    if (!clickInCallWindow(who, RejectTalking))
        return false;
    if (!harness.waitUntil([&] {
            return other.log().count(RejectHandled) > handled && who.log().count(RejectHandled) > own;
        }))
        return false;
    return harness.waitUntil([&] { return callWindow(who).isEmpty() && callWindow(other).isEmpty(); })
        && silent(who) && silent(other);
}

// A client in no call, playing no sound, holds nothing open on the sound server: soon (a sound
// may still be ending), and for good.
bool TestCallClients::holdsNoStream(const ClientHarness::Client &client)
{
    const qint64 pid = client.process->processId();
    QStringList streams;
    const bool none = harness.waitUntil([&] {
        streams = AudioTest::streamsOf(pid);
        return streams.isEmpty();
    });
    if (none) {
        QTest::qWait(2000);
        streams = AudioTest::streamsOf(pid);
    }
    if (!streams.isEmpty())
        qWarning() << client.name << "holds" << streams;
    return streams.isEmpty();
}

void TestCallClients::idleClientsHoldNoStream()
{
    for (const ClientHarness::Client *client : {&alice, &bob, &carol})
        QVERIFY2(holdsNoStream(*client), qPrintable(client->name));
}

void TestCallClients::aliceAndBobHearEachOther()
{
    QVERIFY(talk(alice, bob));
    harness.screenshot(QStringLiteral("talking"));
    // Carol, in no call, hears nothing.
    QVERIFY(silent(carol, 500));
}

void TestCallClients::hangUpEndsBoth()
{
    QVERIFY(hangUp(alice, bob));
}

void TestCallClients::noStreamAfterTheCall()
{
    for (const ClientHarness::Client *client : {&alice, &bob})
        QVERIFY2(holdsNoStream(*client), qPrintable(client->name));
}

void TestCallClients::rejectEndsBoth()
{
    QVERIFY(call(bob, alice));
    QVERIFY(callWindowShown(alice));
    const int handled = bob.log().count(RejectHandled);
    const int rejects = harness.sent(alice, QStringLiteral("callReject"));
    const int accepts = harness.sent(alice, QStringLiteral("callAccept"));
    QVERIFY(clickInCallWindow(alice, RejectRinging));
    QVERIFY(harness.waitUntil([&] { return harness.sent(alice, QStringLiteral("callReject")) > rejects; }));
    QVERIFY(harness.waitUntil([&] { return bob.log().count(RejectHandled) > handled; }));
    QVERIFY(harness.waitUntil([&] { return callWindow(alice).isEmpty() && callWindow(bob).isEmpty(); }));
    // It never connected: nobody heard anyone.
    QCOMPARE(harness.sent(alice, QStringLiteral("callAccept")), accepts);
    QVERIFY(silent(alice) && silent(bob));
}

void TestCallClients::busyWhileBobTalksToCarol()
{
    QVERIFY(talk(bob, carol));
    const int invitations = bob.log().count(InvitationSeen);
    QVERIFY(call(alice, bob));
    // Alice's window tells her and closes by itself a few seconds later; bob never rings and
    // talks on with carol, before and after it closed.
    QVERIFY(hears(bob, carol) && hears(carol, bob));
    QVERIFY(silent(alice, 500));
    QVERIFY(harness.waitUntil([&] { return callWindow(alice).isEmpty(); }));
    QCOMPARE(bob.log().count(InvitationSeen), invitations);
    QVERIFY(hears(bob, carol) && hears(carol, bob));
    QVERIFY(hangUp(bob, carol));
}

void TestCallClients::newCallRightAfter()
{
    QVERIFY(talk(alice, bob));
    QVERIFY(hangUp(bob, alice));
    QVERIFY(talk(alice, bob));
    QVERIFY(hangUp(alice, bob));
}

// Carol's client goes away in the middle of talking to bob: the server tells bob, whose call
// ends as if she had hung up.
void TestCallClients::droppedConnectionEndsTheOtherCall()
{
    QVERIFY(talk(carol, bob));
    const int handled = bob.log().count(RejectHandled);
    carol.process->kill();
    QVERIFY(carol.process->waitForFinished(30000));
    QVERIFY(harness.waitUntil([&] { return bob.log().count(RejectHandled) > handled; }));
    QVERIFY(harness.waitUntil([&] { return callWindow(bob).isEmpty(); }));
    QVERIFY(silent(bob));
}

void TestCallClients::nothingSecretInTheLogs()
{
    for (const ClientHarness::Client *client : {&alice, &bob, &carol}) {
        const QString log = client->log();
        QVERIFY(log.contains(Connected));
        const QStringList found = CallClients::callSecretsIn(log);
        QVERIFY2(found.isEmpty(), qPrintable(client->name + QLatin1String(": ") + found.join(", ")));
    }
}

// The sandbox moves the runtime folder, where the sound server's socket is, and the clients get
// folders of their own: the socket's address is taken first, for the test and its children.
KORVAIN_SOUND_TEST_MAIN(TestCallClients)

#include "tst_callclients.moc"
