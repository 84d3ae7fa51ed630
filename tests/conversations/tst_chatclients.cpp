// Alice, bob and carol as three real client processes in the demo chat, driven through their
// windows: alice writes, both others open the chat and send their receipts; scrolling up loads
// older pages; alice clears her copy; bob leaves the chat.
// No log may hold the text, the chat key or a message field.
#include "ClientHarness.h"
#include "SandboxTestMain.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace {

const QString Text = QStringLiteral("seven herons in the demo chat");
// The demo chat's key in the development server's demo fixture.
const QStringList ChatKeys{
    QStringLiteral("c8872b2e13f0486b5083ae1e92db7050453071ceb8bff5e72935b3c1a63d14a4")};

// The demo chat's row in each list (windows 800 wide side by side): alice's list holds bob and
// carol before it; in bob's and carol's, newest first, alice's text has put it on top.
const QPoint AliceChatRow(110, 326);
const QPoint BobChatRow(910, 190);
const QPoint CarolChatRow(1710, 190);
// The chat page's menu and its entry that clears the history.
const QPoint ChatMenu(775, 27), ClearEntry(820, 115);

} // namespace

class TestChatClients : public QObject {
    Q_OBJECT
    ClientHarness harness;
    ClientHarness::Client alice{QStringLiteral("alice"), QStringLiteral("alice-demo-1")};
    ClientHarness::Client bob{QStringLiteral("bob"), QStringLiteral("bob-demo-1")};
    ClientHarness::Client carol{QStringLiteral("carol"), QStringLiteral("carol-demo-1")};

private slots:
    void initTestCase();
    void cleanupTestCase() { harness.stop(); }
    void cleanup() { harness.screenshotIfFailed(); }
    void aliceWritesTheOthersRead();
    void scrollingUpLoadsOlderPages();
    void clearingEmptiesTheOwnPage();
    void bobLeavesTheChat();
    void nothingSecretInTheLogs();
};

void TestChatClients::initTestCase()
{
    if (!ClientHarness::available())
        QSKIP("needs Xvfb and xdotool (scripts/deps.sh installs them)");
    QVERIFY(harness.work.isValid());
    const QString fixture = harness.demoFixture([](QJsonObject &) {});
    QVERIFY(!fixture.isEmpty());
    QVERIFY(harness.start(fixture, 2400));
    for (ClientHarness::Client *client : {&alice, &bob, &carol})
        QVERIFY(harness.startClient(*client));
    QVERIFY(harness.waitForLogInPages(3));
    QVERIFY(harness.logIn(alice, 0));
    QVERIFY(harness.logIn(bob, 800));
    QVERIFY(harness.logIn(carol, 1600));
    for (ClientHarness::Client *client : {&alice, &bob, &carol}) {
        QVERIFY2(harness.waitUntil([&] { return harness.sent(*client, QStringLiteral("getUnread")) > 0; }),
                 qPrintable(client->name));
    }
}

void TestChatClients::aliceWritesTheOthersRead()
{
    QVERIFY(harness.clickUntil(AliceChatRow.x(), AliceChatRow.y(), [&] {
        return harness.sent(alice, QStringLiteral("historyChatLoad")) > 0;
    }));
    harness.xdotool({"windowfocus", "--sync", alice.window});
    harness.type(Text);
    harness.key({"Return"});
    QVERIFY(harness.waitUntil([&] { return harness.sent(alice, QStringLiteral("chatSendMsg")) == 1; }));

    // Bob and carol open the chat: each reports what it shows as read, the new text among it.
    const struct {
        ClientHarness::Client *client;
        QPoint row;
    } readers[] = {{&bob, BobChatRow}, {&carol, CarolChatRow}};
    for (const auto &reader : readers) {
        QVERIFY2(harness.clickUntil(reader.row.x(), reader.row.y(), [&] {
                     return harness.sent(*reader.client, QStringLiteral("sendReadedChat")) > 0;
                 }),
                 qPrintable(reader.client->name));
    }
}

void TestChatClients::scrollingUpLoadsOlderPages()
{
    // The first page holds ten records; the wheel over alice's history reaches its top.
    const int pages = harness.sent(alice, QStringLiteral("historyChatLoad"));
    for (int turn = 0; turn < 8 && harness.sent(alice, QStringLiteral("historyChatLoad")) == pages; ++turn) {
        harness.xdotool({"mousemove", "550", "400", "click", "--repeat", "15", "--delay", "30", "4"});
        harness.waitUntil([&] { return harness.sent(alice, QStringLiteral("historyChatLoad")) > pages; }, 3000);
    }
    QVERIFY(harness.sent(alice, QStringLiteral("historyChatLoad")) > pages);
}

void TestChatClients::clearingEmptiesTheOwnPage()
{
    // Alice clears the chat from its menu after confirming: her page empties, bob's stays.
    const QString cleared = QStringLiteral("ChatModel::clear()");
    const int aliceClears = alice.log().count(cleared);
    const int bobClears = bob.log().count(cleared);
    harness.click(ChatMenu.x(), ChatMenu.y());
    QTest::qWait(1000);
    harness.click(ClearEntry.x(), ClearEntry.y());
    QVERIFY(harness.focusAnyDialog(alice));
    harness.key({"Return"});
    QVERIFY(harness.waitUntil([&] { return harness.sent(alice, QStringLiteral("clearChatHistory")) == 1; }));
    QVERIFY(harness.waitUntil([&] { return alice.log().count(cleared) > aliceClears; }));
    QTest::qWait(2000);
    QCOMPARE(bob.log().count(cleared), bobClears);
}

void TestChatClients::bobLeavesTheChat()
{
    // Bob's page is open; a member's menu starts with the entry that leaves the chat.
    const QString rebuilt = QStringLiteral("ContactListWidgetV2::updateContact");
    const int rebuilds = bob.log().count(rebuilt);
    harness.xdotool({"windowfocus", "--sync", bob.window});
    harness.click(ChatMenu.x() + 800, ChatMenu.y());
    QVERIFY(harness.focusAnyDialog(bob));
    harness.key({"Down", "Return"});
    QVERIFY(harness.focusDialog(bob, QStringLiteral("Leave chat")));
    harness.key({"Return"});
    QVERIFY(harness.waitUntil([&] { return harness.sent(bob, QStringLiteral("removeChatById")) == 1; }));
    // His list is built again without it once the server has taken him out.
    QVERIFY(harness.waitUntil([&] { return bob.log().count(rebuilt) > rebuilds; }));
    // Leaving is bob's alone: the others keep the chat.
    QCOMPARE(harness.sent(alice, QStringLiteral("removeChatById")), 0);
    QCOMPARE(harness.sent(carol, QStringLiteral("removeChatById")), 0);
}

void TestChatClients::nothingSecretInTheLogs()
{
    for (const ClientHarness::Client *client : {&alice, &bob, &carol}) {
        const QString log = client->log();
        QVERIFY(!log.isEmpty());
        const QStringList found = ClientHarness::secretsIn(log, {Text}, ChatKeys);
        QVERIFY2(found.isEmpty(), qPrintable(client->name + QLatin1String(": ") + found.join(", ")));
    }
}

KORVAIN_SANDBOXED_TEST_MAIN(TestChatClients)
#include "tst_chatclients.moc"
