// A group call between three real client processes (alice, bob, carol) in the demo chat,
// through the development server, driven through their windows. Each client's microphone is a
// sine source of its own pitch and its speaker a null sink of its own; every speaker must carry
// the tones of both others while all three talk. Leaving removes one link at the others, who go
// on hearing each other; when only one is left the call is over for that one too. No client
// log may hold a key, an SDP, a candidate or an ICE password.
#include "CallClientTools.h"
#include "SandboxTestMain.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <map>
#include <set>

namespace {

const int ChatId = 5001;
// Candidate rows of the demo chat in a contact list (windows 800 wide side by side), tried in
// turn: where it stands depends on how the list sorted the dialogs.
const QList<int> ChatRowHeights{190, 258, 326, 394};
// The chat page's group-call button, left of the conference and the menu buttons.
const QPoint ChatCallButton(667, 27);
// Each group call window is moved there over its own client's main window. The page's row of
// round buttons: hang-up, then accept while ringing or the microphone while talking.
const QPoint CallWindowAt(200, 100);
const QPoint HangUpButton(152, 474), AcceptButton(248, 474);
// The participants panel at the page's foot: a click opens the list, a second one closes it.
const QPoint ParticipantsPanel(200, 570);

const QString Connected = QStringLiteral("OnConnectionStateChanged(qint32, qint32) 3");
const QString Finished = QStringLiteral("chat call finished %1").arg(ChatId);

using CallClients::Sound;

} // namespace

class TestGroupCallClients : public QObject {
    Q_OBJECT
    ClientHarness harness;
    ClientHarness::Client alice{QStringLiteral("alice"), QStringLiteral("alice-demo-1")};
    ClientHarness::Client bob{QStringLiteral("bob"), QStringLiteral("bob-demo-1")};
    ClientHarness::Client carol{QStringLiteral("carol"), QStringLiteral("carol-demo-1")};
    std::map<QString, Sound> sounds;
    std::map<QString, int> ids{{"alice", 1001}, {"bob", 1002}, {"carol", 1003}};

    int left(const ClientHarness::Client &client) const
    {
        return &client == &alice ? 0 : &client == &bob ? 800 : 1600;
    }
    QString placeCallWindow(const ClientHarness::Client &client);
    bool clickInCallWindow(const ClientHarness::Client &client, QPoint point);
    // Companions the client's links have reported "READY" for.
    std::set<int> readyLinks(const ClientHarness::Client &client) const;
    bool hearsOnly(const ClientHarness::Client &listener,
                   const QList<const ClientHarness::Client *> &speakers, int timeout = 60000);
    bool silent(const ClientHarness::Client &listener, int timeout = 30000);
    void windowShot(const ClientHarness::Client &client, const QString &name) const;
    void shotsWithList(const ClientHarness::Client &client, const QString &name);

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup() { harness.screenshotIfFailed(); }
    void carolRingsTheOthersAnswer();
    void leaverIsDroppedTheOthersTalkOn();
    void lastLeaverEndsTheCall();
    void nothingSecretInTheLogs();
};

void TestGroupCallClients::initTestCase()
{
    const QString missing = CallClients::whyNoCallClients();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    const QString soundless = CallClients::giveSounds(sounds, {&alice, &bob, &carol});
    QVERIFY2(soundless.isEmpty(), qPrintable(soundless));
    const QString fixture = harness.demoFixture([](QJsonObject &) {});
    QVERIFY(!fixture.isEmpty());
    QVERIFY(harness.start(fixture, 2400));
    QVERIFY(harness.startClients({&alice, &bob, &carol}));
    QVERIFY(harness.waitForLogInPages(3));
    QVERIFY(harness.logIn(alice, 0));
    QVERIFY(harness.logIn(bob, 800));
    QVERIFY(harness.logIn(carol, 1600));
    for (ClientHarness::Client *client : {&alice, &bob, &carol}) {
        QVERIFY(harness.waitUntil(
            [&] { return harness.sent(*client, QStringLiteral("getUnread")) > 0; }));
        QVERIFY2(sounds[client->name].record(client->name), qPrintable(client->name));
        // Each client sets up two legs at once, one key pair each.
        QVERIFY2(harness.waitUntil([&] { return CallClients::keyPairsMade(*client); }, 120000),
                 qPrintable(client->name));
    }
    harness.screenshot(QStringLiteral("group-logged-in"));
}

void TestGroupCallClients::cleanupTestCase()
{
    harness.stop();
    for (auto &sound : sounds)
        sound.second.unload();
}

// The call window is moved over its client's main window and raised. Its id, empty when none
// shows.
QString TestGroupCallClients::placeCallWindow(const ClientHarness::Client &client)
{
    return CallClients::placeCallWindow(harness, client, CallWindowAt + QPoint(left(client), 0));
}

bool TestGroupCallClients::clickInCallWindow(const ClientHarness::Client &client, QPoint point)
{
    return CallClients::clickInCallWindow(harness, client, CallWindowAt + QPoint(left(client), 0),
                                          point);
}

std::set<int> TestGroupCallClients::readyLinks(const ClientHarness::Client &client) const
{
    static const QRegularExpression ready(
        QStringLiteral("setConnectionState\\(const QString&\\) (\\d+) \"READY\""));
    std::set<int> companions;
    for (auto it = ready.globalMatch(client.log()); it.hasNext();)
        companions.insert(it.next().captured(1).toInt());
    return companions;
}

// The listener's speaker carries the tone of every one of the speakers and of nobody else.
bool TestGroupCallClients::hearsOnly(const ClientHarness::Client &listener,
                                     const QList<const ClientHarness::Client *> &speakers,
                                     int timeout)
{
    std::vector<double> heard, unheard;
    for (const auto &sound : sounds) {
        const bool speaks = std::any_of(speakers.cbegin(), speakers.cend(), [&](auto *speaker) {
            return speaker->name == sound.first;
        });
        if (speaks)
            heard.push_back(sound.second.hz);
        else if (sound.first != listener.name)
            unheard.push_back(sound.second.hz);
    }
    std::vector<double> all = heard;
    all.insert(all.end(), unheard.begin(), unheard.end());
    std::vector<double> levels;
    QElapsedTimer waited;
    waited.start();
    do {
        QTest::qWait(250);
        levels = CallClients::toneLevels(CallClients::loudest(sounds[listener.name].latest()), all);
        // A busy machine plays with gaps, whose edges spread a little of each heard tone over
        // every bin: a tone a thousand times below the weakest one heard is that, not a voice.
        double weakestHeard = 0;
        for (size_t i = 0; i < heard.size() && i < levels.size(); ++i)
            weakestHeard = i == 0 ? levels[i] : std::min(weakestHeard, levels[i]);
        const double unheardBar = std::max(5.0, weakestHeard / 1000);
        bool fits = !levels.empty();
        for (size_t i = 0; i < all.size(); ++i)
            fits = fits && (i < heard.size() ? levels[i] > 20 : levels[i] < unheardBar);
        if (fits)
            return true;
    } while (waited.elapsed() < timeout);
    QStringList report;
    for (size_t i = 0; i < all.size(); ++i)
        report << QStringLiteral("%1 Hz at %2").arg(all[i]).arg(levels.empty() ? 0 : levels[i]);
    qWarning() << listener.name << "heard" << report.join(", ");
    return false;
}

// Nothing of any client's tone is played any more.
bool TestGroupCallClients::silent(const ClientHarness::Client &listener, int timeout)
{
    QElapsedTimer waited;
    waited.start();
    do {
        QTest::qWait(250);
        const AudioTest::Spectrum heard = CallClients::loudest(sounds[listener.name].latest());
        bool toneHeard = false;
        for (const auto &other : sounds)
            toneHeard = toneHeard || CallClients::toneLevels(heard, {other.second.hz}).front() > 20;
        if (!toneHeard)
            return true;
    } while (waited.elapsed() < timeout);
    return false;
}

// A picture of the client's call window alone into KORVAIN_SHOTS_DIR.
void TestGroupCallClients::windowShot(const ClientHarness::Client &client,
                                      const QString &name) const
{
    const QString folder = qEnvironmentVariable("KORVAIN_SHOTS_DIR");
    const QString window = CallClients::otherWindow(harness, client);
    if (folder.isEmpty() || window.isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
        return;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), harness.display);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("import"),
                  {"-window", window,
                   QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(name, client.name))});
    process.waitForFinished(30000);
}

// The call window as it is and with its participants list open, which is closed again.
void TestGroupCallClients::shotsWithList(const ClientHarness::Client &client, const QString &name)
{
    if (qEnvironmentVariableIsEmpty("KORVAIN_SHOTS_DIR") ||
        !clickInCallWindow(client, ParticipantsPanel))
        return;
    QTest::qWait(1000);
    windowShot(client, name + QStringLiteral("-list"));
    clickInCallWindow(client, ParticipantsPanel);
    QTest::qWait(1000);
    windowShot(client, name);
}

// Carol opens the demo chat and presses its call button; alice and bob are rung and accept in
// their call windows. Every client ends with a link to each other one that reported "READY",
// and every speaker carries both other tones.
void TestGroupCallClients::carolRingsTheOthersAnswer()
{
    // A click on a row opens its page at once: a dialog's row is passed by for the next.
    const QString chatPage = QStringLiteral("ChatWidget::drawHeader");
    const QString dialogPage = QStringLiteral("UserMessageWidget::loadHistory()");
    bool opened = false;
    for (int height : ChatRowHeights) {
        const int chats = carol.log().count(chatPage);
        const int dialogs = carol.log().count(dialogPage);
        harness.click(left(carol) + 110, height);
        harness.waitUntil(
            [&] {
                return carol.log().count(chatPage) > chats ||
                       carol.log().count(dialogPage) > dialogs;
            },
            10000);
        if (carol.log().count(chatPage) > chats) {
            opened = true;
            break;
        }
    }
    QVERIFY(opened);
    QVERIFY(harness.waitUntil(
        [&] { return harness.sent(carol, QStringLiteral("historyChatLoad")) > 0; }));
    harness.screenshot(QStringLiteral("group-chat-open"));
    const QPoint button = ChatCallButton + QPoint(left(carol), 0);
    QVERIFY(harness.clickUntil(button.x(), button.y(), [&] {
        return harness.sent(carol, QStringLiteral("chatCall.Ring")) > 0;
    }));
    QVERIFY(!placeCallWindow(carol).isEmpty());

    for (ClientHarness::Client *callee : {&alice, &bob}) {
        QVERIFY2(!placeCallWindow(*callee).isEmpty(), qPrintable(callee->name));
        windowShot(*callee, QStringLiteral("group-ringing"));
    }
    windowShot(carol, QStringLiteral("group-calling"));
    harness.screenshot(QStringLiteral("group-ringing"));
    for (ClientHarness::Client *callee : {&alice, &bob}) {
        QVERIFY(clickInCallWindow(*callee, AcceptButton));
        QVERIFY2(harness.waitUntil(
                     [&] { return harness.sent(*callee, QStringLiteral("chatCall.Answer")) > 0; }),
                 qPrintable(callee->name));
    }

    for (const ClientHarness::Client *client : {&alice, &bob, &carol}) {
        std::set<int> others;
        for (const auto &id : ids)
            if (id.first != client->name)
                others.insert(id.second);
        QVERIFY2(harness.waitUntil([&] {
            return readyLinks(*client) == others && client->log().count(Connected) >= 2;
        }),
                 qPrintable(client->name));
    }
    QVERIFY(hearsOnly(alice, {&bob, &carol}));
    QVERIFY(hearsOnly(bob, {&alice, &carol}));
    QVERIFY(hearsOnly(carol, {&alice, &bob}));
    for (const ClientHarness::Client *client : {&alice, &bob, &carol})
        shotsWithList(*client, QStringLiteral("group-talking"));
    harness.screenshot(QStringLiteral("group-talking"));
}

// Alice hangs up: bob and carol each drop their link to her and go on hearing each other, and
// alice hears nobody.
void TestGroupCallClients::leaverIsDroppedTheOthersTalkOn()
{
    QVERIFY(clickInCallWindow(alice, HangUpButton));
    QVERIFY(harness.waitUntil(
        [&] { return harness.sent(alice, QStringLiteral("chatCall.HangUp")) > 0; }));
    const QString removed = QStringLiteral("removing connection %1").arg(ids.at("alice"));
    for (const ClientHarness::Client *client : {&bob, &carol})
        QVERIFY2(harness.waitUntil([&] { return client->log().contains(removed); }),
                 qPrintable(client->name));
    QVERIFY(harness.waitUntil([&] { return CallClients::otherWindow(harness, alice).isEmpty(); }));
    QVERIFY(hearsOnly(bob, {&carol}));
    QVERIFY(hearsOnly(carol, {&bob}));
    QVERIFY(silent(alice));
    for (const ClientHarness::Client *client : {&bob, &carol})
        shotsWithList(*client, QStringLiteral("group-after-leaver"));
    harness.screenshot(QStringLiteral("group-after-leaver"));
    // Nobody was rung again and no call went to the one who left.
    QVERIFY(!carol.log().contains(Finished));
    QVERIFY(!bob.log().contains(Finished));
}

// Bob hangs up too: carol, left alone, hears the call is finished and her part ends.
void TestGroupCallClients::lastLeaverEndsTheCall()
{
    QVERIFY(clickInCallWindow(bob, HangUpButton));
    QVERIFY(harness.waitUntil(
        [&] { return harness.sent(bob, QStringLiteral("chatCall.HangUp")) > 0; }));
    QVERIFY(harness.waitUntil([&] { return carol.log().contains(Finished); }));
    // Her director hangs up on it, which closes her window.
    QVERIFY(harness.waitUntil(
        [&] { return harness.sent(carol, QStringLiteral("chatCall.HangUp")) > 0; }));
    for (const ClientHarness::Client *client : {&alice, &bob, &carol})
        QVERIFY2(
            harness.waitUntil([&] { return CallClients::otherWindow(harness, *client).isEmpty(); }),
            qPrintable(client->name));
    harness.screenshot(QStringLiteral("group-ended"));
    for (const ClientHarness::Client *client : {&alice, &bob, &carol})
        QVERIFY2(silent(*client), qPrintable(client->name));
}

void TestGroupCallClients::nothingSecretInTheLogs()
{
    for (const ClientHarness::Client *client : {&alice, &bob, &carol}) {
        const QString log = client->log();
        // The call went through the links whose traffic would show the secrets.
        QVERIFY(log.contains(QLatin1String("ChatCallConnection::sendData")));
        const QStringList found = CallClients::callSecretsIn(log);
        QVERIFY2(found.isEmpty(),
                 qPrintable(client->name + QLatin1String(": ") + found.join(", ")));
    }
}

// The sandbox moves the runtime folder, where the sound server's socket is, and the clients get
// folders of their own: the socket's address is taken first, for the test and its children.
KORVAIN_SOUND_TEST_MAIN(TestGroupCallClients)

#include "tst_groupcallclients.moc"
