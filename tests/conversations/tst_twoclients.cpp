// Two real client processes through the development server on an X server of their own: alice
// writes to bob, bob's client receives it and marks it read, alice's client sees it read; a
// message read while its writer is in another conversation still shows read when the writer
// comes back, and after logging out and in. They are driven as a person would, with xdotool;
// what happened is read from the server's frame log, the clients' own logs (which must hold
// neither the text nor the dialog keys) and what the windows show to a screen reader: the
// frames alone cannot tell a text the reader opened from one it could not.
#include "AccessibleClients.h"
#include "ClientHarness.h"
#include "SandboxTestMain.h"

#include <QtTest>

namespace {

const QString Text = QStringLiteral("twelve quiet herons over the weir");
// The dialog keys of alice and bob in the development server's demo fixture.
const QStringList DialogKeys{
    QStringLiteral("d3cc6ba82228b6c3ed55b71085037bf416de951cc10cd65bcf322025772c469b"),
    QStringLiteral("24d0ad5a1051277009a3587013ea1f8ed235d3ba01708a43e6bd09c0877c19d3")};

const QString Favourites = QStringLiteral("Favourites");
// Places in the windows (alice's at x 0, bob's at x 800): the settings button of each
// navigation bar, and the message field of a dialog (in alice's window).
const QPoint AliceSettings(267, 848), BobSettings(1061, 848), TextField(530, 857);

} // namespace

class TestTwoClients : public QObject {
    Q_OBJECT
    ClientHarness harness;
    AccessibleClients screenReader;
    ClientHarness::Client alice{QStringLiteral("alice"), QStringLiteral("alice-demo-1")};
    ClientHarness::Client bob{QStringLiteral("bob"), QStringLiteral("bob-demo-1")};

    QString serverLog() const { return harness.serverLog(); }
    static QString nameOf(const ClientHarness::Client &client)
    {
        return client.name == QLatin1String("alice") ? QStringLiteral("Alice Demo")
                                                      : QStringLiteral("Bob Demo");
    }

private slots:
    void initTestCase();
    void cleanupTestCase() { harness.stop(); }
    void cleanup() { harness.screenshotIfFailed(); }
    void aliceWritesBobReads();
    void readMarksOutliveTheOpenDialog_data();
    void readMarksOutliveTheOpenDialog();
};

void TestTwoClients::initTestCase()
{
    if (!ClientHarness::available())
        QSKIP("needs Xvfb and xdotool (scripts/deps.sh installs them)");
    QVERIFY(harness.start());
    QVERIFY(screenReader.start(harness.work.path()));
    alice.environment = bob.environment = screenReader.environment();
    for (ClientHarness::Client *client : {&alice, &bob}) {
        QVERIFY(screenReader.startClient([&] {
            return harness.startClient(*client) ? client->process->processId() : 0;
        }));
    }
    // The log-in page takes the keys only once both have asked the server who it is and drawn.
    QVERIFY(harness.waitForLogInPages(2));
    QVERIFY(harness.logIn(alice, 0));
    QVERIFY(harness.logIn(bob, 800));
    QVERIFY(!harness.connectionOf(alice).isEmpty() && !harness.connectionOf(bob).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(
        serverLog().contains(QStringLiteral("client %1: getUnread").arg(harness.connectionOf(bob))),
        60000);
}

void TestTwoClients::aliceWritesBobReads()
{
    const QString a = harness.connectionOf(alice);
    const QString b = harness.connectionOf(bob);

    // Alice opens bob's dialog (his row follows the favourites) and writes.
    QVERIFY(harness.clickUntil(110, 200, [&] {
        return serverLog().contains(QStringLiteral("client %1: historyLoad").arg(a));
    }));
    harness.xdotool({"windowfocus", "--sync", alice.window});
    harness.type(Text);
    harness.key({"Return"});
    const QString sent = QStringLiteral("client %1: sendMsg").arg(a);
    QTRY_VERIFY_WITH_TIMEOUT(serverLog().contains(sent), 60000);
    const int readMarksBefore = alice.log().count(QLatin1String("ChatModel::markMessagesAsRead"));

    // Bob opens alice's dialog: his client reports what it shows as read.
    const QString read = QStringLiteral("client %1: sendReaded").arg(b);
    QVERIFY(harness.clickUntil(910, 200, [&] {
        const QString log = serverLog();
        return log.mid(log.indexOf(sent)).contains(read);
    }));
    // His window shows the text as she wrote it.
    QVERIFY(harness.waitUntil(
        [&] { return screenReader.count(bob.process->processId(), Text) > 0; }));
    // Alice's client marks her message read.
    QTRY_VERIFY_WITH_TIMEOUT(
        alice.log().count(QLatin1String("ChatModel::markMessagesAsRead")) > readMarksBefore, 60000);
    QVERIFY(harness.waitUntil(
        [&] { return screenReader.readMarkOf(alice.process->processId(), Text) == "✓✓"; }));

    // Neither log holds the text, a key or a message field.
    for (const ClientHarness::Client *client : {&alice, &bob}) {
        const QStringList found = ClientHarness::secretsIn(client->log(), {Text}, DialogKeys);
        QVERIFY2(found.isEmpty(), qPrintable(client->name + QLatin1String(": ") + found.join(", ")));
    }
}

void TestTwoClients::readMarksOutliveTheOpenDialog_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("text");
    QTest::newRow("alice to bob") << "alice" << QStringLiteral("a heron reads the river");
    QTest::newRow("bob to alice") << "bob" << QStringLiteral("the river reads a heron");
}

// The writer's message is read while the writer is in another conversation: back in the dialog,
// and again after logging out and in, it shows two ticks. What a person sees is read through
// the clients' accessibility interface: the label beside the message's text.
void TestTwoClients::readMarksOutliveTheOpenDialog()
{
    QFETCH(QString, writer);
    QFETCH(QString, text);
    ClientHarness::Client &from = writer == alice.name ? alice : bob;
    ClientHarness::Client &to = writer == alice.name ? bob : alice;
    const qint64 writing = from.process->processId();
    const qint64 reading = to.process->processId();
    const QString fromName = nameOf(from);
    const QString toName = nameOf(to);
    // Clicks the shown widget of that name (beside one named `sibling`) until `done`.
    const auto clickOn = [&](qint64 pid, const QString &name, const QString &sibling,
                             const std::function<bool()> &done) {
        return screenReader.clickUntil(
            pid, name, sibling, [&](QPoint at) { harness.click(at.x(), at.y()); }, done);
    };
    const auto dialogOpen = [&](qint64 pid, const QString &peer) {
        // Over the open page as well as in the list.
        return screenReader.count(pid, peer) == 2;
    };

    // The reader is in another conversation, so nothing is read on arrival.
    QVERIFY(clickOn(reading, Favourites, fromName, [&] { return !dialogOpen(reading, fromName); }));
    QVERIFY(clickOn(writing, toName, Favourites, [&] { return dialogOpen(writing, toName); }));
    const int sends = harness.sent(from, QStringLiteral("sendMsg"));
    const int left = &from == &alice ? 0 : 800;
    harness.click(left + TextField.x(), TextField.y());
    harness.type(text);
    harness.key({"Return"});
    QVERIFY(harness.waitUntil(
        [&] { return harness.sent(from, QStringLiteral("sendMsg")) > sends; }));
    QVERIFY(harness.waitUntil([&] { return screenReader.readMarkOf(writing, text) == "✓"; }));

    // The writer goes elsewhere; the reader opens the dialog and reports it read.
    QVERIFY(clickOn(writing, Favourites, toName,
                    [&] { return screenReader.readMarkOf(writing, text).isEmpty(); }));
    const int marks = from.log().count(QLatin1String("ChatModel::markMessagesAsRead"));
    const QString log = serverLog();
    const int sentAt = log.lastIndexOf(
        QStringLiteral("client %1: sendMsg").arg(harness.connectionOf(from)));
    const QString read = QStringLiteral("client %1: sendReaded").arg(harness.connectionOf(to));
    QVERIFY(clickOn(reading, fromName, Favourites,
                    [&] { return serverLog().indexOf(read, sentAt) >= 0; }));
    // What the reader reads is the text itself.
    QVERIFY(harness.waitUntil([&] { return screenReader.count(reading, text) > 0; }));
    // The writer's client hears of it while the dialog is not in front.
    QVERIFY(harness.waitUntil(
        [&] { return from.log().count(QLatin1String("ChatModel::markMessagesAsRead")) > marks; }));

    // Back in the dialog: opening it from the list loads its history again.
    QVERIFY(clickOn(writing, toName, Favourites, [&] { return dialogOpen(writing, toName); }));
    QVERIFY2(harness.waitUntil([&] { return screenReader.readMarkOf(writing, text) == "✓✓"; }),
             qPrintable(screenReader.readMarkOf(writing, text)));

    // Logged out from the settings and in again.
    const QPoint settings = &from == &alice ? AliceSettings : BobSettings;
    harness.click(settings.x(), settings.y());
    QVERIFY(clickOn(writing, QStringLiteral("Log out"), QString(), [&] {
        return screenReader.count(writing, QStringLiteral("Forgot your password?")) > 0;
    }));
    const int unreadAsked = serverLog().count(QLatin1String(": getUnread\n"));
    QVERIFY(harness.logIn(from, left));
    QVERIFY(harness.waitUntil(
        [&] { return serverLog().count(QLatin1String(": getUnread\n")) > unreadAsked; }));
    QVERIFY(clickOn(writing, toName, Favourites, [&] { return dialogOpen(writing, toName); }));
    QVERIFY2(harness.waitUntil([&] { return screenReader.readMarkOf(writing, text) == "✓✓"; }),
             qPrintable(screenReader.readMarkOf(writing, text)));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestTwoClients)
#include "tst_twoclients.moc"
