// Two real client processes through the development server on an X server of their own: alice
// writes to bob, bob's client receives it and marks it read, alice's client sees it read. They
// are driven as a person would, with xdotool; what happened is read from the server's frame log
// and the clients' own logs, which must hold neither the text nor the dialog keys.
#include "ClientHarness.h"
#include "SandboxTestMain.h"

#include <QtTest>

namespace {

const QString Text = QStringLiteral("twelve quiet herons over the weir");
// The dialog keys of alice and bob in the development server's demo fixture.
const QStringList DialogKeys{
    QStringLiteral("d3cc6ba82228b6c3ed55b71085037bf416de951cc10cd65bcf322025772c469b"),
    QStringLiteral("24d0ad5a1051277009a3587013ea1f8ed235d3ba01708a43e6bd09c0877c19d3")};

} // namespace

class TestTwoClients : public QObject {
    Q_OBJECT
    ClientHarness harness;
    ClientHarness::Client alice{QStringLiteral("alice"), QStringLiteral("alice-demo-1")};
    ClientHarness::Client bob{QStringLiteral("bob"), QStringLiteral("bob-demo-1")};

    QString serverLog() const { return harness.serverLog(); }

private slots:
    void initTestCase();
    void cleanupTestCase() { harness.stop(); }
    void aliceWritesBobReads();
};

void TestTwoClients::initTestCase()
{
    if (!ClientHarness::available())
        QSKIP("needs Xvfb and xdotool (scripts/deps.sh installs them)");
    QVERIFY(harness.start());
}

void TestTwoClients::aliceWritesBobReads()
{
    QVERIFY(harness.startClient(alice));
    QVERIFY(harness.startClient(bob));
    // The log-in page takes the keys only once both have asked the server who it is and drawn.
    QVERIFY(harness.waitForLogInPages(2));
    QVERIFY(harness.logIn(alice, 0));
    QVERIFY(harness.logIn(bob, 800));
    const QString a = harness.connectionOf(alice);
    const QString b = harness.connectionOf(bob);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(serverLog().contains(QStringLiteral("client %1: getUnread").arg(b)),
                             60000);

    // Alice opens bob's dialog (his row follows the favourites) and writes.
    QVERIFY(harness.clickUntil(110, 200, [&] {
        return serverLog().contains(QStringLiteral("client %1: historyLoad").arg(a));
    }));
    harness.xdotool({"windowfocus", "--sync", alice.window});
    harness.type(Text);
    harness.key({"Return"});
    const QString sent = QStringLiteral("client %1: sendMsg").arg(a);
    QTRY_VERIFY_WITH_TIMEOUT(serverLog().contains(sent), 60000);
    const int readMarksBefore = alice.log().count(QLatin1String("ChatModel::markMessageAsRead"));

    // Bob opens alice's dialog: his client reports what it shows as read.
    const QString read = QStringLiteral("client %1: sendReaded").arg(b);
    QVERIFY(harness.clickUntil(910, 200, [&] {
        const QString log = serverLog();
        return log.mid(log.indexOf(sent)).contains(read);
    }));
    // Alice's client marks her message read.
    QTRY_VERIFY_WITH_TIMEOUT(alice.log().count(QLatin1String("ChatModel::markMessageAsRead"))
                                 > readMarksBefore,
                             60000);

    // Neither log holds the text, a key or a message field.
    for (const ClientHarness::Client *client : {&alice, &bob}) {
        const QStringList found = ClientHarness::secretsIn(client->log(), {Text}, DialogKeys);
        QVERIFY2(found.isEmpty(), qPrintable(client->name + QLatin1String(": ") + found.join(", ")));
    }
}

KORVAIN_SANDBOXED_TEST_MAIN(TestTwoClients)
#include "tst_twoclients.moc"
