// Conversation history between two real clients and the test server: alice runs in a child
// process of this program, bob here. Alice types her messages into her dialog page and they
// reach bob as she wrote them; bob pages the dialog and a chat through the contact flow's wiring
// into a chat model; a chat key that the server pushes opens the records of its version.
// What bob sends while his connection is down stays in his field until it can go out.
// Nothing secret shows in either client's log.
#include "DispatchTestMain.h"

#include "LogCapture.h"
#include "ServerFixture.h"
#include "chat/BaseMessage.h"
#include "chat/ChatModel.h"
#include "chat/ContactChatFlow.h"
#include "chat/JsonAdapter.h"
#include "chat/JsonChatAdapter.h"
#include "chat/SystemUndecryptedMessage.h"
#include "chat/UnknownMessage.h"
#include "chat/UserSimpleMessage.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "conversations/ChatWidget.h"
#include "conversations/Msg_SD_Widget.h"
#include "conversations/UserMessageWidget.h"
#include "conversations/Wnd_MsgHistory.h"
#include "core/crypto/ZD_Crypt.h"
#include "ui/widgets/ZDTextEdit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QRadioButton>
#include <QWebSocket>

#include <memory>

namespace {

const int Alice = 1001;
const int Bob = 1002;
const int DemoChat = 5001;
const char Live[] = "live note 7f3a";

// Alice's side: set in the child's environment.
const char PeerServerVariable[] = "KORVAIN_HISTORY_PEER_SERVER";
const char PeerTextsVariable[] = "KORVAIN_HISTORY_PEER_TEXTS";

// Alice: logs in, opens her dialog with bob and sends him each text from the dialog page as a
// user does (typed, then Enter's slot); done once the server has echoed them all.
int runAlice(const QString &server, const QStringList &texts)
{
    WSClient *client = WSClient::instance();
    QSignalSpy greeted(client, &WSClient::setIceServers);
    client->start(server);
    if (!greeted.wait(20000) ||
        !ServerFixture::logIn(client, QStringLiteral("alice"), "alice-demo-1"))
        return 2;
    QWidget parent;
    ContactChatFlow flow(&parent);
    ZD_User *bob = ContactList::instance()->findUser(Bob);
    if (!bob)
        return 3;
    flow.historyWindow->openChat(bob, true);
    UserMessageWidget *page = nullptr;
    if (!QTest::qWaitFor([&] { return (page = flow.historyWindow->userPage(bob)) != nullptr; },
                         20000))
        return 3;
    int echoed = 0;
    QObject::connect(client, &WSClient::messageReceived, &flow,
                     [&echoed](QJsonObject *) { ++echoed; });
    for (const QString &text : texts) {
        page->textField()->setPlainText(text);
        page->sendMessageEnter();
        if (!page->textField()->toPlainText().isEmpty())
            return 5;
    }
    if (!QTest::qWaitFor([&] { return echoed == texts.size(); }, 20000))
        return 4;
    client->stop();
    return 0;
}

QString describe(const BaseMessage *message)
{
    if (auto *text = dynamic_cast<const UserSimpleMessage *>(message))
        return QStringLiteral("%1 text %2: %3")
            .arg(message->id)
            .arg(text->senderId)
            .arg(text->text());
    if (dynamic_cast<const SystemUndecryptedMessage *>(message))
        return QStringLiteral("%1 undecrypted").arg(message->id);
    if (auto *unknown = dynamic_cast<const UnknownMessage *>(message))
        return QStringLiteral("%1 unknown %2").arg(message->id).arg(unknown->payload.toString());
    return QStringLiteral("%1 kind %2").arg(message->id).arg(message->kind);
}

// The messages the model holds, top to bottom, without the rows it made itself.
QVector<const BaseMessage *> messagesOf(const ChatModel &model)
{
    QVector<const BaseMessage *> list;
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto block =
            model.data(model.index(row), Qt::DisplayRole).value<QVector<BaseMessage *>>();
        for (const BaseMessage *message : block) {
            if (message->id != 0)
                list << message;
        }
    }
    return list;
}

QStringList idsOf(const QVector<QJsonObject> &records)
{
    QStringList ids;
    for (const QJsonObject &record : records)
        ids << QString::number(record.value(QStringLiteral("msg_id")).toInt());
    return ids;
}

} // namespace

class TestHistoryAgainstServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aliceReachesBob();
    void bobPagesTheDialog();
    void pushedChatKeyOpensItsRecords();
    void whatIsSentWhileTheConnectionIsDownStays_data();
    void whatIsSentWhileTheConnectionIsDownStays();
    void whatIsSentBetweenTheSocketAndTheLogInStays_data();
    void whatIsSentBetweenTheSocketAndTheLogInStays();

private:
    // Pages the conversation in through the window's history request until an empty page;
    // returns the "historyLoad"/"historyChatLoad" payloads that went out.
    QStringList pageToTheEnd(ZDBaseChat *conversation, ChatModel &model,
                             const std::function<QVector<BaseMessage *>(const QJsonArray &)> &read,
                             const std::function<QString()> &oldestId);
    // The notifications the window was handed at that slot, oldest first.
    QList<QJsonObject> routed(const QByteArray &slot) const { return received.value(slot); }
    void expectNoSecretsIn(const QStringList &lines, const QStringList &secrets);

    WSClient *client = nullptr;
    KorvainTestServer *server = nullptr;
    std::unique_ptr<QWidget> parent;
    ContactChatFlow *flow = nullptr;
    std::unique_ptr<LogCapture> log;
    QMetaObject::Connection memberFetch;
    QHash<QByteArray, QList<QJsonObject>> received;
    QList<QMetaObject::Connection> watches;
};

void TestHistoryAgainstServer::initTestCase()
{
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
    client = WSClient::instance();
}

void TestHistoryAgainstServer::init()
{
    log = std::make_unique<LogCapture>();
    server = ServerFixture::startServer(this);
    QVERIFY(server);
    parent = std::make_unique<QWidget>();
    flow = new ContactChatFlow(parent.get());
    // Chat members who are no contacts are fetched as the main window has them fetched.
    memberFetch = connect(ContactList::instance(), &ContactList::requestContactForChat, client,
                          &WSClient::getContactFromServer);
    // Each notification the flow hands the window, copied after the window has handled it.
    const auto keep = [this](const char *slot) {
        return
            [this, slot](QJsonObject *json) { received[slot] << (json ? *json : QJsonObject()); };
    };
    watches << connect(client, &WSClient::historyReceived, this, keep("historyReceived"))
            << connect(client, &WSClient::history_chat_recv, this, keep("chatHistoryReceived"))
            << connect(client, &WSClient::messageReceived, this, keep("messageReceived"))
            << connect(client, &WSClient::chat_message, this, keep("chatMessageReceived"));
    QVERIFY(ServerFixture::connectAndGreet(client, server));
    QVERIFY(ServerFixture::logIn(client, QStringLiteral("bob"), QStringLiteral("bob-demo-1")));
}

void TestHistoryAgainstServer::cleanup()
{
    disconnect(memberFetch);
    for (const QMetaObject::Connection &watch : qAsConst(watches))
        disconnect(watch);
    watches.clear();
    received.clear();
    delete flow;
    flow = nullptr;
    parent.reset();
    ServerFixture::reset(client);
    delete server;
    server = nullptr;
    log.reset();
}

QStringList TestHistoryAgainstServer::pageToTheEnd(
    ZDBaseChat *conversation, ChatModel &model,
    const std::function<QVector<BaseMessage *>(const QJsonArray &)> &read,
    const std::function<QString()> &oldestId)
{
    const bool chat = qobject_cast<ZD_Chat *>(conversation);
    const QByteArray slot = chat ? "chatHistoryReceived" : "historyReceived";
    const QString command =
        chat ? QStringLiteral("historyChatLoad") : QStringLiteral("historyLoad");
    server->clearRecords();
    for (int page = 0; page < 200 && model.canLoadMore(); ++page) {
        const int answers = routed(slot).size();
        if (!model.checkAndSetReadyToLoad())
            return {};
        if (chat)
            emit flow->historyWindow->sgGetChatHistory(conversation->id(), oldestId());
        else
            emit flow->historyWindow->sgGetHistory(conversation->id(), oldestId());
        if (!QTest::qWaitFor([&] { return routed(slot).size() > answers; }, 20000))
            return {};
        model.prepareToLoadHistory();
        model.loadMoreMessages(
            read(routed(slot).last().value(QStringLiteral("history")).toArray()));
    }
    QStringList sent;
    for (const KorvainTestServer::Frame &frame : server->frames(command))
        sent << frame.json;
    return sent;
}

void TestHistoryAgainstServer::expectNoSecretsIn(const QStringList &lines,
                                                 const QStringList &secrets)
{
    QVERIFY(!lines.isEmpty());
    for (const QString &line : lines) {
        for (const QString &secret : secrets)
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
}

void TestHistoryAgainstServer::aliceReachesBob()
{
    ZD_User *alice = ContactList::instance()->findUser(Alice);
    QVERIFY(alice && ServerFixture::fetchKeys(alice));
    const QStringList texts{QStringLiteral("Боб, это Алиса из другого процесса"),
                            QStringLiteral("second line 🙂 with \"quotes\"")};

    QProcess peer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(PeerServerVariable), server->address());
    environment.insert(
        QLatin1String(PeerTextsVariable),
        QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact)));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("korvain.*=true"));
    peer.setProcessEnvironment(environment);
    peer.start(QCoreApplication::applicationFilePath(), QStringList());
    // The server lives on this program's event loop: wait turning it.
    QVERIFY(QTest::qWaitFor([&peer] { return peer.state() == QProcess::NotRunning; }, 120000));
    const QString peerLog = QString::fromUtf8(peer.readAllStandardError());
    QVERIFY2(peer.exitStatus() == QProcess::NormalExit && peer.exitCode() == 0,
             qPrintable(peerLog));

    // Bob's window got both records; his adapter turns each into alice's text.
    QTRY_COMPARE(routed("messageReceived").size(), texts.size());
    JsonAdapter adapter(alice, false, nullptr);
    QStringList received;
    for (const QJsonObject &record : routed("messageReceived")) {
        std::unique_ptr<BaseMessage> message(adapter.getMessage(record));
        received << describe(message.get()).section(QLatin1Char(' '), 1);
    }
    QCOMPARE(received, (QStringList{"text 1001: " + texts.at(0), "text 1001: " + texts.at(1)}));

    // The server kept exactly what alice's client sent, and never a text it could read.
    const QVector<QJsonObject> stored =
        server->state().dialogHistory.value(TestServerState::dialog(Alice, Bob));
    for (int i = 0; i < texts.size(); ++i) {
        const QJsonObject record = stored.at(stored.size() - texts.size() + i);
        QCOMPARE(record.value("from").toInt(), Alice);
        QCOMPARE(
            ZD_Crypt::decrypt(QByteArray::fromBase64(record.value("msg").toString().toLatin1()),
                              alice->lastKey()),
            texts.at(i).toUtf8());
        QVERIFY(!QJsonDocument(record).toJson().contains(texts.at(i).toUtf8()));
    }

    const QStringList secrets =
        texts + QStringList{QString::fromLatin1(alice->lastKey().toHex()),
                            QString::fromLatin1(alice->lastKey().toBase64())};
    expectNoSecretsIn(log->lines(), secrets);
    expectNoSecretsIn(peerLog.split(QLatin1Char('\n')), secrets);
}

void TestHistoryAgainstServer::bobPagesTheDialog()
{
    ZD_User *alice = ContactList::instance()->findUser(Alice);
    QVERIFY(alice && ServerFixture::fetchKeys(alice));
    // A live message first: the history pages in above it.
    client->sendMessage(
        Alice,
        QString::fromLatin1(ZD_Crypt::encrypt(QByteArray(Live), alice->lastKey()).toBase64()),
        alice->lastKeyVersion());
    QTRY_COMPARE(routed("messageReceived").size(), 1);
    JsonAdapter adapter(alice, false, nullptr);
    ChatModel model(0);
    model.addMessage(adapter.getMessage(routed("messageReceived").first()));

    const QStringList sent = pageToTheEnd(
        alice, model,
        [&adapter](const QJsonArray &page) { return adapter.getMessages(page, false); },
        [&adapter] { return adapter.oldestMessageId(); });
    QVERIFY(!model.canLoadMore());

    // Exact requests: "msg_id" is the oldest id of the page before, as text.
    const QVector<QJsonObject> records =
        server->state().dialogHistory.value(TestServerState::dialog(Alice, Bob));
    QStringList expected;
    for (int oldest = records.size() - 1;; oldest = qMax(0, oldest - 10)) {
        expected << QStringLiteral(R"({"count":10,"msg_id":"%1","user_id":1001})")
                        .arg(records.at(oldest).value("msg_id").toInt());
        if (oldest == 0)
            break;
    }
    QCOMPARE(sent, expected);

    // Every record once, in order; texts open, the one under a key nobody holds does not.
    const QVector<const BaseMessage *> messages = messagesOf(model);
    QStringList ids;
    int texts = 0;
    for (const BaseMessage *message : messages) {
        ids << QString::number(message->id);
        if (auto *text = dynamic_cast<const UserSimpleMessage *>(message)) {
            QVERIFY2(!text->text().isEmpty(), qPrintable(describe(message)));
            ++texts;
        }
    }
    QCOMPARE(ids, idsOf(records));
    QVERIFY(texts > 300);
    QStringList special;
    for (const BaseMessage *message : messages) {
        if (dynamic_cast<const SystemUndecryptedMessage *>(message) ||
            dynamic_cast<const UnknownMessage *>(message))
            special << describe(message).section(QLatin1Char(' '), 1);
    }
    QCOMPARE(special, (QStringList{"undecrypted", "unknown poll_created"}));
    QCOMPARE(describe(messages.constLast()), QStringLiteral("%1 text 1002: %2")
                                                 .arg(records.last().value("msg_id").toInt())
                                                 .arg(QLatin1String(Live)));

    QStringList secrets{QString::fromLatin1(Live),
                        QStringLiteral("Привет, Боб! Теперь мы можем переписываться.")};
    for (const CLDeclarations::GKData &key : alice->keys())
        secrets << QString::fromLatin1(key.key.toHex()) << QString::fromLatin1(key.key.toBase64());
    expectNoSecretsIn(log->lines(), secrets);
}

void TestHistoryAgainstServer::pushedChatKeyOpensItsRecords()
{
    ZD_Chat *chat = ContactList::instance()->findChat(DemoChat);
    QVERIFY(chat && ServerFixture::fetchKeys(chat));
    // Carol is no contact of bob's: her key rows need her fetched.
    QTRY_VERIFY(ContactList::instance()->findChatOnlyUser(1003));
    QCOMPARE(chat->lastKeyVersion(), 1);

    // The owner's new key, as the server hands it to the members, then alice writing under it.
    const QByteArray key =
        QByteArray::fromHex("8f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");
    QCOMPARE(server->addChatKey(DemoChat, key), 2);
    QTRY_COMPARE(chat->lastKeyVersion(), 2);
    QCOMPARE(chat->lastKey(), key);
    const QString text = QStringLiteral("Новый ключ чата работает");
    const QJsonObject stored =
        server->postChatRecord(DemoChat, Alice,
                               QJsonObject{{"type", "msg"},
                                           {"key_version", 2},
                                           {"msg", TestServerState::encryptedText(text, key)},
                                           {"readed", 0}});

    // Live: the window marks a chat notification as a message before the adapter reads it.
    QTRY_COMPARE(routed("chatMessageReceived").size(), 1);
    JsonChatAdapter adapter(chat, false, nullptr);
    QJsonObject live = routed("chatMessageReceived").first();
    live.insert(QStringLiteral("type"), QStringLiteral("newmsg"));
    std::unique_ptr<BaseMessage> message(adapter.getMessage(live));
    QCOMPARE(describe(message.get()),
             QStringLiteral("%1 text 1001: %2").arg(stored.value("msg_id").toInt()).arg(text));

    // Paged: the older records under version 1 and the new one under version 2 all open.
    adapter.resetOldestMessageId();
    ChatModel model(1);
    const QStringList sent = pageToTheEnd(
        chat, model,
        [&adapter](const QJsonArray &page) { return adapter.getMessages(page, false); },
        [&adapter] { return adapter.oldestMessageId(); });
    QCOMPARE(sent.value(0), QStringLiteral(R"({"chat_id":5001,"count":10})"));
    const QVector<const BaseMessage *> messages = messagesOf(model);
    QStringList ids;
    for (const BaseMessage *each : messages) {
        ids << QString::number(each->id);
        QVERIFY2(!dynamic_cast<const SystemUndecryptedMessage *>(each), qPrintable(describe(each)));
    }
    QCOMPARE(ids, idsOf(server->state().chatHistory.value(DemoChat)));
    QCOMPARE(describe(messages.constLast()), describe(message.get()));

    expectNoSecretsIn(log->lines(), {text, QString::fromLatin1(key.toHex()),
                                     QString::fromLatin1(key.toBase64())});
}

void TestHistoryAgainstServer::whatIsSentWhileTheConnectionIsDownStays_data()
{
    QTest::addColumn<bool>("chat");
    QTest::addColumn<bool>("selfDestructing");
    QTest::addColumn<QString>("command");
    QTest::newRow("dialog") << false << false << "sendMsg";
    QTest::newRow("dialog, self-destructing") << false << true << "sendSDMsg";
    QTest::newRow("chat") << true << false << "chatSendMsg";
}

// The connection drops under bob's open page and he sends a text: it stays in his field and the
// page says it was not sent. Once he is logged in again the notice goes, and the text, sent again,
// reaches the server as he typed it.
void TestHistoryAgainstServer::whatIsSentWhileTheConnectionIsDownStays()
{
    QFETCH(bool, chat);
    QFETCH(bool, selfDestructing);
    QFETCH(QString, command);
    ZDBaseChat *conversation =
        chat ? static_cast<ZDBaseChat *>(ContactList::instance()->findChat(DemoChat))
             : ContactList::instance()->findUser(Alice);
    QVERIFY(conversation && ServerFixture::fetchKeys(conversation));
    Wnd_MsgHistory *window = flow->historyWindow;
    window->openChat(conversation, true);
    QWidget *page = nullptr;
    ZDTextEdit *field = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (auto *dialog = window->userPage(qobject_cast<ZD_User *>(conversation))) {
                if (selfDestructing)
                    dialog->sdPicker()->onceButton()->click();
                field = dialog->textField();
                page = dialog;
            } else if (auto *group = window->chatPage(qobject_cast<ZD_Chat *>(conversation))) {
                field = group->textField();
                page = group;
            }
            return page != nullptr;
        },
        20000));
    auto *notice = page->findChild<QLabel *>(QStringLiteral("key_notice"));
    QVERIFY(notice);
    const auto send = [page, field, chat] {
        if (chat)
            static_cast<ChatWidget *>(page)->sendMessageEnter();
        else
            static_cast<UserMessageWidget *>(page)->sendMessageEnter();
        return field->toPlainText();
    };

    QSignalSpy dropped(client, &WSClient::connectionError);
    server->dropConnection();
    QVERIFY(dropped.wait(20000));
    const QString text = QStringLiteral("написано без связи, 0f3c");
    field->setPlainText(text);
    QCOMPARE(send(), text);
    QVERIFY(!notice->isHidden());
    QCOMPARE(notice->text(),
             QCoreApplication::translate("UserMessageWidget",
                                         "Нет соединения с сервером: сообщение не отправлено. "
                                         "Отправьте его ещё раз, когда соединение восстановится."));

    // Back: the server knows the session, as after a reconnect of the application.
    QVERIFY(ServerFixture::connectAndGreet(client, server));
    QVERIFY(server->frames(command).isEmpty());
    // Back once the session's contact list is in: the notice goes then.
    QSignalSpy back(client, &WSClient::contactListReceived);
    client->sendFakeRelogin();
    QVERIFY(back.wait(20000));
    QVERIFY(notice->isHidden());
    QVERIFY(client->isOnline());
    QCOMPARE(send(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(server->frames(command).size(), 1, 20000);
    const QJsonObject sent = server->frames(command).constFirst().object;
    QCOMPARE(ZD_Crypt::decrypt(QByteArray::fromBase64(sent.value("msg").toString().toLatin1()),
                               conversation->lastKey()),
             text.toUtf8());
}

void TestHistoryAgainstServer::whatIsSentBetweenTheSocketAndTheLogInStays_data()
{
    QTest::addColumn<bool>("socketUp"); // else the log-in still holds, the socket gone
    // The reconnect's request the server leaves unanswered: "login", or the contact list after it.
    QTest::addColumn<QString>("request");
    QTest::newRow("connected, the reconnect's log-in under way") << true << "login";
    QTest::newRow("logged in again, the contact list on its way") << true << "getContactList";
    QTest::newRow("the drop put off while earlier frames are handed on") << false << QString();
}

// Bob presses Return where the socket and the log-in disagree: connected again while the log-in
// that resumes the session is still on its way, or logged in with the contact list, before which
// nothing the server says is read (the echo of his text among it), still to come; or dropped
// while the frames that came before the drop are still being handed on, the account still
// logged in. What he typed stays either way.
void TestHistoryAgainstServer::whatIsSentBetweenTheSocketAndTheLogInStays()
{
    QFETCH(bool, socketUp);
    QFETCH(QString, request);
    ZD_User *alice = ContactList::instance()->findUser(Alice);
    QVERIFY(alice && ServerFixture::fetchKeys(alice));
    flow->historyWindow->openChat(alice, true);
    UserMessageWidget *page = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (page = flow->historyWindow->userPage(alice)); }, 20000));
    ZDTextEdit *field = page->textField();
    auto *notice = page->findChild<QLabel *>(QStringLiteral("key_notice"));
    QVERIFY(notice);
    const QString text = QStringLiteral("между сокетом и входом, 5e21");
    const auto socket = [this] {
        const QList<QWebSocket *> sockets =
            client->findChildren<QWebSocket *>(QString(), Qt::FindDirectChildrenOnly);
        return sockets.isEmpty() ? nullptr : sockets.last();
    };
    QString left; // what the field held after Return
    bool pressed = false;

    if (socketUp) {
        QSignalSpy dropped(client, &WSClient::connectionError);
        server->dropConnection();
        QVERIFY(dropped.wait(20000));
        QVERIFY(ServerFixture::connectAndGreet(client, server));
        server->setHandler(request, [](const KorvainTestServer::Frame &) {});
        const int asked = server->frames(request).size();
        client->sendFakeRelogin();
        QTRY_VERIFY_WITH_TIMEOUT(server->frames(request).size() > asked, 20000);
        QVERIFY(socket() && socket()->state() == QAbstractSocket::ConnectedState);
        QCOMPARE(ServerParameters::instance()->isLoggedIn(), request != "login");
        QCOMPARE(client->isWaitingForContactList(), request == "getContactList");
        field->setPlainText(text);
        page->sendMessageEnter();
        left = field->toPlainText();
        pressed = true;
    } else {
        // A burst, then the close: the socket ends while most of the burst still waits to be
        // handed on. Return is pressed from a frame handed on once the socket has gone.
        const QMetaObject::Connection watch = connect(
            client, &WSClient::response, this, [&](const QJsonObject &) {
                if (pressed || !ServerParameters::instance()->isLoggedIn())
                    return;
                QWebSocket *current = socket();
                if (current && current->state() == QAbstractSocket::ConnectedState)
                    return;
                field->setPlainText(text);
                page->sendMessageEnter();
                left = field->toPlainText();
                pressed = true;
            },
            Qt::DirectConnection);
        QSignalSpy dropped(client, &WSClient::connectionError);
        for (int i = 0; i < 3000; ++i)
            server->sendText(QStringLiteral(R"({"command":"burst.item","n":%1})").arg(i));
        server->closeConnection();
        QVERIFY(dropped.wait(20000));
        disconnect(watch);
        QVERIFY2(pressed, "the socket never went before the burst was handed on");
    }
    QCOMPARE(left, text);
    QVERIFY(!notice->isHidden());
    QCOMPARE(notice->text(),
             QCoreApplication::translate("UserMessageWidget",
                                         "Нет соединения с сервером: сообщение не отправлено. "
                                         "Отправьте его ещё раз, когда соединение восстановится."));
    QVERIFY(server->frames(QStringLiteral("sendMsg")).isEmpty());
}

int main(int argc, char **argv)
{
    QTemporaryDir sandbox;
    if (!sandboxProcess(sandbox))
        return 1;
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QLatin1String(BuiltIns::OrganisationName));
    QCoreApplication::setApplicationName(QStringLiteral("Korvain"));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.8.7"));
    const QString peerServer = qEnvironmentVariable(PeerServerVariable);
    if (!peerServer.isEmpty()) {
        QStringList texts;
        for (const QJsonValue &text : QJsonDocument::fromJson(qgetenv(PeerTextsVariable)).array())
            texts << text.toString();
        return runAlice(peerServer, texts);
    }
    TestHistoryAgainstServer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return execTest(&test, argc, argv);
}

#include "tst_historyagainstserver.moc"
