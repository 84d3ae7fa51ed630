// Alice, bob and carol as three real client processes, driven through their windows. In the
// demo chat, whose owner alice made its version 2 when carol joined: alice writes, both others
// open the chat; carol, whom the server holds only version 2 for, asks for the older one and
// alice hands it over; carol's next message still goes out under version 2; alice sends a
// conference link; scrolling up loads older pages. Alice's editor makes a chat with bob and carol,
// both write in it; alice takes carol out of it again and the two others go on without her. Alice
// clears her copy; bob leaves. No log may hold a text, a chat key, the conference link or a message
// or key field.
#include "ClientHarness.h"
#include "SandboxTestMain.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include <map>

namespace {

const QString Text = QStringLiteral("seven herons in the demo chat");
const QString CarolText = QStringLiteral("carol got the key at last");
const QString ChatName = QStringLiteral("Heron watchers");
// What bob and carol write in the chat alice makes.
const QStringList NewChatTexts{QStringLiteral("bob counts nine herons"),
                               QStringLiteral("carol saw a tenth one")};
// What bob and alice write once carol is out.
const QStringList AfterRemovalTexts{QStringLiteral("bob: the herons left too"),
                                    QStringLiteral("alice: they will be back")};
// The demo chat's key in the development server's demo fixture, and the version 2 added here.
const QStringList ChatKeys{
    QStringLiteral("c8872b2e13f0486b5083ae1e92db7050453071ceb8bff5e72935b3c1a63d14a4"),
    QStringLiteral("5b1d0e3f9a8c7b6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f1a0b9c8d7e6f5a4b3c2d")};

// The demo chat's row in each list (windows 800 wide side by side): alice's list holds bob and
// carol before it; in bob's and carol's, newest first, alice's text has put it on top.
const QPoint AliceChatRow(110, 326);
const QPoint BobChatRow(910, 190);
const QPoint CarolChatRow(1710, 190);
// The chat page's menu and its entry that clears the history.
const QPoint ChatMenu(775, 27), ClearEntry(820, 115);
// The answer "send keys" of a key request, the newest row of alice's history; the button that
// asks for the keys of a record carol can't open, on the newest such row; carol's input field.
const QPoint SendKeys(425, 802), CarolRequestKeys(2144, 700), CarolField(2100, 853);
// The conference button of alice's chat header.
const QPoint ConferenceButton(721, 27);
// The chats panel's button that opens the editor; the editor's contact rows (bob, carol, then
// dave) and its save button.
const QPoint CreateChat(140, 80), PickerFirstRow(733, 277), SaveChat(395, 843);
const int PickerRowHeight = 80;
// Rows of a contact list, from the top, where a chat may stand.
const QList<int> RowHeights{190, 258, 326, 394};

} // namespace

class TestChatClients : public QObject {
    Q_OBJECT
    ClientHarness harness;
    ClientHarness::Client alice{QStringLiteral("alice"), QStringLiteral("alice-demo-1")};
    ClientHarness::Client bob{QStringLiteral("bob"), QStringLiteral("bob-demo-1")};
    ClientHarness::Client carol{QStringLiteral("carol"), QStringLiteral("carol-demo-1")};

    bool openChatHolding(ClientHarness::Client &client, int left, int records);

private slots:
    void initTestCase();
    void cleanupTestCase() { harness.stop(); }
    void cleanup() { harness.screenshotIfFailed(); }
    void aliceWritesTheOthersRead();
    void aKeyRequestIsAnswered();
    void aConferenceLinkReachesTheOthers();
    void scrollingUpLoadsOlderPages();
    void aliceMakesAChatTheOthersWriteIn();
    void aliceTakesCarolOut();
    void clearingEmptiesTheOwnPage();
    void bobLeavesTheChat();
    void nothingSecretInTheLogs();
};

void TestChatClients::initTestCase()
{
    if (!ClientHarness::available())
        QSKIP("needs Xvfb and xdotool (scripts/deps.sh installs them)");
    QVERIFY(harness.work.isValid());
    // The demo chat's records stay under version 1, which the server holds for alice and bob
    // only; version 2 is everybody's.
    const QString fixture = harness.demoFixture([](QJsonObject &root) {
        QJsonArray keys = root.value(QStringLiteral("conversation_keys")).toArray();
        for (int i = 0; i < keys.size(); ++i) {
            QJsonObject entry = keys.at(i).toObject();
            if (entry.value(QStringLiteral("chat")).toInt() == 5001) {
                entry.insert(QStringLiteral("held_by"), QJsonArray{1001, 1002});
                keys.replace(i, entry);
            }
        }
        keys.append(QJsonObject{
            {QStringLiteral("chat"), 5001},
            {QStringLiteral("keys"), QJsonObject{{QStringLiteral("2"), ChatKeys.at(1)}}}});
        root.insert(QStringLiteral("conversation_keys"), keys);
        QJsonArray history = root.value(QStringLiteral("history")).toArray();
        for (int i = 0; i < history.size(); ++i) {
            QJsonObject conversation = history.at(i).toObject();
            if (conversation.value(QStringLiteral("chat")).toInt() != 5001)
                continue;
            QJsonArray records = conversation.value(QStringLiteral("records")).toArray();
            for (int r = 0; r < records.size(); ++r) {
                QJsonObject record = records.at(r).toObject();
                record.insert(QStringLiteral("key_version"), 1);
                records.replace(r, record);
            }
            conversation.insert(QStringLiteral("records"), records);
            history.replace(i, conversation);
        }
        root.insert(QStringLiteral("history"), history);
        // Dave, a contact of alice's only, takes carol's place in the chat alice makes.
        ClientHarness::editAccount(root, QStringLiteral("alice"), [](QJsonObject &account) {
            QJsonArray contacts = account.value(QStringLiteral("contacts")).toArray();
            contacts.append(QJsonObject{{QStringLiteral("id"), 1004},
                                        {QStringLiteral("auth"), QStringLiteral("authed")}});
            account.insert(QStringLiteral("contacts"), contacts);
        });
    });
    QVERIFY(!fixture.isEmpty());
    QVERIFY(harness.start(fixture, 2400));
    QVERIFY(harness.startClients({&alice, &bob, &carol}));
    QVERIFY(harness.waitForLogInPages(3));
    QVERIFY(harness.logIn(alice, 0));
    QVERIFY(harness.logIn(bob, 800));
    QVERIFY(harness.logIn(carol, 1600));
    for (ClientHarness::Client *client : {&alice, &bob, &carol}) {
        QVERIFY2(harness.waitUntil(
                     [&] { return harness.sent(*client, QStringLiteral("getUnread")) > 0; }),
                 qPrintable(client->name));
    }
}

// Opens from the client's list (its window at `left`) the chat whose page holds `records`
// records. Where that chat stands depends on what else is unread there and since when: the rows
// are tried from the top, passing by a dialog or a chat that holds another number of records.
// What a chat's page holds is all it took in since it opened: each page of its history (the
// newest one, then older ones, down to the empty one at the start) and what came live.
bool TestChatClients::openChatHolding(ClientHarness::Client &client, int left, int records)
{
    const QString chatPage = QStringLiteral("ChatWidget::loadMessages");
    const QString dialogPage = QStringLiteral("UserMessageWidget::loadHistory()");
    // A record taken in live, logged once it is shown: a notice the page already showed, or one
    // it opened only after fetching the key, is logged once or not at all here.
    const QString live = QStringLiteral("ChatModel::addMessage(BaseMessage*)");
    // The records a page took in from its history, logged once it has them.
    const QRegularExpression taken(
        QStringLiteral("ChatModel::loadMoreMessages\\(const QVector<BaseMessage\\*>&\\) (\\d+)\n"));
    for (int pass = 0; pass < 2; ++pass) {
        for (int height : RowHeights) {
            const int from = client.log().size();
            harness.click(left + 110, height);
            // Until the page the click opened has settled: a dialog's, or a chat's with its
            // newest history taken in. A chat new to the client asks for its key first, and a
            // busy client takes long over both.
            int held = -1;
            harness.waitUntil(
                [&] {
                    const QString log = client.log().mid(from);
                    if (log.contains(dialogPage))
                        return true;
                    const int opened = log.indexOf(chatPage);
                    if (opened < 0)
                        return false;
                    int pages = 0;
                    int sum = 0;
                    for (QRegularExpressionMatchIterator it = taken.globalMatch(log, opened);
                         it.hasNext(); ++pages)
                        sum += it.next().captured(1).toInt();
                    if (pages == 0)
                        return false;
                    // A record that reached the open page before its history did is shown
                    // already, and the history leaves it out: both are counted, each once.
                    held = sum + log.count(live);
                    return true;
                },
                30000);
            if (held == records)
                return true;
        }
    }
    return false;
}

void TestChatClients::aliceWritesTheOthersRead()
{
    QVERIFY(harness.clickUntil(AliceChatRow.x(), AliceChatRow.y(), [&] {
        return harness.sent(alice, QStringLiteral("historyChatLoad")) > 0;
    }));
    harness.xdotool({"windowfocus", "--sync", alice.window});
    harness.type(Text);
    harness.key({"Return"});
    QVERIFY(
        harness.waitUntil([&] { return harness.sent(alice, QStringLiteral("chatSendMsg")) == 1; }));

    // Bob opens the chat and reports what it shows as read, the new text among it.
    QVERIFY(harness.clickUntil(BobChatRow.x(), BobChatRow.y(), [&] {
        return harness.sent(bob, QStringLiteral("sendReadedChat")) > 0;
    }));
    // Carol's page opens alice's text but not the older records; she asks the members for
    // their key.
    const QString loaded = QStringLiteral("ChatWidget::loadMessages");
    const int carolLoads = carol.log().count(loaded);
    QVERIFY(harness.clickUntil(CarolChatRow.x(), CarolChatRow.y(), [&] {
        return harness.sent(carol, QStringLiteral("historyChatLoad")) > 0;
    }));
    QVERIFY(harness.waitUntil([&] { return carol.log().count(loaded) > carolLoads; }));
    // The rows are laid out after they are loaded, which nothing logs.
    QTest::qWait(1000);
    harness.screenshot(QStringLiteral("older-records-closed"));
    harness.xdotool({"windowfocus", "--sync", carol.window});
    QVERIFY(harness.clickUntil(CarolRequestKeys.x(), CarolRequestKeys.y(), [&] {
        return harness.sent(carol, QStringLiteral("requestChatGKs")) == 1;
    }));
    QCOMPARE(harness.sent(carol, QStringLiteral("chatSendMsg")), 0);
}

void TestChatClients::aKeyRequestIsAnswered()
{
    // Alice's open page shows carol's request with its buttons at the bottom of the history.
    const QString shown = QStringLiteral("ChatWidget::requestGK");
    QVERIFY(harness.waitUntil([&] { return alice.log().contains(shown); }));
    // Its row is laid out after it is added, which nothing logs.
    QTest::qWait(1000);
    harness.screenshot(QStringLiteral("key-request"));
    const int pages = harness.sent(carol, QStringLiteral("historyChatLoad"));
    const QString loaded = QStringLiteral("ChatWidget::loadMessages");
    const int carolLoads = carol.log().count(loaded);
    harness.xdotool({"windowfocus", "--sync", alice.window});
    QVERIFY(harness.clickUntil(SendKeys.x(), SendKeys.y(), [&] {
        return harness.sent(alice, QStringLiteral("chatSendGK")) == 1;
    }));
    // Carol's page is built again with the key and reads the history anew.
    QVERIFY(harness.waitUntil([&] {
        return harness.sent(carol, QStringLiteral("historyChatLoad")) > pages &&
               carol.log().count(loaded) > carolLoads;
    }));
    // Her footer is open again: what she writes leaves encrypted, and the others take it in
    // without asking for a key.
    const QString received = QStringLiteral("ChatWidget::messageReceive");
    const int bobReceived = bob.log().count(received);
    const int aliceReceived = alice.log().count(received);
    const int bobAsks = harness.sent(bob, QStringLiteral("getChatKey"));
    const int aliceAsks = harness.sent(alice, QStringLiteral("getChatKey"));
    harness.xdotool({"windowfocus", "--sync", carol.window});
    harness.click(CarolField.x(), CarolField.y());
    harness.type(CarolText);
    harness.key({"Return"});
    QVERIFY(
        harness.waitUntil([&] { return harness.sent(carol, QStringLiteral("chatSendMsg")) == 1; }));
    QVERIFY(harness.waitUntil([&] {
        return bob.log().count(received) > bobReceived &&
               alice.log().count(received) > aliceReceived;
    }));
    // A request for a key would follow the text it failed to open at once.
    QTest::qWait(500);
    harness.screenshot(QStringLiteral("key-handed-over"));
    QCOMPARE(harness.sent(bob, QStringLiteral("getChatKey")), bobAsks);
    QCOMPARE(harness.sent(alice, QStringLiteral("getChatKey")), aliceAsks);
}

void TestChatClients::aConferenceLinkReachesTheOthers()
{
    // The development server announces a conference service; alice's button asks it for the
    // demo chat's room and sends the invitation into the chat.
    const QString received = QStringLiteral("ChatWidget::messageReceive");
    const int sentBefore = harness.sent(alice, QStringLiteral("chatSendMsg"));
    const int bobReceived = bob.log().count(received);
    const int carolReceived = carol.log().count(received);
    harness.xdotool({"windowfocus", "--sync", alice.window});
    QVERIFY(harness.clickUntil(ConferenceButton.x(), ConferenceButton.y(), [&] {
        return harness.sent(alice, QStringLiteral("chatSendMsg")) > sentBefore;
    }));
    QVERIFY(harness.waitUntil([&] {
        return bob.log().count(received) > bobReceived &&
               carol.log().count(received) > carolReceived;
    }));
    harness.screenshot(QStringLiteral("conference-link"));
}

void TestChatClients::scrollingUpLoadsOlderPages()
{
    // The first page holds ten records; the wheel over alice's history reaches its top.
    const int pages = harness.sent(alice, QStringLiteral("historyChatLoad"));
    for (int turn = 0; turn < 8 && harness.sent(alice, QStringLiteral("historyChatLoad")) == pages;
         ++turn) {
        harness.xdotool(
            {"mousemove", "550", "400", "click", "--repeat", "15", "--delay", "30", "4"});
        harness.waitUntil(
            [&] { return harness.sent(alice, QStringLiteral("historyChatLoad")) > pages; }, 3000);
    }
    QVERIFY(harness.sent(alice, QStringLiteral("historyChatLoad")) > pages);
}

void TestChatClients::aliceMakesAChatTheOthersWriteIn()
{
    const QString listed = QStringLiteral("ContactListWidgetV2::updateChats");
    const int bobLists = bob.log().count(listed);
    const int carolLists = carol.log().count(listed);
    harness.xdotool({"windowfocus", "--sync", alice.window});
    harness.click(CreateChat.x(), CreateChat.y());
    // The name field has the keyboard when the editor shows; its picker lays out its rows a
    // moment later, which nothing logs.
    QTest::qWait(1000);
    harness.type(ChatName);
    for (int row = 0; row < 2; ++row)
        harness.click(PickerFirstRow.x(), PickerFirstRow.y() + row * PickerRowHeight);
    harness.screenshot(QStringLiteral("editor-create"));
    // Once saved, the emptied form refuses a second click.
    QVERIFY(harness.clickUntil(SaveChat.x(), SaveChat.y(), [&] {
        return harness.sent(alice, QStringLiteral("chatSave")) == 1;
    }));
    QVERIFY(harness.waitUntil([&] {
        return bob.log().count(listed) > bobLists && carol.log().count(listed) > carolLists;
    }));
    harness.screenshot(QStringLiteral("chat-made"));

    // Bob, then carol, open it from their lists and write; no member's client has to ask for a
    // key to read what the others wrote.
    const struct {
        ClientHarness::Client *client;
        int left;
        QPoint field;
    } writers[] = {{&bob, 800, QPoint(1300, 853)}, {&carol, 1600, CarolField}};
    const QString received = QStringLiteral("ChatWidget::messageReceive");
    for (int i = 0; i < 2; ++i) {
        ClientHarness::Client &writer = *writers[i].client;
        // The window, once active, reads the open chat, and the list sorts itself again.
        QVERIFY2(harness.activate(writer), qPrintable(writer.name));
        // The new chat holds what the writers before wrote; once its page has it, the field
        // takes the text.
        QVERIFY2(openChatHolding(writer, writers[i].left, i), qPrintable(writer.name));
        // Those with the chat's page open take the text in: alice, and bob once he wrote.
        std::map<ClientHarness::Client *, int> readers{{&alice, alice.log().count(received)}};
        if (i == 1)
            readers[&bob] = bob.log().count(received);
        harness.click(writers[i].field.x(), writers[i].field.y());
        harness.type(NewChatTexts.at(i));
        harness.key({"Return"});
        QVERIFY2(harness.waitUntil([&] {
            return harness.sent(writer, QStringLiteral("chatSendMsg")) == 1 + (i == 1);
        }),
                 qPrintable(writer.name));
        for (const auto &reader : readers) {
            QVERIFY2(harness.waitUntil([&] {
                return reader.first->log().count(received) > reader.second;
            }),
                     qPrintable(reader.first->name));
        }
    }
    // A request for a key would have followed a text at once.
    QTest::qWait(500);
    harness.screenshot(QStringLiteral("new-chat-written"));
    for (const ClientHarness::Client *client : {&alice, &bob, &carol})
        QVERIFY2(harness.sent(*client, QStringLiteral("requestChatGKs")) == (client == &carol),
                 qPrintable(client->name));
}

void TestChatClients::aliceTakesCarolOut()
{
    // Alice's page of the new chat is in front; the owner's menu starts with the editor.
    const QString received = QStringLiteral("ChatWidget::messageReceive");
    const QString rebuilt = QStringLiteral("ContactListWidgetV2::update");
    const int carolLists = carol.log().count(rebuilt);
    harness.xdotool({"windowfocus", "--sync", alice.window});
    harness.click(ChatMenu.x(), ChatMenu.y());
    QVERIFY(harness.focusAnyDialog(alice));
    harness.key({"Down", "Return"});
    // The editor's picker lays out its rows a moment after it shows, which nothing logs.
    QTest::qWait(1000);
    // Carol's row unchecked, dave's checked.
    harness.click(PickerFirstRow.x(), PickerFirstRow.y() + PickerRowHeight);
    harness.click(PickerFirstRow.x(), PickerFirstRow.y() + 2 * PickerRowHeight);
    harness.screenshot(QStringLiteral("editor-edit"));
    QVERIFY(harness.clickUntil(SaveChat.x(), SaveChat.y(), [&] {
        return harness.sent(alice, QStringLiteral("chatSave")) == 2;
    }));
    // Carol's list is built again without the chat.
    QVERIFY(harness.waitUntil([&] { return carol.log().count(rebuilt) > carolLists; }));
    harness.screenshot(QStringLiteral("carol-taken-out"));

    // Bob and alice still write to each other; carol's client hears nothing of it.
    const int carolReceived = carol.log().count(received);
    const struct {
        ClientHarness::Client *writer;
        ClientHarness::Client *reader;
        QPoint field;
    } turns[] = {{&bob, &alice, QPoint(1300, 853)}, {&alice, &bob, QPoint(500, 853)}};
    for (int i = 0; i < 2; ++i) {
        ClientHarness::Client &writer = *turns[i].writer;
        const int sentBefore = harness.sent(writer, QStringLiteral("chatSendMsg"));
        const int readBefore = turns[i].reader->log().count(received);
        harness.xdotool({"windowfocus", "--sync", writer.window});
        harness.click(turns[i].field.x(), turns[i].field.y());
        harness.type(AfterRemovalTexts.at(i));
        harness.key({"Return"});
        QVERIFY2(harness.waitUntil([&] {
            return harness.sent(writer, QStringLiteral("chatSendMsg")) > sentBefore;
        }),
                 qPrintable(writer.name));
        QVERIFY2(
            harness.waitUntil([&] { return turns[i].reader->log().count(received) > readBefore; }),
            qPrintable(turns[i].reader->name));
    }
    // What the server sent carol would have come with what it sent the reader.
    QTest::qWait(500);
    harness.screenshot(QStringLiteral("after-removal"));
    QCOMPARE(carol.log().count(received), carolReceived);
}

void TestChatClients::clearingEmptiesTheOwnPage()
{
    // Alice clears the chat from its menu after confirming: her page empties, bob's stays.
    const QString cleared = QStringLiteral("ChatModel::clear()");
    const int aliceClears = alice.log().count(cleared);
    const int bobClears = bob.log().count(cleared);
    harness.click(ChatMenu.x(), ChatMenu.y());
    QVERIFY(harness.waitUntil([&] { return !harness.otherWindowsOf(alice).isEmpty(); }));
    harness.click(ClearEntry.x(), ClearEntry.y());
    QVERIFY(harness.focusAnyDialog(alice));
    harness.key({"Return"});
    QVERIFY(harness.waitUntil(
        [&] { return harness.sent(alice, QStringLiteral("clearChatHistory")) == 1; }));
    QVERIFY(harness.waitUntil([&] { return alice.log().count(cleared) > aliceClears; }));
    // Anything the server told bob would have come with its answer to alice.
    QTest::qWait(500);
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
    QVERIFY(harness.waitUntil(
        [&] { return harness.sent(bob, QStringLiteral("removeChatById")) == 1; }));
    // His list is built again without it once the server has taken him out.
    QVERIFY(harness.waitUntil([&] { return bob.log().count(rebuilt) > rebuilds; }));
    // Leaving is bob's alone: the others keep the chat.
    QCOMPARE(harness.sent(alice, QStringLiteral("removeChatById")), 0);
    QCOMPARE(harness.sent(carol, QStringLiteral("removeChatById")), 0);
}

void TestChatClients::nothingSecretInTheLogs()
{
    // The conference room's link ends in the room id: the first four bytes of SHA-1 over
    // "chat" and the chat id. Wrapped keys travel under these field names.
    const QString room =
        QStringLiteral("/b/") +
        QString::fromLatin1(
            QCryptographicHash::hash("chat5001", QCryptographicHash::Sha1).left(4).toHex());
    const QStringList fields{QStringLiteral("\"group_key\""), QStringLiteral("\"u_keys\""),
                             QStringLiteral("\"keys\"")};
    for (const ClientHarness::Client *client : {&alice, &bob, &carol}) {
        const QString log = client->log();
        QVERIFY(!log.isEmpty());
        const QStringList found = ClientHarness::secretsIn(
            log, QStringList{Text, CarolText, room} + NewChatTexts + AfterRemovalTexts + fields,
            ChatKeys);
        QVERIFY2(found.isEmpty(),
                 qPrintable(client->name + QLatin1String(": ") + found.join(", ")));
    }
}

KORVAIN_SANDBOXED_TEST_MAIN(TestChatClients)
#include "tst_chatclients.moc"
