// One-to-one calls between real client processes (alice, bob, carol) through the development
// server, driven through their windows. Each client's microphone is a sine source of its own
// pitch and its speaker a null sink of its own, both chosen in its settings; what a speaker
// plays is recorded from the sink's monitor, and the other side's pitch must be the strongest
// bin of its spectrum. No client log may hold a key, an SDP, a candidate or an ICE password.
#include "AudioTestTools.h"
#include "ClientHarness.h"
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

// One client's sound: a sine source as its microphone, a null sink as its speaker, and what
// the speaker played as recorded from its monitor.
struct Sound {
    double hz = 0;
    int source = -1;
    int sink = -1;
    std::unique_ptr<QProcess> recorder;
    QByteArray pcm;

    // Named for this run, so that modules another run left behind are never taken for ours.
    static QString named(const QString &what, const QString &client)
    {
        return QStringLiteral("%1_%2_%3").arg(what, client).arg(QCoreApplication::applicationPid());
    }
    QString sourceName(const QString &client) const { return named(QStringLiteral("mic"), client); }
    QString sinkName(const QString &client) const { return named(QStringLiteral("speaker"), client); }

    bool load(const QString &client)
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"),
                    {QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                     QStringLiteral("source_name=") + sourceName(client), QStringLiteral("rate=48000"),
                     QStringLiteral("frequency=%1").arg(hz)});
        if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0)
            return false;
        source = pactl.readAllStandardOutput().trimmed().toInt();
        sink = AudioTest::loadNullSink(sinkName(client));
        return source >= 0 && sink >= 0;
    }

    void unload()
    {
        stopRecording();
        for (int *module : {&source, &sink}) {
            if (*module >= 0)
                AudioTest::unloadModule(*module);
            *module = -1;
        }
    }

    bool record(const QString &client)
    {
        stopRecording();
        recorder = std::make_unique<QProcess>();
        // Only the last second is kept, however long nobody looks.
        QObject::connect(recorder.get(), &QProcess::readyReadStandardOutput, recorder.get(),
                         [this] { latest(); });
        recorder->start(QStringLiteral("parec"),
                        {QStringLiteral("--device=") + sinkName(client) + QStringLiteral(".monitor"),
                         QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                         QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=50")});
        return recorder->waitForStarted();
    }

    void stopRecording()
    {
        if (!recorder)
            return;
        recorder->terminate();
        if (!recorder->waitForFinished(5000))
            recorder->kill();
        recorder.reset();
    }

    // The last second played, as far as recorded now.
    QByteArray latest()
    {
        if (recorder)
            pcm += recorder->readAllStandardOutput();
        // Older sound is never judged again; whole frames go, so that samples stay aligned.
        if (pcm.size() > 48000 * 4)
            pcm.remove(0, (pcm.size() - 48000 * 4) / 4 * 4);
        return pcm;
    }
};

// The spectrum of the fullest 100 ms of the PCM: a busy machine plays a call with gaps of
// silence, which only lower the level.
AudioTest::Spectrum loudest(const QByteArray &pcm)
{
    const std::vector<double> left = AudioTest::leftChannel(pcm);
    const int window = 4800;
    if (int(left.size()) < window)
        return AudioTest::Spectrum();
    int best = 0;
    double bestEnergy = -1;
    for (int offset = 0; offset + window <= int(left.size()); offset += window / 4) {
        double energy = 0;
        for (int i = offset; i < offset + window; ++i)
            energy += left[size_t(i)] * left[size_t(i)];
        if (energy > bestEnergy) {
            bestEnergy = energy;
            best = offset;
        }
    }
    if (bestEnergy <= 0)
        return AudioTest::Spectrum();
    return AudioTest::spectrum(left, best, window, 48000);
}

// Whether the tone of `hz` stands well above every other bin there.
bool holdsTone(const AudioTest::Spectrum &spectrum, double hz)
{
    return !spectrum.magnitude.empty() && spectrum.strongestHz() == hz && spectrum.dominance() > 20;
}

} // namespace

class TestCallClients : public QObject {
    Q_OBJECT
    ClientHarness harness;
    ClientHarness::Client alice{QStringLiteral("alice"), QStringLiteral("alice-demo-1")};
    ClientHarness::Client bob{QStringLiteral("bob"), QStringLiteral("bob-demo-1")};
    ClientHarness::Client carol{QStringLiteral("carol"), QStringLiteral("carol-demo-1")};
    std::map<QString, Sound> sounds;
    // Each client's row of the others in its contact list as it is after logging in (a list
    // sorts itself as dialogs are read, so each client opens its dialogs in turn, once), and
    // the dialog each one has open.
    std::map<std::pair<QString, QString>, QPoint> rows;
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

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup() { harness.screenshotIfFailed(); }
    void aliceAndBobHearEachOther();
    void hangUpEndsBoth();
    void rejectEndsBoth();
    void busyWhileBobTalksToCarol();
    void newCallRightAfter();
    void droppedConnectionEndsTheOtherCall();
    void nothingSecretInTheLogs();
};

void TestCallClients::initTestCase()
{
    if (!ClientHarness::available())
        QSKIP("needs Xvfb and xdotool (scripts/deps.sh installs them)");
    if (!AudioTest::soundServerRuns() || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
        QSKIP("needs the test run's PulseAudio server and parec (scripts/test.sh starts one)");
    // Pitches apart from each other and from their harmonics, each on a 10 Hz bin.
    const std::map<QString, double> pitches{{"alice", 600}, {"bob", 1000}, {"carol", 1400}};
    for (ClientHarness::Client *client : {&alice, &bob, &carol}) {
        Sound &sound = sounds[client->name];
        sound.hz = pitches.at(client->name);
        QVERIFY2(sound.load(client->name), qPrintable(client->name));
        client->settings << QStringLiteral("prefferedAudioInput=") + sound.sourceName(client->name)
                         << QStringLiteral("prefferedAudioOutput=") + sound.sinkName(client->name);
    }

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
    for (ClientHarness::Client *client : {&alice, &bob, &carol})
        QVERIFY2(harness.startClient(*client), qPrintable(client->name));
    QVERIFY(harness.waitForLogInPages(3));
    QVERIFY(harness.logIn(alice, 0));
    QVERIFY(harness.logIn(bob, 800));
    QVERIFY(harness.logIn(carol, 1600));
    for (ClientHarness::Client *client : {&alice, &bob, &carol}) {
        QVERIFY(harness.waitUntil([&] { return harness.sent(*client, QStringLiteral("getUnread")) > 0; }));
        QVERIFY2(sounds[client->name].record(client->name), qPrintable(client->name));
    }
    QTest::qWait(3000);
    harness.screenshot(QStringLiteral("logged-in"));

    rows[{"alice", "bob"}] = QPoint(110, 190);
    rows[{"bob", "alice"}] = QPoint(110, 190);
    rows[{"bob", "carol"}] = QPoint(110, 258);
    rows[{"carol", "bob"}] = QPoint(110, 258);
}

void TestCallClients::cleanupTestCase()
{
    harness.stop();
    for (auto &sound : sounds)
        sound.second.unload();
}

QString TestCallClients::callWindow(const ClientHarness::Client &client) const
{
    const QString pid = QString::number(client.process->processId());
    const QStringList windows =
        harness.xdotool({"search", "--onlyvisible", "--class", "korvain"}).split('\n');
    for (const QString &window : windows) {
        if (!window.isEmpty() && window != client.window
            && harness.xdotool({"getwindowpid", window}) == pid)
            return window;
    }
    return QString();
}

// Every call window shows in the middle of the screen: each is moved over its own client's
// main window and raised, so that no other covers it. Its id, empty when none shows.
QString TestCallClients::placeCallWindow(const ClientHarness::Client &client)
{
    QString window;
    if (!harness.waitUntil([&] { return !(window = callWindow(client)).isEmpty(); }))
        return QString();
    const QPoint at = CallWindowAt + QPoint(left(client), 0);
    harness.xdotool({"windowmove", "--sync", window, QString::number(at.x()), QString::number(at.y())});
    harness.xdotool({"windowraise", window});
    QTest::qWait(500);
    return window;
}

bool TestCallClients::clickInCallWindow(const ClientHarness::Client &client, QPoint point)
{
    if (placeCallWindow(client).isEmpty())
        return false;
    const QPoint at = CallWindowAt + QPoint(left(client), 0);
    harness.click(at.x() + point.x(), at.y() + point.y());
    return true;
}

// The caller opens the dialog with the callee, unless open already, and presses its phone
// button: the invitation is for the callee, and the caller's call window shows.
bool TestCallClients::call(ClientHarness::Client &caller, ClientHarness::Client &callee)
{
    if (openDialog[caller.name] != callee.name) {
        const QPoint row = rows.at({caller.name, callee.name}) + QPoint(left(caller), 0);
        const int loads = harness.sent(caller, QStringLiteral("historyLoad"));
        if (!harness.clickUntil(row.x(), row.y(), [&] {
                return harness.sent(caller, QStringLiteral("historyLoad")) > loads;
            }))
            return false;
        openDialog[caller.name] = callee.name;
        QTest::qWait(1000);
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
    // Alice's window tells her and closes by itself; bob never rings and talks on with carol.
    QVERIFY(harness.waitUntil([&] { return callWindow(alice).isEmpty(); }, 30000));
    QCOMPARE(bob.log().count(InvitationSeen), invitations);
    QVERIFY(hears(bob, carol, 5000) && hears(carol, bob, 5000));
    QVERIFY(silent(alice, 500));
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
    // SDP lines, candidates and ICE credentials; RSA public keys (PEM or bare DER in Base64);
    // a signalling item's fields with a value.
    const QStringList forbidden{QStringLiteral("ice-pwd"), QStringLiteral("ice-ufrag"),
                                QStringLiteral("candidate:"), QStringLiteral("a=fingerprint"),
                                QStringLiteral("a=rtpmap"), QStringLiteral("v=0\\r\\n"),
                                QStringLiteral("BEGIN PUBLIC KEY"),
                                QStringLiteral("MIIBIjAN"), QStringLiteral("MIICIjAN"),
                                QStringLiteral("\"pub_key\":\""), QStringLiteral("\"call_key\":\""),
                                QStringLiteral("\"sdp\":\"")};
    for (const ClientHarness::Client *client : {&alice, &bob, &carol}) {
        const QString log = client->log();
        QVERIFY(log.contains(Connected));
        QStringList found;
        for (const QString &text : forbidden) {
            if (log.contains(text))
                found << text;
        }
        // Keys, wrapped keys and sealed descriptions travel in Base64: no such run belongs in a log.
        const QRegularExpression blob(QStringLiteral("[A-Za-z0-9+/]{80,}"));
        const QRegularExpressionMatch match = blob.match(log);
        if (match.hasMatch())
            found << QStringLiteral("a Base64 run at %1").arg(match.capturedStart());
        QVERIFY2(found.isEmpty(), qPrintable(client->name + QLatin1String(": ") + found.join(", ")));
    }
}

// The sandbox moves the runtime folder, where the sound server's socket is, and the clients get
// folders of their own: the socket's address is taken first, for the test and its children.
KORVAIN_SOUND_TEST_MAIN(TestCallClients)

#include "tst_callclients.moc"
