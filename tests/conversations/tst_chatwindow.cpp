// The window of open conversations with group chats: which chat page a notification reaches,
// with which read flag, and which chat's unread counter it raises; notifications of anyone the
// chat's record does not name; keys handed over by a member, with or without a page, and never
// as the key the next message goes out under; clearing and removal.
#include "SandboxTestMain.h"

#include "ChatFixtures.h"

#include "LogCapture.h"
#include "chat/ChatView.h"
#include "contacts/ContactList.h"
#include "ui/widgets/ZDTextEdit.h"

#include <QElapsedTimer>
#include <QSignalSpy>

using namespace groupchat;
using KeyTable = QHash<int, QByteArray>;

namespace {

const int BorisId = 6; // a member who does not own the chat
const int VeraId = 7;  // a contact outside it
const QByteArray ChatKeyV0("version-zero-key-of-the-chat-000");
const QByteArray ChatKeyV3("version-three-key-of-the-chat-03");
const QByteArray Forged("a-key-the-owner-never-made-0042!");

QString wrapped(const QByteArray &key)
{
    return QString::fromLatin1(wrapFor(AlicePubFile, key));
}

QJsonObject keyEntry(const QString &wrappedKey)
{
    return QJsonObject{{"date", "2024-06-01 12:00:00"}, {"key", wrappedKey}};
}

QJsonObject handOver(int from, const QJsonObject &keys, int id = 70)
{
    return QJsonObject{{"command", "chat_gk_sent"},
                       {"chat_id", ProjectId},
                       {"from", from},
                       {"to", OwnId},
                       {"msg_id", id},
                       {"receivedtime", 1718000400},
                       {"keys", keys}};
}

QJsonObject groupKeyReply(int chatId, const QByteArray &key, int actionId)
{
    return QJsonObject{
        {"command", "group_key"},
        {"your_id", OwnId},
        {"from", OwnId},
        {"chat_id", chatId},
        {"group_keys",
         QJsonObject{{"1ab", QJsonObject{{"group_key", QString::fromLatin1(wrapFor(AlicePubFile, key))},
                                         {"gdate", 1718000000}}}}},
        {"action_id", actionId}};
}

// The server's records as the log-in road brings them: the fixture's list, with `joined` in the
// Project chat when given, and the unread counters.
void recordsArrive(int joined = 0)
{
    QJsonObject records = fixtures::readJson(QStringLiteral("../contacts/contact_list.json"));
    records.insert("command", "contact_list");
    if (joined != 0) {
        QJsonArray chats = records.value("chats").toArray();
        for (int i = 0; i < chats.size(); ++i) {
            QJsonObject record = chats.at(i).toObject();
            if (record.value("id").toInt() != ProjectId)
                continue;
            QJsonArray users = record.value("users").toArray();
            users.append(joined);
            record.insert("users", users);
            chats.replace(i, record);
        }
        records.insert("chats", chats);
    }
    // The server counted what the client counted: its counters are the whole count.
    QJsonObject users;
    QJsonObject chats;
    for (const ZD_User *user : ContactList::instance()->users())
        if (user->unreadCount() != 0)
            users.insert(QString::number(user->id()), user->unreadCount());
    for (const ZD_Chat *chat : ContactList::instance()->chats())
        if (chat->unreadCount() != 0)
            chats.insert(QString::number(chat->id()), chat->unreadCount());
    inject(records);
    inject(QJsonObject{{"command", "unreaded"},
                       {"info", QJsonObject{{"user", users}, {"chat", chats}}}});
    settle();
}

} // namespace

class TestChatWindow : public QObject {
    Q_OBJECT
    Fixture fixture;

    void arrange(Front front) { fixture.arrange(front, [this] { openGroup(fixture, ProjectId); }); }

private slots:
    void init() { fixture.start(); }
    void cleanup() { fixture.stop(); }

    void chatRouting_data();
    void chatRouting();
    void aNonMemberIsNobodyInTheChat_data();
    void aNonMemberIsNobodyInTheChat();
    void aFloodOfStrangersLeavesAMembersMessage_data();
    void aFloodOfStrangersLeavesAMembersMessage();
    void theRecordsAreAskedForOnceAtATime();
    void historyClearedByTextIdOnly_data();
    void historyClearedByTextIdOnly();
    void removedChatLeaves();
    void numbersPastAnIdNameNobody_data();
    void numbersPastAnIdNameNobody();
    void keysFromAMember_data();
    void keysFromAMember();
    void aHandOverNeverChoosesTheSendingKey();
    void aHandOverWaitsForTheServersKeys_data();
    void aHandOverWaitsForTheServersKeys();
    void keyReplyForAnotherChatLeavesTheFooterDisabled();
    void chatPageSignalsBecomeCommands();
    void openingTheInformationPage();
    void unreadChatsKeepTheWindowBlinking_data();
    void aClosedTabGetsNothing_data();
    void aClosedTabGetsNothing();
    void unreadChatsKeepTheWindowBlinking();
    void countersAtTheirLimitsStepInRange_data();
    void countersAtTheirLimitsStepInRange();
};

void TestChatWindow::chatRouting_data()
{
    QTest::addColumn<int>("front");
    QTest::addColumn<QJsonObject>("frame");
    QTest::addColumn<int>("unreadAdded");
    QTest::addColumn<QList<int>>("readAtOnce");
    QTest::addColumn<bool>("shownOnPage");

    const QJsonObject message = chatRecord(41, QStringLiteral("всем привет"), ChatKeyV2, 2);
    const QJsonObject own = chatRecord(42, QStringLiteral("моё"), ChatKeyV2, 2, OwnId);
    QJsonObject request{{"command", "chat_gk_request"}, {"msg_id", 43}, {"chat_id", ProjectId},
                        {"from", AnnaId}, {"to", OwnId}, {"receivedtime", 1718000100}};
    QJsonObject removal{{"command", "remove_chat_msg_by_id"}, {"msg_id", 41},
                        {"chat_id", ProjectId}, {"from", AnnaId}, {"receivedtime", 1718000100}};
    QJsonObject elsewhere = message;
    elsewhere.insert("chat_id", 999);
    using L = QList<int>;
    QTest::newRow("in front") << int(PageInFront) << message << 0 << L{41} << true;
    QTest::newRow("another page current") << int(OtherPageCurrent) << message << 1 << L{} << true;
    QTest::newRow("no active window") << int(NoActiveWindow) << message << 1 << L{} << true;
    QTest::newRow("no page") << int(PageClosed) << message << 1 << L{} << false;
    QTest::newRow("own message") << int(OtherPageCurrent) << own << 0 << L{} << true;
    QTest::newRow("own message in front") << int(PageInFront) << own << 0 << L{42} << true;
    QTest::newRow("key request") << int(OtherPageCurrent) << request << 1 << L{} << true;
    QTest::newRow("removal is no history item") << int(OtherPageCurrent) << removal << 0 << L{}
                                                << false;
    QTest::newRow("unknown chat") << int(OtherPageCurrent) << elsewhere << 0 << L{} << false;
}

void TestChatWindow::chatRouting()
{
    QFETCH(int, front);
    QFETCH(QJsonObject, frame);
    QFETCH(int, unreadAdded);
    QFETCH(QList<int>, readAtOnce);
    QFETCH(bool, shownOnPage);

    arrange(Front(front));
    ZD_Chat *project = chat(ProjectId);
    const int before = project->unreadCount();
    ChatWidget *page = fixture.window()->chatPage(project);
    inject(frame);

    QCOMPARE(project->unreadCount() - before, unreadAdded);
    QCOMPARE(receiptIds(fixture.take(QStringLiteral("sendReadedChat"))), readAtOnce);
    QCOMPARE(fixture.window()->blinkTimer()->isActive(), unreadAdded > 0);
    if (page) {
        bool shown = false;
        for (BaseMessage *message : messagesOf(page->chatModel()))
            shown = shown || message->id == frame.value("msg_id").toInt();
        QCOMPARE(shown, shownOnPage);
    }
    // Nothing asks for keys: every item here can be read.
    QVERIFY(fixture.take(QStringLiteral("getChatKey")).isEmpty());
}

void TestChatWindow::aNonMemberIsNobodyInTheChat_data()
{
    QTest::addColumn<QJsonObject>("frame");
    QJsonObject message = chatRecord(50, QStringLiteral("я тоже тут"), ChatKeyV2, 2, VeraId);
    QJsonObject request{{"command", "chat_gk_request"},
                        {"msg_id", 51},
                        {"chat_id", ProjectId},
                        {"from", VeraId},
                        {"to", OwnId},
                        {"receivedtime", 1718000100}};
    QJsonObject removal{{"command", "remove_chat_msg_by_id"},
                        {"msg_id", 41},
                        {"chat_id", ProjectId},
                        {"from", VeraId},
                        {"receivedtime", 1718000100}};
    QTest::newRow("message") << message;
    QTest::newRow("key request") << request;
    QTest::newRow("removal of a member's message") << removal;
}

// A contact who is no member writes, asks for the keys or removes a member's message: the server
// is asked for its records, and once its record of the chat has come without her, none of it
// reaches the page or the counters, she does not become a member, and keys never go to her.
void TestChatWindow::aNonMemberIsNobodyInTheChat()
{
    QFETCH(QJsonObject, frame);
    arrange(OtherPageCurrent);
    ZD_Chat *project = chat(ProjectId);
    ZD_User *vera = fixture.user(VeraId);
    vera->setPublicKey(fileBytes(BobPubFile));
    ChatWidget *page = fixture.window()->chatPage(project);
    inject(chatRecord(41, QStringLiteral("от Анны"), ChatKeyV2, 2));
    const int unread = project->unreadCount();
    const QDateTime lastTime = project->lastMessageTime();
    const QStringList shown = shownTexts(page->chatModel());
    const int members = project->members().size();
    LogCapture log;

    fixture.take(QStringLiteral("getContactList"));
    inject(frame);
    QCOMPARE(fixture.take(QStringLiteral("getContactList")).size(), 1);
    QVERIFY(log.lines().filter(QStringLiteral("non-member")).isEmpty());
    QCOMPARE(project->unreadCount(), unread);
    QCOMPARE(project->lastMessageTime(), lastTime);
    QCOMPARE(shownTexts(page->chatModel()), shown);
    // The server's records come back as they were: the chat without her.
    recordsArrive();
    QTRY_COMPARE(log.lines().filter(QStringLiteral("non-member")).size(), 1);
    QCOMPARE(project->unreadCount(), unread);
    QCOMPARE(shownTexts(page->chatModel()), shown);
    QCOMPARE(project->members().size(), members);
    QVERIFY(!project->members().contains(vera));
    QVERIFY(!project->hasMember(VeraId));
    // Sending her the keys, as an answer to her request would, sends nothing.
    emit page->chatView()->sendGk(VeraId);
    QVERIFY(fixture.take(QStringLiteral("chatSendGK")).isEmpty());
    QVERIFY(fixture.take(QStringLiteral("getPublicKey")).isEmpty());
}

void TestChatWindow::aFloodOfStrangersLeavesAMembersMessage_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("size");
    QTest::newRow("a flood before") << 250 << 0 << 100;
    QTest::newRow("a flood before and after") << 250 << 250 << 100;
    QTest::newRow("large notifications before and after") << 5 << 5 << (1 << 20);
}

// Vera joined the chat a moment ago, and the record held lacks her: her message waits for the
// server's records among a flood from somebody the chat never had. What waits stays within its
// count and bytes, her message among it, and it is shown once the records name her.
void TestChatWindow::aFloodOfStrangersLeavesAMembersMessage()
{
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(int, size);
    arrange(PageInFront);
    ChatWidget *page = fixture.window()->chatPage(chat(ProjectId));
    QVERIFY(page);
    Wnd_MsgHistory *window = fixture.window();
    const QString filler(size, QLatin1Char('A'));
    int id = 1000;
    int mostCount = 0;
    qint64 mostBytes = 0;
    const auto stranger = [&] {
        inject(QJsonObject{{"command", "chat_msg"},
                           {"msg_id", ++id},
                           {"chat_id", ProjectId},
                           {"from", 4242},
                           {"to", OwnId},
                           {"receivedtime", 1718000000 + id},
                           {"key_version", 2},
                           {"crypted", 1},
                           {"msg", filler}});
        settle();
        mostCount = qMax(mostCount, window->heldCount());
        mostBytes = qMax(mostBytes, window->heldSize());
    };
    for (int i = 0; i < before; ++i)
        stranger();
    const QString text = QStringLiteral("я теперь с вами");
    inject(chatRecord(77, text, ChatKeyV2, 2, VeraId));
    settle();
    for (int i = 0; i < after; ++i)
        stranger();
    QVERIFY(!shownTexts(page->chatModel()).contains(text));
    QVERIFY2(mostCount <= Wnd_MsgHistory::MostHeld, qPrintable(QString::number(mostCount)));
    QVERIFY2(mostBytes <= Wnd_MsgHistory::MostHeldBytes, qPrintable(QString::number(mostBytes)));
    QCOMPARE(fixture.take(QStringLiteral("getContactList")).size(), 1);

    recordsArrive(VeraId);
    QVERIFY(chat(ProjectId)->hasMember(VeraId));
    QVERIFY(shownTexts(page->chatModel()).contains(text));
    QVERIFY(!chat(ProjectId)->hasMember(4242));
    QCOMPARE(window->heldCount(), 0);
    QCOMPARE(window->heldSize(), 0);
}

// Somebody outside the chat writes on and on. While the server's records are on their way none
// is asked for again, and after they came not before a pause has run on its own clock: however
// long the flood, a request per pause at most, and what came meanwhile is asked for when the
// pause ends, with no notification to set it off.
void TestChatWindow::theRecordsAreAskedForOnceAtATime()
{
    arrange(PageInFront);
    Wnd_MsgHistory *window = fixture.window();
    // Short enough to wait out a few times, long against what one notification costs.
    const int pause = 800;
    // A coarse timer may end up to a twentieth early.
    const qint64 least = pause * 9 / 10;
    window->recordsTimer()->setInterval(pause);
    fixture.take(QStringLiteral("getContactList"));
    QElapsedTimer clock;
    clock.start();
    QList<qint64> asked; // when each request went out
    connect(window, &Wnd_MsgHistory::sgRequestChatRecords, this, [&] { asked << clock.elapsed(); });
    int id = 2000;
    // The loop turns after each, so that the pause's timer runs as it would.
    const auto stranger = [&] {
        inject(chatRecord(++id, QStringLiteral("снова я"), ChatKeyV2, 2, VeraId));
        settle();
        QCoreApplication::processEvents();
    };
    const auto sent = [&] { return fixture.take(QStringLiteral("getContactList")).size(); };

    // Until three have been asked for, answered as soon as asked: two pauses at least, however
    // long a busy machine takes over each notification. (The clock only ends a flood that is
    // never asked for.)
    int requests = 0;
    while (asked.size() < 3 && clock.elapsed() < 60000) {
        stranger();
        if (const int now = sent()) {
            requests += now;
            recordsArrive();
        }
    }
    QCOMPARE(requests, asked.size());
    QCOMPARE(asked.size(), 3);
    for (int i = 1; i < asked.size(); ++i)
        QVERIFY2(asked.at(i) - asked.at(i - 1) >= least,
                 qPrintable(QStringLiteral("%1 ms apart").arg(asked.at(i) - asked.at(i - 1))));

    // The flood stops, one held within the pause of the last request: it is asked for when the
    // pause ends.
    stranger();
    if (const int now = sent()) {
        requests += now;
        recordsArrive();
        stranger();
    }
    QCOMPARE(sent(), 0);
    QVERIFY(window->heldCount() > 0);
    const qint64 last = asked.last();
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), requests + 1, 20000);
    QVERIFY(asked.last() - last >= least);
    QCOMPARE(sent(), 1);
    // Held again while the answer is on its way, its pause over: not asked for.
    QTest::qWait(pause + pause / 2);
    for (int i = 0; i < 5; ++i)
        stranger();
    QTest::qWait(pause + pause / 2);
    QCOMPARE(sent(), 0);
    QVERIFY(window->heldCount() >= 5);
    recordsArrive();
    QCOMPARE(window->heldCount(), 0);
    QVERIFY(!chat(ProjectId)->hasMember(VeraId));
    // Nothing waits when the next pause ends: nothing is asked.
    QTest::qWait(2 * pause);
    QCOMPARE(sent(), 0);
    disconnect(window, nullptr, this, nullptr);
}

void TestChatWindow::historyClearedByTextIdOnly_data()
{
    QTest::addColumn<QJsonValue>("chatId");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("number") << QJsonValue(ProjectId) << false;
    QTest::newRow("text") << QJsonValue(QString::number(ProjectId)) << true;
    QTest::newRow("another chat's text") << QJsonValue(QStringLiteral("23")) << false;
}

void TestChatWindow::historyClearedByTextIdOnly()
{
    QFETCH(QJsonValue, chatId);
    QFETCH(bool, cleared);
    ChatWidget *page = openGroup(fixture, ProjectId);
    inject(chatRecord(60, QStringLiteral("первое"), ChatKeyV1, 1));
    QCOMPARE(shownTexts(page->chatModel()), QStringList{QStringLiteral("первое")});
    inject(QJsonObject{{"command", "chat_history_cleared"}, {"chat_id", chatId}});
    QCOMPARE(shownTexts(page->chatModel()).isEmpty(), cleared);
}

void TestChatWindow::removedChatLeaves()
{
    QPointer<ChatWidget> page = openGroup(fixture, ProjectId);
    QPointer<ZD_Chat> project = chat(ProjectId);
    QSignalSpy redraw(fixture.window(), &Wnd_MsgHistory::redrawContactList);
    inject(QJsonObject{{"command", "chat_removed"}, {"chat_id", QString::number(ProjectId)}});
    QCOMPARE(redraw.size(), 1);
    QVERIFY(!ContactList::instance()->findChat(ProjectId));
    QCOMPARE(fixture.window()->currentConversation(), nullptr);
    QCOMPARE(fixture.window()->tabs()->currentWidget()->objectName(), QStringLiteral("empty_page"));
    settle();
    QVERIFY(!page);
    QVERIFY(!project);
    // A chat it no longer knows changes nothing.
    inject(QJsonObject{{"command", "chat_removed"}, {"chat_id", ProjectId}});
    QCOMPARE(redraw.size(), 1);
}

void TestChatWindow::numbersPastAnIdNameNobody_data()
{
    QTest::addColumn<QJsonObject>("frame");
    // 2^32 above an id: cut to 32 bits it would be that id.
    const double past = 4294967296.0;
    QJsonObject message = chatRecord(52, QStringLiteral("не от Анны"), ChatKeyV2, 2);
    message.insert("from", past + AnnaId);
    QJsonObject elsewhere = chatRecord(53, QStringLiteral("не в этот чат"), ChatKeyV2, 2);
    elsewhere.insert("chat_id", past + ProjectId);
    QTest::newRow("a member's id past 32 bits") << message;
    QTest::newRow("the chat's id past 32 bits") << elsewhere;
    QTest::newRow("removal of the chat's id past 32 bits")
        << QJsonObject{{"command", "chat_removed"}, {"chat_id", past + ProjectId}};
    QTest::newRow("removal of the chat's id past 64 bits")
        << QJsonObject{{"command", "chat_removed"}, {"chat_id", 1e19}};
}

// A number that is no int names no member and no chat: nothing reaches the page, nothing goes.
void TestChatWindow::numbersPastAnIdNameNobody()
{
    QFETCH(QJsonObject, frame);
    ChatWidget *page = openGroup(fixture, ProjectId);
    inject(chatRecord(51, QStringLiteral("от Анны"), ChatKeyV2, 2));
    const QStringList shown = shownTexts(page->chatModel());
    inject(frame);
    settle();
    QVERIFY(ContactList::instance()->findChat(ProjectId));
    QCOMPARE(fixture.window()->chatPage(chat(ProjectId)), page);
    QCOMPARE(shownTexts(page->chatModel()), shown);
}

void TestChatWindow::keysFromAMember_data()
{
    QTest::addColumn<int>("front");
    QTest::addColumn<int>("from");
    QTest::addColumn<KeyTable>("held");
    QTest::addColumn<QJsonObject>("keys");
    QTest::addColumn<KeyTable>("after");
    QTest::addColumn<bool>("pageRebuilt");
    QTest::addColumn<bool>("dropLogged");

    const QString w1 = wrapped(ChatKeyV1);
    const KeyTable joined{{2, ChatKeyV2}}; // the server gave version 2 only
    const KeyTable both{{1, ChatKeyV1}, {2, ChatKeyV2}};
    const QJsonObject older{{"1", keyEntry(w1)}};
    QTest::newRow("no page") << int(PageClosed) << AnnaId << joined << older << both << false
                             << false;
    QTest::newRow("page current") << int(PageInFront) << AnnaId << joined << older << both << true
                                  << false;
    QTest::newRow("page behind") << int(OtherPageCurrent) << AnnaId << joined << older << both
                                 << true << false;
    QTest::newRow("a member who is not the owner")
        << int(PageClosed) << BorisId << joined << older << both << false << false;
    QTest::newRow("a version newer than the server's")
        << int(PageClosed) << AnnaId << both << QJsonObject{{"3", keyEntry(wrapped(ChatKeyV3))}}
        << both << false << true;
    QTest::newRow("another key for a held version")
        << int(PageClosed) << BorisId << both << QJsonObject{{"2", keyEntry(wrapped(Forged))}}
        << both << false << true;
    QTest::newRow("unreadable entry keeps the held key")
        << int(PageClosed) << AnnaId << both
        << QJsonObject{{"1", keyEntry("bm90IGEga2V5")}, {"0", keyEntry(wrapped(ChatKeyV0))}}
        << KeyTable{{0, ChatKeyV0}, {1, ChatKeyV1}, {2, ChatKeyV2}} << false << false;
    QTest::newRow("a contact outside the chat")
        << int(PageClosed) << VeraId << joined << older << joined << false << true;
    QTest::newRow("somebody unknown")
        << int(PageClosed) << 4242 << joined << older << joined << false << true;
    QTest::newRow("empty keys change nothing")
        << int(PageInFront) << AnnaId << both << QJsonObject() << both << false << false;
}

void TestChatWindow::keysFromAMember()
{
    QFETCH(int, front);
    QFETCH(int, from);
    QFETCH(KeyTable, held);
    QFETCH(QJsonObject, keys);
    QFETCH(KeyTable, after);
    QFETCH(bool, pageRebuilt);
    QFETCH(bool, dropLogged);

    ZD_Chat *project = chat(ProjectId);
    fixture.arrange(Front(front), [&] { openGroup(fixture, ProjectId, held); });
    if (front == PageClosed)
        giveKeys(project, held);
    QPointer<ChatWidget> old = fixture.window()->chatPage(project);
    const bool wasCurrent = fixture.window()->currentConversation() == project;
    LogCapture log;
    inject(handOver(from, keys));
    settle();
    if (!project->hasMember(from)) {
        // The server is asked first; its records come back without the sender.
        QCOMPARE(fixture.take(QStringLiteral("getContactList")).size(), 1);
        recordsArrive();
    }
    QCOMPARE(keysOf(project), after);
    QVERIFY(fixture.take(QStringLiteral("getChatKey")).isEmpty());
    // A refusal is told, without a byte of any key.
    QCOMPARE(!log.lines().filter(QStringLiteral("dropped")).isEmpty(), dropLogged);
    for (const QString &line : log.lines()) {
        for (const QByteArray &key : {ChatKeyV0, ChatKeyV1, ChatKeyV2, ChatKeyV3, Forged})
            QVERIFY2(!line.contains(QString::fromLatin1(key)) &&
                         !line.contains(QString::fromLatin1(key.toHex())) &&
                         !line.contains(QString::fromLatin1(key.toBase64())),
                     qPrintable(line));
        for (auto it = keys.constBegin(); it != keys.constEnd(); ++it)
            QVERIFY(!line.contains(it->toObject().value("key").toString()));
    }
    if (front == PageClosed) {
        QVERIFY(!fixture.window()->chatPage(project));
        return;
    }
    QCOMPARE(old.isNull(), pageRebuilt);
    // Only the page in front comes back at once.
    QCOMPARE(fixture.window()->chatPage(project) != nullptr, !pageRebuilt || wasCurrent);
    QCOMPARE(fixture.window()->currentConversation() == project, wasCurrent);
}

// Members hand over a newer version and another key for the held one: the next message goes out
// under the server's newest key, and what was written under it still opens.
void TestChatWindow::aHandOverNeverChoosesTheSendingKey()
{
    ChatWidget *page = openGroup(fixture, ProjectId);
    inject(handOver(BorisId, QJsonObject{{"3", keyEntry(wrapped(ChatKeyV3))}}, 71));
    inject(handOver(AnnaId, QJsonObject{{"2", keyEntry(wrapped(Forged))}}, 72));
    settle();
    page = fixture.window()->chatPage(chat(ProjectId));
    QVERIFY(page);
    fixture.frames.clear();

    page->textField()->setPlainText(QStringLiteral("только для участников"));
    emit page->textField()->sgReturnPressed();
    const QList<QJsonObject> sent = fixture.take(QStringLiteral("chatSendMsg"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().value("key_version").toInt(), 2);
    QCOMPARE(QString::fromUtf8(openBuffer(sent.first().value("msg").toString(), ChatKeyV2)),
             QStringLiteral("только для участников"));

    inject(chatRecord(73, QStringLiteral("под вторым ключом"), ChatKeyV2, 2));
    QVERIFY(shownTexts(page->chatModel()).contains(QStringLiteral("под вторым ключом")));
}

void TestChatWindow::aHandOverWaitsForTheServersKeys_data()
{
    QTest::addColumn<QJsonObject>("serverKeys");
    QTest::addColumn<KeyTable>("after");
    QTest::newRow("the server gives version 2")
        << QJsonObject{{"2_v",
                        QJsonObject{{"group_key", wrapped(ChatKeyV2)}, {"gdate", 1718000000}}}}
        << KeyTable{{1, ChatKeyV1}, {2, ChatKeyV2}};
    QTest::newRow("the server gives nothing") << QJsonObject() << KeyTable{};
}

// Keys handed over before this account heard from the server about the chat are held against
// the server's keys, asked for first.
void TestChatWindow::aHandOverWaitsForTheServersKeys()
{
    QFETCH(QJsonObject, serverKeys);
    QFETCH(KeyTable, after);
    ZD_Chat *project = chat(ProjectId);
    QVERIFY(project->keys().isEmpty());
    inject(handOver(BorisId, QJsonObject{{"1", keyEntry(wrapped(ChatKeyV1))},
                                         {"3", keyEntry(wrapped(ChatKeyV3))}}));
    QVERIFY(project->keys().isEmpty());
    const QList<QJsonObject> asked = fixture.take(QStringLiteral("getChatKey"));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().value("chat_id").toInt(), ProjectId);
    inject(QJsonObject{{"command", "group_key"},
                       {"your_id", OwnId},
                       {"from", OwnId},
                       {"chat_id", ProjectId},
                       {"group_keys", serverKeys},
                       {"action_id", asked.first().value("action_id")}});
    QCOMPARE(keysOf(project), after);
}

void TestChatWindow::keyReplyForAnotherChatLeavesTheFooterDisabled()
{
    ZD_Chat *project = chat(ProjectId);
    // A key entry that can't be read: the chat opens, without a key to write with.
    project->setKey(1, CLDeclarations::GKData{QDateTime(), false, QByteArray()});
    ChatWidget *page = openGroup(fixture, ProjectId, {});
    QVERIFY(page);
    QVERIFY(page->footerWaitsForKey());
    QCOMPARE(page->textField()->placeholderText(),
             QStringLiteral("Идёт запрос ключа у владельца чата"));
    const QList<QJsonObject> asked = fixture.take(QStringLiteral("requestChatGKs"));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().value("chat_id").toInt(), ProjectId);

    inject(groupKeyReply(23, ChatKeyV1, 9001));
    QVERIFY(page->footerWaitsForKey());
    inject(groupKeyReply(ProjectId, ChatKeyV2, 9002));
    QVERIFY(!page->footerWaitsForKey());
    QVERIFY(page->textField()->placeholderText().isEmpty());
}

void TestChatWindow::chatPageSignalsBecomeCommands()
{
    ChatWidget *page = openGroup(fixture, ProjectId);
    settle();
    // The first page of history was asked for once the page was made.
    const QList<QJsonObject> loads = fixture.take(QStringLiteral("historyChatLoad"));
    QCOMPARE(loads.size(), 1);
    QCOMPARE(loads.first(), (QJsonObject{{"chat_id", ProjectId}, {"count", 10}}));
    emit page->chatView()->requestDestruction(77);
    emit page->chatView()->requestGk();
    QCOMPARE(fixture.take(QStringLiteral("removeChatMsgById")).value(0),
             (QJsonObject{{"chat_id", ProjectId}, {"msg_id", 77}}));
    QCOMPARE(fixture.take(QStringLiteral("requestChatGKs")).value(0),
             (QJsonObject{{"chat_id", ProjectId}}));
    QSignalSpy edits(fixture.window(), &Wnd_MsgHistory::sgEditChatRequest);
    emit page->sgEditChatRequest(page->chat());
    QCOMPARE(edits.size(), 1);
}

void TestChatWindow::openingTheInformationPage()
{
    ZD_Chat *project = chat(ProjectId);
    giveKeys(project, {{1, ChatKeyV1}});
    fixture.parent->resize(800, 600);
    fixture.window()->setParent(fixture.parent.get());
    fixture.parent->show();
    QApplication::setActiveWindow(fixture.parent.get());
    fixture.window()->openChatInfo(project);
    settle();
    ChatWidget *page = fixture.window()->chatPage(project);
    QVERIFY(page);
    QCOMPARE(fixture.window()->currentConversation(), project);
    QVERIFY(page->informationPage()->isVisible());
    QVERIFY(!page->messagesPage()->isVisible());
    // Opening the chat again shows its messages.
    fixture.window()->openChat(project, false);
    QVERIFY(!page->informationPage()->isVisible());
    QVERIFY(page->messagesPage()->isVisible());
}

void TestChatWindow::unreadChatsKeepTheWindowBlinking_data()
{
    QTest::addColumn<int>("front");
    QTest::addColumn<bool>("phaseTurns");
    QTest::newRow("page behind another") << int(OtherPageCurrent) << true;
    QTest::newRow("no page") << int(PageClosed) << false;
}

void TestChatWindow::unreadChatsKeepTheWindowBlinking()
{
    QFETCH(int, front);
    QFETCH(bool, phaseTurns);
    arrange(Front(front));
    for (ZD_User *user : ContactList::instance()->users())
        user->setUnreadCount(0);
    ZD_Chat *project = chat(ProjectId);
    inject(chatRecord(60, QStringLiteral("не прочитано"), ChatKeyV2, 2));
    QCOMPARE(project->unreadCount(), 1);
    Wnd_MsgHistory *window = fixture.window();
    QVERIFY(window->blinkTimer()->isActive());

    // Ticks driven by hand: an unread chat keeps the timer, and its open page turns the phase.
    const bool phase = window->blinkPhase();
    window->blinkTimerSlot();
    QVERIFY(window->blinkTimer()->isActive());
    QCOMPARE(window->blinkPhase(), phaseTurns ? !phase : phase);
    window->blinkTimerSlot();
    QCOMPARE(window->blinkPhase(), phase);

    project->setUnreadCount(0);
    window->blinkTimerSlot();
    QVERIFY(!window->blinkTimer()->isActive());
}

void TestChatWindow::aClosedTabGetsNothing_data()
{
    QTest::addColumn<bool>("chatPage");
    QTest::newRow("dialog") << false;
    QTest::newRow("chat") << true;
}

void TestChatWindow::aClosedTabGetsNothing()
{
    QFETCH(bool, chatPage);
    arrange(OtherPageCurrent);
    Wnd_MsgHistory *window = fixture.window();
    ZD_User *anna = fixture.user(AnnaId);
    fixture.openDialog(AnnaId);
    window->openChat(fixture.user(7), false);
    settle();
    QPointer<QWidget> page = chatPage ? static_cast<QWidget *>(window->chatPage(chat(ProjectId)))
                                      : window->userPage(anna);
    QVERIFY(page);
    window->closeUserTab(window->tabs()->indexOf(page));
    // Its tab is gone, the page itself only at the next turn of the event loop.
    QVERIFY(page);
    if (chatPage)
        QCOMPARE(window->chatPage(chat(ProjectId)), nullptr);
    else
        QCOMPARE(window->userPage(anna), nullptr);

    const int before = chatPage ? chat(ProjectId)->unreadCount() : anna->unreadCount();
    if (chatPage)
        inject(chatRecord(70, QStringLiteral("после закрытия"), ChatKeyV2, 2));
    else
        inject(textRecord(70, QStringLiteral("после закрытия"), KeyV3, 3));
    QCOMPARE(chatPage ? chat(ProjectId)->unreadCount() : anna->unreadCount(), before + 1);
    auto *model = page->findChild<ChatModel *>();
    QVERIFY(model);
    QVERIFY(!shownTexts(model).contains(QStringLiteral("после закрытия")));
}

void TestChatWindow::countersAtTheirLimitsStepInRange_data()
{
    QTest::addColumn<bool>("chatPage");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("after");

    const int most = ZDBaseChat::MaxUnreadCount;
    // The server's counter as "unread_updated" says it, and what the counter holds then (a
    // number that is no int is no counter). The dialog's steps take the limits that hold
    // something other than 0; how every limit is held, the chat's rows show.
    const struct {
        const char *name;
        const char *count;
        int held;
        bool dialogToo;
    } limits[] = {{"0", "0", 0, false},
                  {"-1", "-1", 0, true},
                  {"2^31 - 1", "2147483647", most, true},
                  {"-2^31", "-2147483648", 0, true},
                  {"2^31", "2147483648", 0, false},
                  {"2^53 + 1", "9007199254740993", 0, false},
                  {"1e308", "1e308", 0, false},
                  {"numeric text", "\"2147483647\"", 0, false}};
    // A message raises a counter; in a dialog, the page's receipt of an item it counted lowers
    // it (a chat's counter only goes to 0, as its page is read).
    const struct {
        const char *name;
        bool chatPage;
        bool read;
    } steps[] = {{"chat message", true, false},
                 {"dialog message", false, false},
                 {"dialog receipt", false, true}};
    for (const auto &step : steps) {
        for (const auto &limit : limits) {
            if (!step.chatPage && !limit.dialogToo)
                continue;
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(step.name, limit.name)))
                << step.chatPage << step.read << QString::fromLatin1(limit.count)
                << (step.read ? qMax(limit.held - 1, 0) : qMin(limit.held + 1, most));
        }
    }
}

// The counter of a page behind another is set by the server at a limit, then stepped: it stays
// between 0 and the most a counter holds, and so does the total.
void TestChatWindow::countersAtTheirLimitsStepInRange()
{
    QFETCH(bool, chatPage);
    QFETCH(bool, read);
    QFETCH(QString, count);
    QFETCH(int, after);
    fixture.arrange(OtherPageCurrent, [&] {
        if (chatPage)
            openGroup(fixture, ProjectId);
        else
            fixture.openDialog(AnnaId);
    });
    for (ZD_User *user : ContactList::instance()->users())
        user->setUnreadCount(0);
    for (ZD_Chat *group : ContactList::instance()->chats())
        group->setUnreadCount(0);
    ZDBaseChat *counted = chatPage ? static_cast<ZDBaseChat *>(chat(ProjectId))
                                   : static_cast<ZDBaseChat *>(fixture.user(AnnaId));
    const auto message = [chatPage](int id) {
        return chatPage ? chatRecord(id, QStringLiteral("ещё одно"), ChatKeyV2, 2)
                        : textRecord(id, QStringLiteral("ещё одно"), KeyV3, 3);
    };
    // Counted, and in a dialog one whose receipt lowers the counter again.
    if (chatPage)
        inject(message(80));
    else
        inject(QJsonObject{{"command", "contact_delete"},
                           {"msg", "user"},
                           {"msg_id", 80},
                           {"from", AnnaId},
                           {"to", OwnId},
                           {"receivedtime", 1718000200},
                           {"type", "contact_delete"}});
    QCOMPARE(counted->unreadCount(), 1);

    WSClient::instance()->injectFrame(
        QStringLiteral(R"({"command":"unread_updated","type":"%1","id":%2,"count":%3})")
            .arg(chatPage ? "chat" : "user")
            .arg(counted->id())
            .arg(count));
    if (read)
        emit fixture.window()->userPage(fixture.user(AnnaId))->sgMarkReaded(AnnaId, {80});
    else
        inject(message(81));
    QCOMPARE(counted->unreadCount(), after);
    QCOMPARE(ContactList::instance()->unreadSum(), after);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestChatWindow)
#include "tst_chatwindow.moc"
