// Alice and bob as two real client processes in their dialog, driven through their windows:
// the first open of a dialog without a key makes one, a text bob cannot open shows once alice
// sends him its key, a self-destructing message is opened and goes from both pages, a file
// crosses and is saved from the history and from both file lists with the sent bytes, each side
// deletes its history. What a window shows is read as a screen reader reads it: the server's
// frames cannot tell a text the receiver opened from one it could not. Neither log may hold a
// text, a key or a message field.
#include "AccessibleClients.h"
#include "ClientHarness.h"
#include "SandboxTestMain.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QStyleHints>
#include <QtTest>

namespace {

const QString SdText = QStringLiteral("gone in a second");
// A dialog key only alice holds, and her text under it that bob's client cannot open yet.
const QString HandOverKey =
    QStringLiteral("6b1d9e0f2a3c4b5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5");
const QString HandOverText = QStringLiteral("a text under the newest key");
// The dialog keys of alice and bob in the development server's demo fixture.
const QStringList DialogKeys{
    QStringLiteral("d3cc6ba82228b6c3ed55b71085037bf416de951cc10cd65bcf322025772c469b"),
    QStringLiteral("24d0ad5a1051277009a3587013ea1f8ed235d3ba01708a43e6bd09c0877c19d3"),
    HandOverKey};
const QString FileName = QStringLiteral("crossing.bin");
// What the history shows in place of a text without its key, and the buttons of key requests.
const QString Undecryptable = QStringLiteral("This message cannot be decrypted.");
const QString RequestKeys = QStringLiteral("Request keys");
const QString SendKeys = QStringLiteral("Send keys");

// Places in the windows (800 × 880, alice's at x 0, bob's at x 800), as the demo data lays
// them out.
const QPoint AliceBobRow(110, 190);
const QPoint AliceCarolRow(110, 258);
const QPoint BobAliceRow(910, 190);
const int Attach = 322, Timer = 735, Footer = 857, TextField = 530;
const QPoint OnceEntry(599, 719), ShorterLifetime(855, 714);
const QPoint Menu(775, 27), ClearEntry(830, 90);
// The newest bubble sits at the bottom of the history.
const QPoint ShowButton(342, 779), NewestBubble(380, 775);
// The navigation bar; the file section's lists, search field and first row.
const QPoint AliceChats(80, 848), AliceFiles(172, 848), BobChats(94, 848), BobFiles(148, 848);
const QPoint ReceivedList(60, 146), SentList(60, 206), FileSearch(420, 86), FirstFile(420, 140);

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestDialogClients : public QObject {
    Q_OBJECT
    ClientHarness harness;
    AccessibleClients screenReader;
    ClientHarness::Client alice{QStringLiteral("alice"), QStringLiteral("alice-demo-1")};
    ClientHarness::Client bob{QStringLiteral("bob"), QStringLiteral("bob-demo-1")};
    QByteArray payload;

    QString serverLog() const { return harness.serverLog(); }
    QString fixture();
    QPoint at(const ClientHarness::Client &client, QPoint point) const
    {
        return &client == &bob && point.x() < 800 ? point + QPoint(800, 0) : point;
    }
    void click(const ClientHarness::Client &client, QPoint point, int times = 1)
    {
        const QPoint p = at(client, point);
        harness.click(p.x(), p.y(), times);
    }
    // Whether a shown widget of the client's windows reads `name`.
    bool shows(const ClientHarness::Client &client, const QString &name)
    {
        return screenReader.count(client.process->processId(), name) > 0;
    }
    // Clicks the client's shown widget of that name until the step is done.
    bool clickOn(const ClientHarness::Client &client, const QString &name,
                 const std::function<bool()> &done)
    {
        return screenReader.clickUntil(
            client.process->processId(), name, QString(),
            [&](QPoint at) { harness.click(at.x(), at.y()); }, done);
    }
    bool saveFrom(const ClientHarness::Client &client, const QString &title, const QString &path,
                  const QString &openQuestion);

private slots:
    void initTestCase();
    void cleanupTestCase() { harness.stop(); }
    void cleanup() { harness.screenshotIfFailed(); }
    void firstOpenMakesTheDialogKey();
    void keyRequestIsGranted();
    void selfDestructingMessageGoesFromBothPages();
    void fileCrossesAndIsSaved();
    void fileListsHoldIt();
    void eachSideDeletesItsHistory();
    void nothingSecretInTheLogs();
};

// The demo fixture with a newer key of alice and bob that only alice holds, with her text
// under it.
QString TestDialogClients::fixture()
{
    return harness.demoFixture([](QJsonObject &root) {
        QJsonArray keys = root.value(QStringLiteral("conversation_keys")).toArray();
        keys.append(QJsonObject{{"users", QJsonArray{1001, 1002}},
                                {"keys", QJsonObject{{"3", HandOverKey}}},
                                {"held_by", QJsonArray{1001}}});
        root.insert(QStringLiteral("conversation_keys"), keys);
        QJsonArray history = root.value(QStringLiteral("history")).toArray();
        for (int i = 0; i < history.size(); ++i) {
            QJsonObject conversation = history.at(i).toObject();
            if (conversation.value(QStringLiteral("users")) != QJsonArray{1001, 1002})
                continue;
            QJsonArray records = conversation.value(QStringLiteral("records")).toArray();
            records.append(QJsonObject{{"days_ago", 0}, {"at", "07:59"}, {"type", "msg"},
                                       {"from", 1001}, {"key_version", 3}, {"text", HandOverText}});
            conversation.insert(QStringLiteral("records"), records);
            history.replace(i, conversation);
        }
        root.insert(QStringLiteral("history"), history);
    });
}

void TestDialogClients::initTestCase()
{
    if (!ClientHarness::available())
        QSKIP("needs Xvfb and xdotool (scripts/deps.sh installs them)");
    QVERIFY(harness.work.isValid());
    const QString path = fixture();
    QVERIFY(!path.isEmpty());
    QVERIFY(harness.start(path));
    QVERIFY(screenReader.start(harness.work.path()));
    alice.environment = bob.environment = screenReader.environment();
    for (ClientHarness::Client *client : {&alice, &bob}) {
        QVERIFY(screenReader.startClient([&] {
            return harness.startClient(*client) ? client->process->processId() : 0;
        }));
    }
    QVERIFY(harness.waitForLogInPages(2));
    QVERIFY(harness.logIn(alice, 0));
    QVERIFY(harness.logIn(bob, 800));
    QVERIFY(!harness.connectionOf(alice).isEmpty() && !harness.connectionOf(bob).isEmpty());
    QVERIFY(harness.waitUntil([&] { return harness.sent(bob, QStringLiteral("getUnread")) > 0; }));

    payload.resize(3000);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(payload.data()),
                                          payload.size() / 4);
}

void TestDialogClients::firstOpenMakesTheDialogKey()
{
    // No key exists between alice and carol: opening the dialog fetches carol's public key and
    // saves a new one.
    QVERIFY(harness.clickUntil(AliceCarolRow.x(), AliceCarolRow.y(), [&] {
        return harness.sent(alice, QStringLiteral("historyLoad")) > 0;
    }));
    QVERIFY(harness.waitUntil([&] { return harness.sent(alice, QStringLiteral("saveGroupKey")) == 1; }));
}

// Bob cannot open alice's newest text: he asks for the keys from its row, alice sends them from
// the request's row in her history, and his page is built again with them and shows her text.
void TestDialogClients::keyRequestIsGranted()
{
    QVERIFY(harness.clickUntil(BobAliceRow.x(), BobAliceRow.y(), [&] {
        return harness.sent(bob, QStringLiteral("historyLoad")) > 0;
    }));
    // The text he cannot open shows as a row that says so, never as the text.
    QVERIFY(harness.waitUntil([&] { return shows(bob, Undecryptable); }));
    QVERIFY(!shows(bob, HandOverText));
    QVERIFY(clickOn(bob, RequestKeys, [&] {
        return harness.sent(bob, QStringLiteral("requestDialogGKs")) == 1;
    }));

    const int loads = harness.sent(alice, QStringLiteral("historyLoad"));
    QVERIFY(harness.clickUntil(AliceBobRow.x(), AliceBobRow.y(), [&] {
        return harness.sent(alice, QStringLiteral("historyLoad")) > loads;
    }));
    const int bobLoads = harness.sent(bob, QStringLiteral("historyLoad"));
    QVERIFY(clickOn(alice, SendKeys, [&] {
        return harness.sent(alice, QStringLiteral("sendGKtoUser")) == 1;
    }));
    QVERIFY(harness.waitUntil([&] { return harness.sent(bob, QStringLiteral("historyLoad")) > bobLoads; }));
    // His page, built again, shows her text and nothing it cannot open.
    QVERIFY(harness.waitUntil([&] { return shows(bob, HandOverText); }));
    QVERIFY(harness.waitUntil([&] { return !shows(bob, Undecryptable); }));
    // Nothing more is asked: the keys came.
    QTest::qWait(2000);
    QCOMPARE(harness.sent(bob, QStringLiteral("requestDialogGKs")), 1);
}

void TestDialogClients::selfDestructingMessageGoesFromBothPages()
{
    // Once, its lifetime shortened to five seconds: short to wait for, long enough to read it
    // in bob's window. The picker is a menu, a window of its own.
    QVERIFY(harness.otherWindowsOf(alice).isEmpty());
    click(alice, {Timer, Footer});
    QVERIFY(harness.waitUntil([&] { return !harness.otherWindowsOf(alice).isEmpty(); }));
    click(alice, OnceEntry);
    QTest::qWait(500);
    // The arrow takes single clicks only: a second click within the double-click time would
    // be a double click, and the lifetime would stay longer than the wait below.
    const int apart = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 200;
    for (int step = 0; step < 7; ++step) {
        click(alice, ShorterLifetime);
        QTest::qWait(apart);
    }
    click(alice, {TextField, Footer});
    harness.type(SdText);
    harness.key({"Return"});
    QVERIFY(harness.waitUntil([&] { return harness.sent(alice, QStringLiteral("sendSDMsg")) == 1; }));

    // Bob opens the dialog and shows the message; it goes from both pages when its time is up.
    QVERIFY(harness.clickUntil(BobAliceRow.x(), BobAliceRow.y(), [&] {
        return harness.sent(bob, QStringLiteral("historyLoad")) > 0;
    }));
    QVERIFY(harness.clickUntil(at(bob, ShowButton).x(), at(bob, ShowButton).y(), [&] {
        return harness.sent(bob, QStringLiteral("showSDMsg")) == 1;
    }));
    // He reads her text while it lasts.
    QVERIFY(harness.waitUntil([&] { return shows(bob, SdText); }));
    const QString gone = QStringLiteral("\"remove_dialog_msg_by_id\"");
    QVERIFY(harness.waitUntil([&] { return alice.log().contains(gone) && bob.log().contains(gone); }));
    QVERIFY(harness.waitUntil([&] { return !shows(bob, SdText) && !shows(alice, SdText); }));
}

bool TestDialogClients::saveFrom(const ClientHarness::Client &client, const QString &title,
                                 const QString &path, const QString &openQuestion)
{
    if (!harness.chooseFile(client, title, path))
        return false;
    if (!harness.waitUntil([&] { return readBytes(path) == payload; }))
        return false;
    // The client offers to open what it saved: declined (the default answer).
    if (!harness.focusDialog(client, openQuestion))
        return false;
    harness.key({"Return"});
    return harness.waitUntil([&] { return harness.windowOf(client, openQuestion).isEmpty(); });
}

void TestDialogClients::fileCrossesAndIsSaved()
{
    const QString original = harness.work.filePath(FileName);
    QFile file(original);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(payload) == payload.size());
    file.close();

    // Alice sends it from the dialog's paper clip.
    click(alice, {Attach, Footer});
    QVERIFY(harness.chooseFile(alice, QStringLiteral("Choose a file to upload"), original));
    QVERIFY(harness.waitUntil([&] { return harness.sent(alice, QStringLiteral("dialogFileSend")) == 1; }));

    // Bob's open page shows it last; a double-click saves it where he says.
    const QString saved = harness.work.filePath(QStringLiteral("from-history.bin"));
    QVERIFY(harness.clickUntil(at(bob, NewestBubble).x(), at(bob, NewestBubble).y(), [&] {
        return !harness.windowOf(bob, QStringLiteral("Save the file")).isEmpty();
    }, 2));
    QVERIFY(saveFrom(bob, QStringLiteral("Save the file"), saved, QStringLiteral("Open the file")));
}

void TestDialogClients::fileListsHoldIt()
{
    // Bob's received list and alice's sent list, searched by name: the one row found saves the
    // same bytes.
    const struct {
        ClientHarness::Client *client;
        QPoint section;
        QPoint list;
        QString saved;
    } sides[] = {{&bob, BobFiles, ReceivedList, QStringLiteral("received.bin")},
                 {&alice, AliceFiles, SentList, QStringLiteral("sent.bin")}};
    for (const auto &side : sides) {
        const int lists = harness.sent(*side.client, QStringLiteral("listFiles"));
        click(*side.client, side.section);
        const QPoint list = at(*side.client, side.list);
        QVERIFY2(harness.clickUntil(list.x(), list.y(), [&] {
                     return harness.sent(*side.client, QStringLiteral("listFiles")) > lists;
                 }),
                 qPrintable(side.client->name));
        QTest::qWait(1000);
        click(*side.client, FileSearch);
        harness.type(FileName.left(5));
        QTest::qWait(500);
        const QPoint row = at(*side.client, FirstFile);
        QVERIFY2(harness.clickUntil(row.x(), row.y(), [&] {
                     return !harness.windowOf(*side.client, QStringLiteral("Save file")).isEmpty();
                 }, 2),
                 qPrintable(side.client->name));
        QVERIFY2(saveFrom(*side.client, QStringLiteral("Save file"), harness.work.filePath(side.saved),
                          QStringLiteral("Download complete")),
                 qPrintable(side.client->name));
    }
}

void TestDialogClients::eachSideDeletesItsHistory()
{
    const QString cleared = QStringLiteral("ChatModel::clear()");
    const int bobClears = bob.log().count(cleared);
    const int aliceClears = alice.log().count(cleared);
    // Alice, back in the dialog, clears it from the page's menu after confirming.
    click(alice, AliceChats);
    QVERIFY(harness.waitUntil([&] { return shows(alice, HandOverText); }));
    // The page's menu is a window of its own.
    const QPoint aliceMenu = at(alice, Menu);
    QVERIFY(harness.clickUntil(aliceMenu.x(), aliceMenu.y(),
                               [&] { return !harness.otherWindowsOf(alice).isEmpty(); }));
    click(alice, ClearEntry);
    QVERIFY(harness.focusDialog(alice, QStringLiteral("Clear the conversation")));
    harness.key({"Return"});
    QVERIFY(harness.waitUntil([&] { return harness.sent(alice, QStringLiteral("deleteHistory")) == 1; }));
    QVERIFY(harness.waitUntil([&] { return alice.log().count(cleared) > aliceClears; }));
    QVERIFY(harness.waitUntil([&] { return !shows(alice, HandOverText); }));
    // Only her own page: bob's history stays until he clears it himself.
    QTest::qWait(2000);
    QCOMPARE(bob.log().count(cleared), bobClears);

    click(bob, BobChats);
    QVERIFY(harness.waitUntil([&] { return shows(bob, HandOverText); }));
    const QPoint bobMenu = at(bob, Menu);
    QVERIFY(harness.clickUntil(bobMenu.x(), bobMenu.y(),
                               [&] { return !harness.otherWindowsOf(bob).isEmpty(); }));
    harness.key({"Down", "Down", "Return"});
    QVERIFY(harness.focusDialog(bob, QStringLiteral("Clear the conversation")));
    harness.key({"Return"});
    QVERIFY(harness.waitUntil([&] { return harness.sent(bob, QStringLiteral("deleteHistory")) == 1; }));
    QVERIFY(harness.waitUntil([&] { return bob.log().count(cleared) > bobClears; }));
}

void TestDialogClients::nothingSecretInTheLogs()
{
    const QString payloadBase64 = QString::fromLatin1(payload.left(48).toBase64());
    for (const ClientHarness::Client *client : {&alice, &bob}) {
        const QString log = client->log();
        QVERIFY(!log.isEmpty());
        QStringList found = ClientHarness::secretsIn(log, {SdText}, DialogKeys);
        if (log.contains(payloadBase64))
            found << QStringLiteral("file bytes");
        QVERIFY2(found.isEmpty(), qPrintable(client->name + QLatin1String(": ") + found.join(", ")));
    }
}

KORVAIN_SANDBOXED_TEST_MAIN(TestDialogClients)
#include "tst_dialogclients.moc"
