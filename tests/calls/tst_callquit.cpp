// Client processes that have logged in and ended a call are closed through their main window,
// as a person ends the program where there is no tray: each ends by itself with code 0, with
// nothing of its call's playback left running as it goes. Again and again, on the sanitised
// build: a fault at the end shows only now and then.
#include "CallClientTools.h"
#include "SandboxTestMain.h"
#include "WindowClose.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace {

const int Rounds = 5;
const QPoint AliceBobRow(110, 190);
const QPoint PhoneButton(667, 27);
const QPoint CallWindowAt(250, 300);
const QPoint AcceptRinging(180, 370), RejectTalking(180, 370);
const int BobLeft = 800;

const QString Connected = QStringLiteral("OnConnectionStateChanged(qint32, qint32) 3");
const QString RejectHandled = QStringLiteral("CallsDirector::hendleCallReject(QJsonObject*)");

} // namespace

class TestCallQuit : public QObject {
    Q_OBJECT
    ClientHarness harness;
    ClientHarness::Client alice{QStringLiteral("alice"), QStringLiteral("alice-demo-1")};
    ClientHarness::Client bob{QStringLiteral("bob"), QStringLiteral("bob-demo-1")};

    QString callAndHangUp();
    bool closesWithCodeZero(ClientHarness::Client &client);

private slots:
    void initTestCase();
    void cleanupTestCase() { harness.stop(); }
    void init();
    void cleanup() { harness.screenshotIfFailed(); }
    void quitAfterACall_data();
    void quitAfterACall();
};

void TestCallQuit::initTestCase()
{
    const QString missing = CallClients::whyNoCallClients();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    // The clients draw in software anyway. Mesa's GLX driver, loaded at the first window, leaves
    // a block of its one-time set-up behind and is unloaded before the leak check, which then
    // cannot tell whose it was: without it every leak an ending client reports is ours.
    for (ClientHarness::Client *client : {&alice, &bob})
        client->environment.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    // Bob is alice's one conversation: her list has him on its first row in every round, read
    // or not.
    const QString fixture = harness.demoFixture([](QJsonObject &root) {
        ClientHarness::editAccount(root, QStringLiteral("alice"), [](QJsonObject &account) {
            account.insert(QStringLiteral("contacts"),
                           QJsonArray{QJsonObject{{"id", 1002}, {"auth", "authed"}}});
            account.insert(QStringLiteral("chats"), QJsonArray());
            account.insert(QStringLiteral("unread"),
                           QJsonObject{{"user", QJsonObject()}, {"chat", QJsonObject()}});
        });
    });
    QVERIFY(!fixture.isEmpty());
    QVERIFY(harness.start(fixture));
}

// Alice calls bob from their dialog, he accepts, both connect; alice hangs up and both call
// windows close. The step that did not come to pass; empty when all did.
QString TestCallQuit::callAndHangUp()
{
    const int loads = harness.sent(alice, QStringLiteral("historyLoad"));
    if (!harness.clickUntil(AliceBobRow.x(), AliceBobRow.y(), [&] {
            return harness.sent(alice, QStringLiteral("historyLoad")) > loads;
        }))
        return QStringLiteral("alice opens the dialog with bob");
    const QString invited = QStringLiteral("createRequestCallInvite(int) 1002");
    if (!harness.clickUntil(PhoneButton.x(), PhoneButton.y(),
                            [&] { return alice.log().count(invited) > 0; }))
        return QStringLiteral("alice calls bob");
    const QPoint bobsWindow = CallWindowAt + QPoint(BobLeft, 0);
    if (!CallClients::clickInCallWindow(harness, bob, bobsWindow, AcceptRinging))
        return QStringLiteral("bob's call window shows");
    if (!harness.waitUntil([&] {
            return alice.log().contains(Connected) && bob.log().contains(Connected);
        }))
        return QStringLiteral("both connect");
    if (!CallClients::clickInCallWindow(harness, alice, CallWindowAt, RejectTalking))
        return QStringLiteral("alice's call window shows");
    if (!harness.waitUntil([&] {
            return alice.log().contains(RejectHandled) && bob.log().contains(RejectHandled)
                && CallClients::otherWindow(harness, alice).isEmpty()
                && CallClients::otherWindow(harness, bob).isEmpty();
        }))
        return QStringLiteral("the call ends on both sides");
    return QString();
}

// The main window is asked to close; the program ends by itself, with code 0.
bool TestCallQuit::closesWithCodeZero(ClientHarness::Client &client)
{
    if (!askWindowToClose(harness.display, client.window))
        return false;
    QProcess &process = *client.process;
    const bool ended = harness.waitUntil([&] { return process.state() == QProcess::NotRunning; },
                                         120000);
    if (!ended || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << client.name << (ended ? "ended with" : "still runs")
                             << process.exitStatus() << process.exitCode() << "\n"
                             << client.log().right(6000);
        return false;
    }
    return true;
}

// A round that failed may have left its clients running: they go before the next one starts.
void TestCallQuit::init()
{
    for (ClientHarness::Client *client : {&alice, &bob}) {
        if (client->process && client->process->state() != QProcess::NotRunning) {
            client->process->kill();
            client->process->waitForFinished(30000);
        }
    }
}

void TestCallQuit::quitAfterACall_data()
{
    QTest::addColumn<int>("round");
    for (int round = 1; round <= Rounds; ++round)
        QTest::addRow("round %d", round) << round;
}

void TestCallQuit::quitAfterACall()
{
    // Each start writes the clients' settings afresh: both meet an empty log-in page.
    const int greeted = harness.serverLog().count(QLatin1String(": getServerInfo"));
    QVERIFY(harness.startClients({&alice, &bob}));
    QVERIFY(harness.waitForLogInPages(greeted + 2));
    QVERIFY(harness.logIn(alice, 0));
    QVERIFY(harness.logIn(bob, BobLeft));
    for (ClientHarness::Client *client : {&alice, &bob})
        QVERIFY(harness.waitUntil([&] { return harness.sent(*client, QStringLiteral("getUnread")) > 0; }));
    const QString missed = callAndHangUp();
    QVERIFY2(missed.isEmpty(), qPrintable(missed));
    QVERIFY(closesWithCodeZero(alice));
    QVERIFY(closesWithCodeZero(bob));
}

KORVAIN_SOUND_TEST_MAIN(TestCallQuit)

#include "tst_callquit.moc"
