// Chat keys handed over between members, through the test server: carol's client runs here with
// the contact flow and its conversation window, bob is a plain connection that answers as any
// member's client may, and alice, the chat's owner, is away. Carol joined the demo chat after its
// version 1 was made: bob restores that version and carol reads the older history. What bob
// cannot do is choose the key carol's next message goes out under.
#include "DispatchTestMain.h"

#include "LogCapture.h"
#include "ServerFixture.h"
#include "ServerPeer.h"
#include "ShownTexts.h"
#include "chat/ChatModel.h"
#include "chat/ChatView.h"
#include "chat/ContactChatFlow.h"
#include "chat/SystemUndecryptedMessage.h"
#include "chat/UserSimpleMessage.h"
#include "contacts/ZD_Chat.h"
#include "conversations/ChatWidget.h"
#include "conversations/Wnd_MsgHistory.h"
#include "core/crypto/KeyUnwrapQueue.h"
#include "core/crypto/ZD_Crypt.h"
#include "ui/widgets/ZDTextEdit.h"

#include <algorithm>
#include <memory>

namespace {

const int Bob = 1002;
const int Carol = 1003;
const int DemoChat = 5001;
// The demo chat's first key, in the demo fixture, and the owner's second one.
const QByteArray KeyV1 =
    QByteArray::fromHex("c8872b2e13f0486b5083ae1e92db7050453071ceb8bff5e72935b3c1a63d14a4");
const QByteArray KeyV2("second-key-of-the-demo-chat-0002");
const QString Newer = QStringLiteral("under the second key");

int usableVersions(const ZD_Chat *chat)
{
    const auto keys = chat->keys();
    return int(std::count_if(keys.cbegin(), keys.cend(),
                             [](const CLDeclarations::GKData &key) { return key.valid; }));
}

} // namespace

class TestChatKeysAgainstServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aLaterMemberGetsOlderKeysFromAnotherMember();
    void aMemberCannotChooseTheNextKey();
    void aChatSavedFiftyTimesOpensWhole_data();
    void aChatSavedFiftyTimesOpensWhole();

private:
    ChatWidget *openDemoChat();
    // Bob hands carol these versions, each wrapped for her.
    void bobHandsOver(const QHash<int, QByteArray> &keys);
    QJsonObject lastSent(const QString &command) const;

    WSClient *client = nullptr;
    KorvainTestServer *server = nullptr;
    std::unique_ptr<QWidget> parent;
    ContactChatFlow *flow = nullptr;
    std::unique_ptr<ServerTest::Peer> bob;
    QMetaObject::Connection memberFetch;
};

void TestChatKeysAgainstServer::initTestCase()
{
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
    client = WSClient::instance();
}

void TestChatKeysAgainstServer::init()
{
    server = ServerFixture::startServer(this);
    QVERIFY(server);
    // The owner made version 2 when carol joined; only alice and bob hold version 1, and bob
    // wrote under version 2 since.
    TestServerState &state = server->state();
    QCOMPARE(state.addChatKey(DemoChat, KeyV2), 2);
    state.chatKeyHolders[DemoChat].insert(1, {1001, Bob});
    state.addChatRecord(DemoChat, {{"type", "msg"},
                                   {"from", Bob},
                                   {"key_version", 2},
                                   {"msg", TestServerState::encryptedText(Newer, KeyV2)},
                                   {"readed", 1}});

    bob = std::make_unique<ServerTest::Peer>();
    QVERIFY(bob->start(server->port(), QStringLiteral("bob")));
    bob->settle();

    parent = std::make_unique<QWidget>();
    flow = new ContactChatFlow(parent.get());
    memberFetch = connect(ContactList::instance(), &ContactList::requestContactForChat, client,
                          &WSClient::getContactFromServer);
    QVERIFY(ServerFixture::connectAndGreet(client, server));
    QSignalSpy listed(client, &WSClient::contactListReceived);
    client->sendLogin(QStringLiteral("carol"), QStringLiteral("carol-demo-1"));
    QVERIFY(listed.wait(20000));
}

void TestChatKeysAgainstServer::cleanup()
{
    disconnect(memberFetch);
    delete flow;
    flow = nullptr;
    parent.reset();
    bob.reset();
    ServerFixture::reset(client);
    delete server;
    server = nullptr;
}

ChatWidget *TestChatKeysAgainstServer::openDemoChat()
{
    ZD_Chat *chat = ContactList::instance()->findChat(DemoChat);
    if (!chat)
        return nullptr;
    parent->resize(800, 600);
    Wnd_MsgHistory *window = flow->historyWindow;
    window->setParent(parent.get());
    window->resize(800, 600);
    parent->show();
    QApplication::setActiveWindow(parent.get());
    window->openChat(chat, true);
    ChatWidget *page = nullptr;
    return QTest::qWaitFor([&] { return (page = window->chatPage(chat)) != nullptr; }, 20000)
               ? page
               : nullptr;
}

void TestChatKeysAgainstServer::bobHandsOver(const QHash<int, QByteArray> &keys)
{
    const QString carolsKey = server->state().account(Carol)->publicKey;
    QJsonObject wrapped;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        wrapped.insert(QString::number(it.key()),
                       QJsonObject{{"date", "1718000000"},
                                   {"key", TestServerState::wrapKey(it.value(), carolsKey)}});
    bob->send(QStringLiteral("chatSendGK"),
              {{"chat_id", DemoChat}, {"to", Carol}, {"u_keys", wrapped}});
}

QJsonObject TestChatKeysAgainstServer::lastSent(const QString &command) const
{
    const QVector<KorvainTestServer::Frame> frames = server->frames(command);
    return frames.isEmpty() ? QJsonObject() : frames.constLast().object;
}

// Carol's client finds the older records closed and asks; bob, not the owner, answers with the
// versions he holds. Carol's page opens them and her next message goes out under version 2.
void TestChatKeysAgainstServer::aLaterMemberGetsOlderKeysFromAnotherMember()
{
    ChatWidget *page = openDemoChat();
    QVERIFY(page);
    ZD_Chat *chat = ContactList::instance()->findChat(DemoChat);
    QTRY_VERIFY_WITH_TIMEOUT(shownTexts(page->chatModel()).contains(Newer), 20000);
    QVERIFY(shownTexts(page->chatModel()).contains(QStringLiteral("undecrypted")));
    QCOMPARE(chat->keys().keys(), QList<int>{2});

    emit page->chatView()->requestGk();
    const QJsonObject request = bob->take(QStringLiteral("chat_gk_request"));
    QCOMPARE(request.value("from").toInt(), Carol);
    bobHandsOver({{1, KeyV1}, {2, KeyV2}});

    // The page is built again and reads every record.
    QTRY_VERIFY_WITH_TIMEOUT(chat->keys().contains(1), 20000);
    QCOMPARE(chat->keys().value(1).key, KeyV1);
    QTRY_VERIFY_WITH_TIMEOUT((page = flow->historyWindow->chatPage(chat)) &&
                                 shownTexts(page->chatModel()).contains(Newer),
                             20000);
    const QStringList shown = shownTexts(page->chatModel());
    QVERIFY2(!shown.contains(QStringLiteral("undecrypted")), qPrintable(shown.join(" | ")));
    QVERIFY(shown.size() > 2);

    page->textField()->setPlainText(QStringLiteral("thanks, bob"));
    emit page->textField()->sgReturnPressed();
    QTRY_VERIFY_WITH_TIMEOUT(!lastSent(QStringLiteral("chatSendMsg")).isEmpty(), 20000);
    QCOMPARE(lastSent(QStringLiteral("chatSendMsg")).value("key_version").toInt(), 2);
}

// Bob hands over a version the owner never made and another key for version 2: carol's next
// message is still under the owner's version 2, and what was written under it still opens.
void TestChatKeysAgainstServer::aMemberCannotChooseTheNextKey()
{
    server->state().chatKeyHolders.clear();
    ChatWidget *page = openDemoChat();
    QVERIFY(page);
    ZD_Chat *chat = ContactList::instance()->findChat(DemoChat);
    QTRY_VERIFY_WITH_TIMEOUT(shownTexts(page->chatModel()).contains(Newer), 20000);
    QCOMPARE(chat->keys().keys().size(), 2);

    const QByteArray bobsOwn("a-key-bob-made-up-for-version-3!");
    const QByteArray forged("another-key-for-the-version-two!");
    LogCapture log;
    // Counted once the window has taken the hand-over: it was connected first.
    QObject watch;
    int handedOver = 0;
    connect(client, &WSClient::chat_gk_sent, &watch,
            [&handedOver](QJsonObject *) { ++handedOver; });
    bobHandsOver({{3, bobsOwn}, {2, forged}});
    QTRY_COMPARE_WITH_TIMEOUT(handedOver, 1, 20000);
    QCOMPARE(chat->lastKeyVersion(), 2);
    QCOMPARE(chat->lastKey(), KeyV2);
    // Both refusals in one line.
    const QStringList dropped = log.lines().filter(QStringLiteral("dropped"));
    QCOMPARE(dropped.size(), 1);
    QVERIFY2(dropped.first().contains(QStringLiteral("key versions 2, 3 ")),
             qPrintable(dropped.first()));

    QTRY_VERIFY_WITH_TIMEOUT((page = flow->historyWindow->chatPage(chat)) &&
                                 shownTexts(page->chatModel()).contains(Newer),
                             20000);
    const QString text = QStringLiteral("for members only");
    page->textField()->setPlainText(text);
    emit page->textField()->sgReturnPressed();
    QTRY_VERIFY_WITH_TIMEOUT(!lastSent(QStringLiteral("chatSendMsg")).isEmpty(), 20000);
    const QJsonObject sent = lastSent(QStringLiteral("chatSendMsg"));
    QCOMPARE(sent.value("key_version").toInt(), 2);
    QCOMPARE(
        ZD_Crypt::decrypt(QByteArray::fromBase64(sent.value("msg").toString().toLatin1()), KeyV2),
        text.toUtf8());
    // Nothing of the keys in the log.
    for (const QString &line : log.lines()) {
        for (const QByteArray &key : {KeyV2, bobsOwn, forged})
            QVERIFY2(!line.contains(QString::fromLatin1(key)) &&
                         !line.contains(QString::fromLatin1(key.toHex())) &&
                         !line.contains(QString::fromLatin1(key.toBase64())),
                     qPrintable(line));
    }
}

void TestChatKeysAgainstServer::aChatSavedFiftyTimesOpensWhole_data()
{
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("the server's key reply") << false;
    QTest::newRow("a member's hand-over") << true;
}

// The owner saved the chat fifty times. Whether carol's key reply carries all fifty versions, or
// bob hands her the forty-nine the server keeps for him and alice alone, her client reads a few
// in the turn the frame arrives in and the rest in the turns after: she ends with every version,
// and no record stays closed for the bound on a turn's decryptions.
void TestChatKeysAgainstServer::aChatSavedFiftyTimesOpensWhole()
{
    QFETCH(bool, handedOver);
    TestServerState &state = server->state();
    QHash<int, QByteArray> keys{{1, KeyV1}, {2, KeyV2}};
    for (int version = 3; version <= 50; ++version) {
        keys.insert(version, QByteArray("key-of-the-chat-as-saved-the-")
                                 .append(QByteArray::number(version).rightJustified(3, '0')));
        QCOMPARE(state.addChatKey(DemoChat, keys.value(version)), version);
    }
    state.chatKeyHolders.clear();
    for (int version = 1; handedOver && version < 50; ++version)
        state.chatKeyHolders[DemoChat].insert(version, {1001, Bob});
    QStringList written;
    for (const int version : {1, 10, 25, 40, 49, 50}) {
        written << QStringLiteral("written under version %1").arg(version);
        state.addChatRecord(
            DemoChat, {{"type", "msg"},
                       {"from", Bob},
                       {"key_version", version},
                       {"msg", TestServerState::encryptedText(written.last(), keys.value(version))},
                       {"readed", 1}});
    }
    // What each frame with keys costs in the turn it arrives in, counted once the client's own
    // handler has taken it (its connection came first).
    const int before = ZD_Crypt::instance()->privateKeyDecryptions();
    QList<int> perFrame;
    QObject watch;
    const auto count = [&perFrame, before](QJsonObject *) {
        perFrame << ZD_Crypt::instance()->privateKeyDecryptions() - before;
    };
    connect(client, &WSClient::group_key, &watch, count);
    connect(client, &WSClient::chat_gk_sent, &watch, count);

    ChatWidget *page = openDemoChat();
    QVERIFY(page);
    ZD_Chat *chat = ContactList::instance()->findChat(DemoChat);
    if (handedOver) {
        QTRY_VERIFY_WITH_TIMEOUT(shownTexts(page->chatModel()).contains(written.last()), 20000);
        QCOMPARE(chat->keys().keys(), QList<int>{50});
        emit page->chatView()->requestGk();
        bob->take(QStringLiteral("chat_gk_request"));
        QHash<int, QByteArray> older = keys;
        older.remove(50);
        bobHandsOver(older);
    }
    QTRY_COMPARE_WITH_TIMEOUT(usableVersions(chat), 50, 20000);
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        QCOMPARE(chat->keys().value(it.key()).key, it.value());
    QCOMPARE(perFrame.size(), handedOver ? 2 : 1);
    QVERIFY2(perFrame.last() - (handedOver ? perFrame.first() : 0) <= KeyUnwrapQueue::MostPerTurn,
             qPrintable(QString::number(perFrame.last())));

    QTRY_VERIFY_WITH_TIMEOUT((page = flow->historyWindow->chatPage(chat)) &&
                                 shownTexts(page->chatModel()).contains(written.last()),
                             20000);
    const QStringList shown = shownTexts(page->chatModel());
    for (const QString &text : written)
        QVERIFY2(shown.contains(text), qPrintable(text));
    QVERIFY2(!shown.contains(QStringLiteral("undecrypted")), qPrintable(shown.join(" | ")));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestChatKeysAgainstServer)
#include "tst_chatkeysagainstserver.moc"
