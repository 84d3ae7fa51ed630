// The test server's chat commands beyond text and history, driven by plain WebSocket clients
// logged in as alice (1001, owner of the demo chat 5001 with bob), bob (1002), carol (1003) and
// dave (1004, in no chat): what each member hears of a saved chat, a key request, a hand-over
// and a removal; hand-overs pass between members only.
#include "KorvainTestServer.h"
#include "ServerPeer.h"
#include "SandboxTestMain.h"

#include <QJsonArray>

#include <memory>

namespace {

using ServerTest::Peer;

const int Alice = 1001;
const int Bob = 1002;
const int Carol = 1003;
const int Dave = 1004;
const int DemoChat = 5001;

// One member's entry in the "users" of a chatSave. The text stands for a key already wrapped for
// that member, and the tests expect the server to hand it on unchanged.
QJsonObject wrapped(const char *text)
{
    return QJsonObject{{"key", text}};
}

} // namespace

// Qt Test runs init() and cleanup() around each test, and around each row of a data-driven one, so
// changes to the server's state do not carry over. The tests send a command as one peer and take()
// what the others hear; an empty object from take() means that nothing came in the time given.
class TestChatAnswers : public QObject {
    Q_OBJECT
    KorvainTestServer *server = nullptr;
    std::unique_ptr<Peer> alice;
    std::unique_ptr<Peer> bob;
    std::unique_ptr<Peer> carol;
    std::unique_ptr<Peer> dave;

    // An id other than the first three gives dave, an unknown one included.
    Peer *peer(int id) const
    {
        return id == Alice   ? alice.get()
               : id == Bob   ? bob.get()
               : id == Carol ? carol.get()
                             : dave.get();
    }

private slots:
    void init();
    void cleanup();
    void savedChatReachesEveryMemberWithItsKey();
    void onlyTheOwnerChangesAChat();
    void keyRequestAndHandOver();
    void handOversPassBetweenMembersOnly_data();
    void handOversPassBetweenMembersOnly();
    void aWithheldKeyIsOnlyWhatWasHandedOver();
    void aHandOverKeepsOnlyVersionsTheMemberLacks();
    void removalByTheSenderOnly();
};

void TestChatAnswers::init()
{
    // When this check fails, Qt Test skips the test function instead of running it with peers that
    // are not there.
    QVERIFY(ServerTest::startDemo(
        server, this, {{&alice, "alice"}, {&bob, "bob"}, {&carol, "carol"}, {&dave, "dave"}}));
}

void TestChatAnswers::cleanup()
{
    // The peers go while their server still exists. If init() failed before a server was made,
    // deleting the null pointer does nothing.
    alice.reset();
    bob.reset();
    carol.reset();
    dave.reset();
    delete server;
    server = nullptr;
}

void TestChatAnswers::savedChatReachesEveryMemberWithItsKey()
{
    // Id 0 asks for a new chat. The sender lists herself too, since "users" gives both the members
    // and their keys.
    alice->send("chatSave", {{"chat_id", 0},
                             {"chat_name", "Trio"},
                             {"users", QJsonObject{{"1001", wrapped("YWxpY2U=")},
                                                   {"1002", wrapped("Ym9i")},
                                                   {"1003", wrapped("Y2Fyb2w=")}}},
                             {"info", QJsonObject{{"chat_icon", "data:image/png;base64,AAAA"}}}});
    const QJsonObject toBob = bob->take("chat_update");
    const QJsonObject toCarol = carol->take("chat_update");
    const QJsonObject toAlice = alice->take("chat_update");
    // The three updates differ in group_key: a member gets the copy wrapped for them and not the
    // others'.
    QCOMPARE(toBob.value("group_key").toString(), QStringLiteral("Ym9i"));
    QCOMPARE(toCarol.value("group_key").toString(), QStringLiteral("Y2Fyb2w="));
    QCOMPARE(toAlice.value("group_key").toString(), QStringLiteral("YWxpY2U="));
    const QJsonObject chat = toBob.value("chat").toObject();
    const int chatId = chat.value("id").toInt();
    QVERIFY(chatId > DemoChat);
    QCOMPARE(chat.value("owner").toInt(), Alice);
    // The extra parentheses keep the preprocessor from splitting the array at its commas. The
    // order of the ids is compared as well.
    QCOMPARE(chat.value("users").toArray(), (QJsonArray{Alice, Bob, Carol}));
    // The info went out as an object but comes back as a string, so the icon is looked for in the
    // text.
    QVERIFY(chat.value("info").toString().contains("data:image/png;base64,AAAA"));
    QCOMPARE(toBob.value("key_version").toInt(), 1);

    // The member's wrapped copy is served when asked again.
    bob->send("getChatKey", {{"chat_id", chatId}, {"action_id", 7}});
    const QJsonObject keys = bob->take("group_key");
    QCOMPARE(keys.value("action_id").toInt(), 7);
    // Versions are named "1_v", "2_v" and so on in this answer, while key_version in chat_update
    // is a plain number.
    QCOMPARE(keys.value("group_keys").toObject().value("1_v").toObject().value("group_key"),
             QJsonValue("Ym9i"));

    // Saved again without carol: she loses it, the others get the next version.
    alice->send("chatSave", {{"chat_id", chatId},
                             {"chat_name", "Duo+"},
                             {"users", QJsonObject{{"1001", wrapped("YTI=")},
                                                   {"1002", wrapped("YjI=")},
                                                   {"1004", wrapped("ZDI=")}}}});
    // Dave takes carol's place, so three members are listed again. She hears only of the removal,
    // while bob gets his new key as version 2.
    QCOMPARE(carol->take("chat_removed").value("chat_id").toInt(), chatId);
    const QJsonObject again = bob->take("chat_update");
    QCOMPARE(again.value("key_version").toInt(), 2);
    QCOMPARE(again.value("chat").toObject().value("name").toString(), QStringLiteral("Duo+"));
}

void TestChatAnswers::onlyTheOwnerChangesAChat()
{
    // Bob is a member, and he lists three members with keys that are not empty, so his not being
    // the owner is what is left to refuse the save.
    bob->send("chatSave", {{"chat_id", DemoChat},
                           {"chat_name", "Mine now"},
                           {"users", QJsonObject{{"1001", wrapped("YQ==")},
                                                 {"1002", wrapped("Yg==")},
                                                 {"1003", wrapped("Yw==")}}}});
    // Fewer than three members, or an empty key, make nothing either.
    alice->send("chatSave", {{"chat_id", 0},
                             {"chat_name", "Two"},
                             {"users", QJsonObject{{"1001", wrapped("YQ==")},
                                                   {"1002", wrapped("")},
                                                   {"1003", wrapped("Yw==")}}}});
    // Alice and bob are listed in both saves, so an update from either would reach them. Bob's
    // wait can be shorter, because the time alice waited has already passed for him too.
    QVERIFY(alice->take("chat_update", 500).isEmpty());
    QVERIFY(bob->take("chat_update", 100).isEmpty());
}

void TestChatAnswers::keyRequestAndHandOver()
{
    // The demo chat may start with unread records, so the checks compare against these counts.
    // Starting from 0 and 0, alice and bob stand at 1 and 0 after the request, 1 and 1 after the
    // hand-over, and bob is back at 0 after reading.
    const int aliceUnread = server->state().unreadCount(Alice, "chat", DemoChat);
    const int bobUnread = server->state().unreadCount(Bob, "chat", DemoChat);
    // The request names no addressee; the "to" checked below shows that it goes to the chat's
    // owner.
    bob->send("requestChatGKs", {{"chat_id", DemoChat}});
    const QJsonObject request = alice->take("chat_gk_request");
    QCOMPARE(request.value("chat_id").toInt(), DemoChat);
    QCOMPARE(request.value("from").toInt(), Bob);
    QCOMPARE(request.value("to").toInt(), Alice);
    QVERIFY(request.value("msg_id").toInt() > 0);
    // Key records count unread for the members they reach, not for their sender.
    QCOMPARE(server->state().unreadCount(Alice, "chat", DemoChat), aliceUnread + 1);
    QCOMPARE(server->state().unreadCount(Bob, "chat", DemoChat), bobUnread);

    // A hand-over keys its entries by the bare version number, "1", not by the "1_v" of a
    // group_key answer.
    const QJsonObject keys{{"1", QJsonObject{{"date", "1718000000"}, {"key", "d3JhcHBlZA=="}}}};
    alice->send("chatSendGK", {{"chat_id", DemoChat}, {"to", Bob}, {"u_keys", keys}});
    const QJsonObject sent = bob->take("chat_gk_sent");
    QCOMPARE(sent.value("keys").toObject(), keys);
    QCOMPARE(sent.value("from").toInt(), Alice);
    // The sender does not get the keys back. That she hears of her own hand-over at all is checked
    // in handOversPassBetweenMembersOnly().
    QVERIFY(!alice->take("chat_gk_sent").contains("keys"));
    QCOMPARE(server->state().unreadCount(Bob, "chat", DemoChat), bobUnread + 1);
    QCOMPARE(server->state().unreadCount(Alice, "chat", DemoChat), aliceUnread + 1);
    // Marks just the hand-over as read, by the msg_id bob received with it, which takes his count
    // back to where it began.
    bob->send("sendReadedChat", {{"chat_id", DemoChat}, {"msg_ids", QJsonArray{sent.value("msg_id")}}});
    QCOMPARE(bob->take("unread_updated").value("count").toInt(), bobUnread);
}

// The rows take each side in turn out of the chat, and "relayed" sets both the expected result and
// how long the test waits.
void TestChatAnswers::handOversPassBetweenMembersOnly_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("relayed");
    QTest::newRow("owner to member") << Alice << Bob << true;
    // Neither of the two owns the chat: membership is enough to hand a key over.
    QTest::newRow("member to member") << Bob << Carol << true;
    QTest::newRow("from outside the chat") << Dave << Bob << false;
    QTest::newRow("to outside the chat") << Alice << Dave << false;
}

void TestChatAnswers::handOversPassBetweenMembersOnly()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, relayed);
    const int records = server->state().chatHistory.value(DemoChat).size();
    const QJsonObject keys{{"1", QJsonObject{{"date", "1718000000"}, {"key", "d3JhcHBlZA=="}}}};
    peer(from)->send("chatSendGK", {{"chat_id", DemoChat}, {"to", to}, {"u_keys", keys}});
    // A refused hand-over has to wait out the whole time, so that case gets the short limit; an
    // expected one gets room for a slow machine.
    const QJsonObject received = peer(to)->take("chat_gk_sent", relayed ? 10000 : 500);
    // When nothing came, value("keys") of the empty object turns into an empty object too, so one
    // comparison serves both cases.
    QCOMPARE(received.value("keys").toObject(), relayed ? keys : QJsonObject());
    QCOMPARE(peer(from)->take("chat_gk_sent", relayed ? 10000 : 100).isEmpty(), !relayed);
    // A relayed hand-over adds one record to the chat's history, although both sides hear of it; a
    // refused one adds none.
    QCOMPARE(server->state().chatHistory.value(DemoChat).size(), records + (relayed ? 1 : 0));
}

void TestChatAnswers::aWithheldKeyIsOnlyWhatWasHandedOver()
{
    TestServerState::Account *account = server->state().account(Carol);
    QVERIFY(account);
    const int at = TestServerState::indexOfId(account->chats, DemoChat);
    QVERIFY(at >= 0);
    // at() gives a copy of the entry, so the changed object has to be put back with replace() for
    // the server to see it.
    QJsonObject entry = account->chats.at(at).toObject();
    entry.insert("key_withheld", true);
    account->chats.replace(at, entry);

    // Tells silence from an answer without keys: silence gives {"no answer": true}, so comparing
    // with an empty object passes only if the server did reply.
    const auto keysOf = [](Peer &peer, int action) {
        peer.send("getChatKey", {{"chat_id", DemoChat}, {"action_id", action}});
        const QJsonObject answer = peer.take("group_key");
        return answer.isEmpty() ? QJsonObject{{"no answer", true}}
                                : answer.value("group_keys").toObject();
    };
    QCOMPARE(keysOf(*carol, 3), QJsonObject());
    // The mark sits in carol's own chat entry, so bob is still served version 1.
    QVERIFY(keysOf(*bob, 4).contains("1_v"));

    const QJsonObject keys{{"1", QJsonObject{{"date", "1718000000"}, {"key", "d3JhcHBlZA=="}}}};
    bob->send("chatSendGK", {{"chat_id", DemoChat}, {"to", Carol}, {"u_keys", keys}});
    // Waits until the hand-over has come through before asking again; otherwise the next answer
    // might not include it yet.
    QVERIFY(!carol->take("chat_gk_sent").isEmpty());
    const QJsonObject held = keysOf(*carol, 5);
    // What was sent under "1" is served as "1_v", with the very text bob gave.
    QCOMPARE(held.keys(), QStringList{"1_v"});
    QCOMPARE(held.value("1_v").toObject().value("group_key"), QJsonValue("d3JhcHBlZA=="));
}

// Carol joined after version 1: the server serves her version 2 only. What bob hands her is kept
// for versions the chat has that she is not served; never a version the owner did not make, nor
// in place of the server's copy.
void TestChatAnswers::aHandOverKeepsOnlyVersionsTheMemberLacks()
{
    TestServerState &state = server->state();
    // The chat now has versions 1 and 2. Naming alice and bob as the holders of version 1 leaves
    // carol out of it, which the first keysOf() confirms before the hand-over.
    state.addChatKey(DemoChat, QByteArray(32, '2'));
    state.chatKeyHolders[DemoChat].insert(1, {Alice, Bob});
    const auto keysOf = [](Peer &peer, int action) {
        peer.send("getChatKey", {{"chat_id", DemoChat}, {"action_id", action}});
        return peer.take("group_key").value("group_keys").toObject();
    };
    QCOMPARE(keysOf(*carol, 3).keys(), QStringList{"2_v"});

    const auto entry = [](const char *wrapped) {
        return QJsonObject{{"date", "1718000000"}, {"key", wrapped}};
    };
    // One entry for each case: version 1 carol lacks, version 2 she is already served, and version
    // 3 the chat does not have.
    const QJsonObject keys{{"1", entry("b25l")}, {"2", entry("dHdv")}, {"3", entry("dGhyZWU=")}};
    bob->send("chatSendGK", {{"chat_id", DemoChat}, {"to", Carol}, {"u_keys", keys}});
    // The relay passes on all three entries untouched; the selection shows only in what getChatKey
    // serves afterwards.
    QCOMPARE(carol->take("chat_gk_sent").value("keys").toObject(), keys);
    const QJsonObject held = keysOf(*carol, 5);
    // Version 3 is absent. QJsonObject keeps its keys sorted, so the order of this list is fixed.
    QCOMPARE(held.keys(), (QStringList{"1_v", "2_v"}));
    QCOMPARE(held.value("1_v").toObject().value("group_key"), QJsonValue("b25l"));
    // The text of the server's own copy is not known here, so it is enough that there is one and
    // that it is not bob's.
    const QString two = held.value("2_v").toObject().value("group_key").toString();
    QVERIFY(!two.isEmpty() && two != QStringLiteral("dHdv"));
}

void TestChatAnswers::removalByTheSenderOnly()
{
    alice->send("chatSendMsg", {{"chat_id", DemoChat}, {"msg", "Y2lwaGVy"}, {"crypted", 1},
                                {"key_version", 1}});
    // Taking the id from bob's copy also makes sure that the message has been delivered before its
    // removal is tried.
    const int id = bob->take("chat_msg").value("msg_id").toInt();
    QVERIFY(id > 0);
    bob->send("removeChatMsgById", {{"chat_id", DemoChat}, {"msg_id", id}});
    // Bob is a member but did not send the message. He hears of no removal, and the record is
    // still the last in the history.
    QVERIFY(bob->take("remove_chat_msg_by_id", 500).isEmpty());
    QCOMPARE(server->state().chatHistory.value(DemoChat).last().value("msg_id").toInt(), id);
    alice->send("removeChatMsgById", {{"chat_id", DemoChat}, {"msg_id", id}});
    // Bob's attempt produced no such frame, so this one comes from alice's request, as its "from"
    // confirms.
    const QJsonObject removed = bob->take("remove_chat_msg_by_id");
    QCOMPARE(removed.value("msg_id").toInt(), id);
    QCOMPARE(removed.value("from").toInt(), Alice);
    QCOMPARE(alice->take("remove_chat_msg_by_id").value("msg_id").toInt(), id);
    // last() needs a history that is not empty, so this relies on the demo chat holding a record
    // besides the removed one.
    QVERIFY(server->state().chatHistory.value(DemoChat).last().value("msg_id").toInt() != id);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestChatAnswers)
#include "tst_chatanswers.moc"
