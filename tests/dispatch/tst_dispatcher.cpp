// The commands the connection handles itself, driven through the injector: the log-in replies
// and the private key, the contact list and unread counters, the server parameters, the
// registration and reset replies, and every kind of bad input.
#include "DispatchTestMain.h"

#include "LogCapture.h"
#include "ServerFixture.h"
#include "app/ServerParameters.h"
#include "app/Settings.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "core/crypto/ZD_Crypt.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

using Check = std::function<void(const QList<QVariant> &)>;

namespace {

const int OwnId = 42;
const QByteArray PrivateKeyPem = "-----BEGIN RSA PRIVATE KEY-----\nMIIBOgIBAAJBAKj34GkxFhD90vcN\n"
                                 "-----END RSA PRIVATE KEY-----\n";
const QString KeyFailure = QStringLiteral("Ошибка расшифровки приватного ключа.");

// The key of the private key, computed here with Qt rather than the client's crypto code.
QByteArray keyOfPrivateKey(const QByteArray &password)
{
    return QCryptographicHash::hash(password + "tnb62ue9rhzxwv5yjg", QCryptographicHash::Sha256);
}

QString storedKey(const QByteArray &pem, const QByteArray &password)
{
    return QString::fromLatin1(ZD_Crypt::encrypt(pem, keyOfPrivateKey(password)).toBase64());
}

QString text(const QJsonObject &json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

// The contact list of user 7 and chat 7, whose unread counters the tests set.
QString userAndChatSeven()
{
    return text(QJsonObject{
        {"command", "contact_list"},
        {"users", QJsonArray{QJsonObject{{"id", 7}, {"name", "Bob"}, {"auth", "authed"}}}},
        {"chats", QJsonArray{QJsonObject{{"id", 7}, {"name", "Seven"}}}}});
}

QJsonObject loginOk(const QString &privateKey)
{
    return QJsonObject{
        {"command", "login"}, {"status", "ok"}, {"id", OwnId}, {"priv_key", privateKey}};
}

} // namespace

Q_DECLARE_METATYPE(Check)

class TestDispatcher : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void badInputStopsTheConnection_data();
    void badInputStopsTheConnection();
    void hugeFrameIsDispatched();
    void changeSessionForgetsTheSession();
    void onlyTheSignatureIsLogged();

    void authNotesTheIdAndAsksForParameters();
    void authIsIgnoredWhileLoggingOut();
    void logoutEndsTheLogIn();
    void loginStatus_data();
    void loginStatus();
    void loginAdminFlag_data();
    void loginAdminFlag();
    void privateKeyDecryptedThenContactList();
    void failedDecryptionLeavesNoLogIn_data();
    void failedDecryptionLeavesNoLogIn();
    void repeatedLoginKeepsKeyAndList();
    void refusalsClearThePrivateKeyKey();

    void contactListThenUnreadCounters();
    void unreadUpdated_data();
    void unreadUpdated();
    void unreadCountersAtTheirLimits_data();
    void unreadCountersAtTheirLimits();
    void searchHandsOverTheResults();
    void accountPropsAdoptsTheNewKey_data();
    void accountPropsAdoptsTheNewKey();
    void serverInfo_data();
    void serverInfo();
    void listInvitesIsIgnored();
    void accountReplies_data();
    void accountReplies();

private:
    // Logged out over a connection to a server that answers nothing, so that the log-out is
    // written and its reply awaited; false when it is not.
    bool logOutOnAConnection(KorvainTestServer &server);

    QStringList tapped;
    WSClient *client = nullptr;
    ServerParameters *params = nullptr;
};

void TestDispatcher::initTestCase()
{
    client = WSClient::instance();
    params = ServerParameters::instance();
}

void TestDispatcher::init()
{
    tapped.clear();
    client->setFrameTap([this](const QString &frame) { tapped << frame; });
}

void TestDispatcher::cleanup()
{
    client->setFrameTap(nullptr);
    client->stop();
    ContactList::instance()->clearAtLogout();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    params->clearMyUserId();
    KorvainSettings::Settings::instance()->setIsUpdate(true);
}

void TestDispatcher::badInputStopsTheConnection_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("error");

    const QString protocol = QStringLiteral("Ошибка протокола");
    const QString noCommand = QStringLiteral("Ошибка протокола, нет команды");
    QTest::newRow("not JSON") << QStringLiteral("newmsg={\"to\":1}") << protocol;
    QTest::newRow("empty") << QString() << protocol;
    QTest::newRow("cut short") << QStringLiteral(R"({"command":"newmsg")") << protocol;
    QTest::newRow("bare number") << QStringLiteral("5") << protocol;
    QTest::newRow("bare string") << QStringLiteral(R"("newmsg")") << protocol;
    QTest::newRow("nested too deep")
        << QString(2000, QLatin1Char('[')) + QString(2000, QLatin1Char(']')) << protocol;
    QTest::newRow("array") << QStringLiteral(R"([{"command":"newmsg"}])") << noCommand;
    QTest::newRow("no command") << QStringLiteral(R"({"cmd":"newmsg"})") << noCommand;
    QTest::newRow("empty object") << QStringLiteral("{}") << noCommand;
    QTest::newRow("unsupported protocol")
        << QStringLiteral(R"({"command":"unsupported_protocol_version"})")
        << QStringLiteral("Неподдерживаемая версия протокола");
}

void TestDispatcher::badInputStopsTheConnection()
{
    QFETCH(QString, frame);
    QFETCH(QString, error);

    params->setLoggedIn(true); // stop() clears it
    ObjectSignals seen(client);
    QSignalSpy critical(client, &WSClient::criticalError);
    client->injectFrame(frame);
    QCOMPARE(critical.count(), 1);
    QCOMPARE(critical.first().first().toString(), error);
    QVERIFY(!params->isLoggedIn());
    QVERIFY(seen.caught.isEmpty());
    QVERIFY(tapped.isEmpty());
}

void TestDispatcher::hugeFrameIsDispatched()
{
    const QString body(8 * 1024 * 1024, QLatin1Char('x'));
    const QJsonObject json{{"command", "files.bulk"}, {"body", body}};
    ObjectSignals seen(client);
    QSignalSpy critical(client, &WSClient::criticalError);
    client->injectFrame(text(json));
    QCOMPARE(critical.count(), 0);
    QCOMPARE(seen.names(), QByteArrayList{"response(QJsonObject)"});
    QCOMPARE(seen.caught.first().json.value("body").toString().size(), body.size());
}

void TestDispatcher::changeSessionForgetsTheSession()
{
    KorvainSettings::Settings *settings = KorvainSettings::Settings::instance();
    settings->setCurrentServer(QStringLiteral("wss://127.0.0.1:1"));
    settings->setSessionId(QStringLiteral("s").repeated(64));
    settings->setSessionOtc(QStringLiteral("o").repeated(20));
    params->setLoggedIn(true);

    QSignalSpy critical(client, &WSClient::criticalError);
    client->injectFrame(QStringLiteral(R"({"command":"change_session"})"));
    QCOMPARE(critical.count(), 1);
    QCOMPARE(critical.first().first().toString(),
             QStringLiteral("Ваша сессия скомпроментирована. Пожалуйста, переподключитесь."));
    QVERIFY(settings->sessionId().isEmpty());
    QVERIFY(settings->sessionOtc().isEmpty());
    QVERIFY(!params->isLoggedIn());
}

void TestDispatcher::onlyTheSignatureIsLogged()
{
    params->setPrivateKeyKey(keyOfPrivateKey("pw"));
    const QString key = storedKey(PrivateKeyPem, "pw");
    LogCapture log;
    client->injectFrame(text(loginOk(key)));
    client->injectFrame(R"({"command":"newmsg","text":"секрет"})");
    const QString all = log.lines().join(QLatin1Char('\n'));
    QVERIFY(log.lines().contains("void WSClient::onTextMessageReceived(const QString&)"));
    QVERIFY(!all.contains(key.left(24)));
    QVERIFY(!all.contains(QStringLiteral("секрет")));
    QVERIFY(!all.contains(QStringLiteral("MIIBOgIBAAJBAKj34GkxFhD90vcN")));
}

void TestDispatcher::authNotesTheIdAndAsksForParameters()
{
    QSignalSpy auth(client, &WSClient::auth);
    client->injectFrame(R"({"command":"auth","code":"locked","uup_id":"77"})");
    QCOMPARE(params->myUserId(), 77);
    QCOMPARE(tapped, QStringList{"getServerInfo={}"});
    QCOMPARE(auth.count(), 1);
    QCOMPARE(auth.first().first().toString(), QStringLiteral("locked"));
}

bool TestDispatcher::logOutOnAConnection(KorvainTestServer &server)
{
    if (!server.listen())
        return false;
    QSignalSpy connected(client, &WSClient::connected);
    client->start(server.address());
    if (!connected.wait(20000))
        return false;
    client->proceedLogout();
    return client->isLogoutPending();
}

void TestDispatcher::authIsIgnoredWhileLoggingOut()
{
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
    params->setMyUserId(OwnId);
    KorvainTestServer server;
    QVERIFY(logOutOnAConnection(server));
    tapped.clear();
    QSignalSpy auth(client, &WSClient::auth);
    client->injectFrame(R"({"command":"auth","code":"ok","uup_id":5})");
    QCOMPARE(auth.count(), 0);
    QVERIFY(tapped.isEmpty());
    QCOMPARE(params->myUserId(), OwnId);
}

void TestDispatcher::logoutEndsTheLogIn()
{
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
    params->setMyUserId(OwnId);
    KorvainTestServer server;
    QVERIFY(logOutOnAConnection(server));
    params->setLoggedIn(true);

    QJsonObject seen;
    connect(
        client, &WSClient::logout, this, [&seen](QJsonObject *json) { seen = *json; },
        Qt::DirectConnection);
    client->injectFrame(R"({"command":"logout","reason":"other"})");
    disconnect(client, &WSClient::logout, this, nullptr);
    QCOMPARE(seen, (QJsonObject{{"command", "logout"}, {"reason", "other"}}));
    QVERIFY(!client->isLogoutPending());
    QCOMPARE(params->myUserId(), 0);
    QVERIFY(!params->isLoggedIn());
}

void TestDispatcher::loginStatus_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("error");
    QTest::newRow("error") << QStringLiteral(
                                  R"({"command":"login","status":"error","error":"banned"})")
                           << QStringLiteral("banned");
    QTest::newRow("other status") << QStringLiteral(R"({"command":"login","status":"wait"})")
                                  << QStringLiteral("Неожиданное значение статуса: wait");
    QTest::newRow("no status") << QStringLiteral(R"({"command":"login","id":5})")
                               << QStringLiteral("Неожиданное значение статуса: ");
}

void TestDispatcher::loginStatus()
{
    QFETCH(QString, frame);
    QFETCH(QString, error);
    QSignalSpy critical(client, &WSClient::criticalError);
    QSignalSpy login(client, &WSClient::login);
    client->injectFrame(frame);
    QCOMPARE(critical.count(), 1);
    QCOMPARE(critical.first().first().toString(), error);
    QCOMPARE(login.count(), 0);
    QVERIFY(!params->isLoggedIn());
    QCOMPARE(params->myUserId(), 0);
}

void TestDispatcher::loginAdminFlag_data()
{
    QTest::addColumn<QJsonValue>("admin");
    QTest::addColumn<bool>("isAdmin");
    QTest::newRow("true") << QJsonValue(true) << true;
    QTest::newRow("text true") << QJsonValue("true") << true;
    QTest::newRow("false") << QJsonValue(false) << false;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false;
}

void TestDispatcher::loginAdminFlag()
{
    QFETCH(QJsonValue, admin);
    QFETCH(bool, isAdmin);
    params->setPrivateKeyKey(keyOfPrivateKey("pw"));
    QJsonObject json = loginOk(storedKey(PrivateKeyPem, "pw"));
    if (!admin.isUndefined())
        json.insert("admin", admin);
    QSignalSpy login(client, &WSClient::login);
    client->injectFrame(text(json));
    QCOMPARE(login.count(), 1);
    QCOMPARE(login.first().first().toBool(), isAdmin);
}

void TestDispatcher::privateKeyDecryptedThenContactList()
{
    params->setPrivateKeyKey(keyOfPrivateKey("pw"));
    QSignalSpy success(client, &WSClient::loginSuccess);
    client->injectFrame(text(loginOk(storedKey(PrivateKeyPem, "pw"))));
    QCOMPARE(params->myUserId(), OwnId);
    QVERIFY(params->isLoggedIn());
    QCOMPARE(params->privateKey(), PrivateKeyPem);
    QCOMPARE(tapped, QStringList{"getContactList={\"id\":42}"});
    QCOMPARE(success.count(), 0);
}

void TestDispatcher::failedDecryptionLeavesNoLogIn_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::newRow("login, key of another password") << loginOk(storedKey(PrivateKeyPem, "other"));
    QTest::newRow("login, damaged key") << loginOk(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA=="));
    QTest::newRow("login, not Base64") << loginOk(QStringLiteral("%%%"));
    QTest::newRow("saved keys, key of another password")
        << QJsonObject{{"command", "save_user_keys"},
                       {"private_key_aes_hash1", storedKey(PrivateKeyPem, "other")}};
    QTest::newRow("saved keys, none") << QJsonObject{{"command", "save_user_keys"}};
}

// Left logged in without a key, the next log-in on the connection would count as a repeated one
// and never fetch the key or the contact list.
void TestDispatcher::failedDecryptionLeavesNoLogIn()
{
    QFETCH(QJsonObject, reply);
    params->setPrivateKeyKey(keyOfPrivateKey("pw"));
    if (reply.value("command") == QLatin1String("save_user_keys"))
        params->setLoggedIn(true); // as after a login reply without a key

    QSignalSpy authError(client, &WSClient::authError);
    client->injectFrame(text(reply));
    QCOMPARE(authError.count(), 1);
    QCOMPARE(authError.first().first().toString(), KeyFailure);
    QVERIFY(!params->isLoggedIn());
    QVERIFY(params->privateKey().isEmpty());
    QVERIFY(tapped.isEmpty());

    // Trying again with the right key goes the whole way.
    QSignalSpy success(client, &WSClient::loginSuccess);
    client->injectFrame(text(loginOk(storedKey(PrivateKeyPem, "pw"))));
    QCOMPARE(success.count(), 0);
    QCOMPARE(params->privateKey(), PrivateKeyPem);
    QCOMPARE(tapped, QStringList{"getContactList={\"id\":42}"});
}

void TestDispatcher::repeatedLoginKeepsKeyAndList()
{
    params->setPrivateKeyKey(keyOfPrivateKey("pw"));
    client->injectFrame(text(loginOk(storedKey(PrivateKeyPem, "pw"))));
    tapped.clear();

    QSignalSpy login(client, &WSClient::login);
    QSignalSpy success(client, &WSClient::loginSuccess);
    QSignalSpy authError(client, &WSClient::authError);
    client->injectFrame(text(loginOk(QStringLiteral("AAAA"))));
    QCOMPARE(login.count(), 1);
    QCOMPARE(success.count(), 1);
    QCOMPARE(authError.count(), 0);
    QCOMPARE(params->privateKey(), PrivateKeyPem);
    QVERIFY(tapped.isEmpty());
}

void TestDispatcher::refusalsClearThePrivateKeyKey()
{
    params->setPrivateKeyKey(keyOfPrivateKey("pw"));
    QSignalSpy authError(client, &WSClient::authError);
    client->injectFrame(R"({"command":"auth_failed"})");
    QCOMPARE(authError.count(), 1);
    QCOMPARE(authError.first().first().toString(), QStringLiteral("Неправильный логин или пароль"));
    QVERIFY(params->privateKeyKey().isEmpty());

    params->setPrivateKeyKey(keyOfPrivateKey("pw"));
    QSignalSpy checkPassword(client, &WSClient::checkPasswordError);
    client->injectFrame(R"({"command":"not_authorized"})");
    QVERIFY(params->privateKeyKey().isEmpty());
    // Later, from the event loop.
    QCOMPARE(checkPassword.count(), 0);
    QVERIFY(checkPassword.wait(5000));
    QCOMPARE(checkPassword.count(), 1);
}

void TestDispatcher::contactListThenUnreadCounters()
{
    params->setMyUserId(OwnId);
    const QJsonObject list{
        {"command", "contact_list"},
        {"groups", QJsonArray{QJsonObject{{"id", 3}, {"name", "Работа"}}}},
        {"users", QJsonArray{QJsonObject{{"id", OwnId}, {"name", "Me"}, {"auth", "authed"}},
                             QJsonObject{{"id", 7}, {"name", "Bob"}, {"auth", "authed"}}}},
        // A chat may carry the own user's number: chat ids are counted apart.
        {"chats", QJsonArray{QJsonObject{{"id", OwnId}, {"name", "Team"}},
                             QJsonObject{{"id", 9}, {"name", "Family"}},
                             QJsonObject{{"id", 10}, {"name", "  "}}}}};
    client->injectFrame(text(list));
    ContactList *contacts = ContactList::instance();
    QCOMPARE(tapped, QStringList{"getUnread={}"});
    QCOMPARE(contacts->groups().size(), 2);
    QVERIFY(contacts->findUser(7));
    QVERIFY(contacts->findChat(OwnId));
    QVERIFY(!contacts->findChat(10));

    QSignalSpy total(client, &WSClient::setUnreadCount);
    QSignalSpy received(client, &WSClient::contactListReceived);
    QList<QByteArray> order;
    connect(client, &WSClient::setUnreadCount, this, [&order] { order << "total"; });
    connect(client, &WSClient::contactListReceived, this, [&order] { order << "received"; });
    client->injectFrame(R"({"command":"unreaded","info":{)"
                        R"("user":{"42":5,"7":"2","999":4,"x":1},"chat":{"42":3,"9":1,"11":8}}})");
    disconnect(client, nullptr, this, nullptr);
    QCOMPARE(total.count(), 1);
    // Own id skipped among users only; unknown ids do not count.
    QCOMPARE(total.first().first().toInt(), 6);
    QCOMPARE(received.count(), 1);
    QCOMPARE(order, (QList<QByteArray>{"total", "received"}));
    QCOMPARE(contacts->findUser(7)->unreadCount(), 2);
    QCOMPARE(contacts->findUser(OwnId)->unreadCount(), 0);
    QCOMPARE(contacts->findChat(OwnId)->unreadCount(), 3);
    QCOMPARE(contacts->findChat(9)->unreadCount(), 1);
}

void TestDispatcher::unreadUpdated_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("userCount");
    QTest::addColumn<int>("chatCount");
    QTest::newRow("user") << QStringLiteral(
                                 R"({"command":"unread_updated","type":"user","id":7,"count":4})")
                          << true << 4 << 0;
    QTest::newRow("chat") << QStringLiteral(
                                 R"({"command":"unread_updated","type":"chat","id":7,"count":6})")
                          << true << 0 << 6;
    QTest::newRow("other type")
        << QStringLiteral(R"({"command":"unread_updated","type":"group","id":7,"count":4})")
        << false << 0 << 0;
    // Read as JSON integers: a number in a string reads as 0.
    QTest::newRow("id as text")
        << QStringLiteral(R"({"command":"unread_updated","type":"user","id":"7","count":4})")
        << false << 0 << 0;
    // Numbers that are no int read as 0, never as the int their low bits or whole part make.
    const auto user = [](const char *id, const char *count) {
        return QStringLiteral(R"({"command":"unread_updated","type":"user","id":%1,"count":%2})")
            .arg(QLatin1String(id), QLatin1String(count));
    };
    QTest::newRow("id 2^32 + 7") << user("4294967303", "4") << false << 0 << 0;
    QTest::newRow("id 7.5") << user("7.5", "4") << false << 0 << 0;
    QTest::newRow("id 1e19 + 7") << user("10000000000000000007", "4") << false << 0 << 0;
    QTest::newRow("count 2^31") << user("7", "2147483648") << true << 0 << 0;
    QTest::newRow("count -2^31 - 1") << user("7", "-2147483649") << true << 0 << 0;
    QTest::newRow("count 2^32 + 4") << user("7", "4294967300") << true << 0 << 0;
    QTest::newRow("count 4.5") << user("7", "4.5") << true << 0 << 0;
    QTest::newRow("count -1e19") << user("7", "-1e19") << true << 0 << 0;
    QTest::newRow("count 2^31 - 1")
        << user("7", "2147483647") << true << ZDBaseChat::MaxUnreadCount << 0;
}

void TestDispatcher::unreadUpdated()
{
    QFETCH(QString, frame);
    QFETCH(bool, found);
    QFETCH(int, userCount);
    QFETCH(int, chatCount);
    params->setMyUserId(OwnId);
    client->injectFrame(userAndChatSeven());
    ContactList *contacts = ContactList::instance();
    QSignalSpy sum(contacts, &ContactList::sgUpdateUnread);
    client->injectFrame(frame);
    QCOMPARE(contacts->findUser(7)->unreadCount(), userCount);
    QCOMPARE(contacts->findChat(7)->unreadCount(), chatCount);
    QCOMPARE(sum.isEmpty(), !found);
}

void TestDispatcher::unreadCountersAtTheirLimits_data()
{
    QTest::addColumn<bool>("unreaded");
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("each");
    QTest::addColumn<int>("total");

    // What a counter at a limit reads as: "unread_updated" takes JSON numbers only, "unreaded"
    // numeric texts too; a number that is no int is no counter.
    const int most = ZDBaseChat::MaxUnreadCount;
    const struct {
        const char *name;
        const char *count;
        int updated;
        int unreaded;
    } limits[] = {{"0", "0", 0, 0},
                  {"-1", "-1", 0, 0},
                  {"2^31 - 1", "2147483647", most, most},
                  {"-2^31", "-2147483648", 0, 0},
                  {"2^31", "2147483648", 0, 0},
                  {"2^53 + 1", "9007199254740993", 0, 0},
                  {"1e308", "1e308", 0, 0},
                  {"\"2147483647\"", "\"2147483647\"", 0, most}};
    for (const auto &limit : limits) {
        // Two counters of the value in one "unreaded": the total is theirs.
        QTest::newRow(qPrintable(QStringLiteral("unreaded, two of %1").arg(limit.name)))
            << true << QString::fromLatin1(limit.count) << limit.unreaded << limit.unreaded;
        // One counter updated beside another conversation's 1.
        QTest::newRow(qPrintable(QStringLiteral("unread_updated, %1").arg(limit.name)))
            << false << QString::fromLatin1(limit.count) << limit.updated
            << qMin(limit.updated + 1, most);
    }
}

// Counters at the limits of what a frame can say stay between 0 and the most a counter holds,
// and so do the totals the badge and the tray show: nothing wraps.
void TestDispatcher::unreadCountersAtTheirLimits()
{
    QFETCH(bool, unreaded);
    QFETCH(QString, count);
    QFETCH(int, each);
    QFETCH(int, total);
    params->setMyUserId(OwnId);
    client->injectFrame(userAndChatSeven());
    ContactList *contacts = ContactList::instance();
    if (unreaded) {
        QSignalSpy totals(client, &WSClient::setUnreadCount);
        client->injectFrame(
            QStringLiteral(R"({"command":"unreaded","info":{"user":{"7":%1},"chat":{"7":%1}}})")
                .arg(count));
        QCOMPARE(contacts->findChat(7)->unreadCount(), each);
        QCOMPARE(totals.size(), 1);
        QCOMPARE(totals.first().first().toInt(), total);
    } else {
        client->injectFrame(R"({"command":"unreaded","info":{"chat":{"7":1}}})");
        QSignalSpy sums(contacts, &ContactList::sgUpdateUnread);
        client->injectFrame(
            QStringLiteral(R"({"command":"unread_updated","type":"user","id":7,"count":%1})")
                .arg(count));
        QCOMPARE(sums.size(), 1);
        QCOMPARE(sums.first().first().toInt(), total);
    }
    QCOMPARE(contacts->findUser(7)->unreadCount(), each);
    QCOMPARE(contacts->unreadSum(), total);
}

void TestDispatcher::searchHandsOverTheResults()
{
    params->setMyUserId(OwnId);
    client->injectFrame(text(QJsonObject{
        {"command", "contact_list"},
        {"users", QJsonArray{QJsonObject{{"id", 7}, {"name", "Bob"}, {"auth", "authed"}}}}}));

    const QString frame = QStringLiteral(
        R"({"command":"search","search_results":[{"id":7,"name":"Bob"},{"id":8,"name":"Bobby"}]})");
    SearchList got;
    connect(client, &WSClient::searchResult, this, [&got](SearchList list) { got = list; });
    client->injectFrame(frame);
    disconnect(client, &WSClient::searchResult, this, nullptr);
    QCOMPARE(got.localResults.size(), 1);
    QCOMPARE(got.localResults.first()->id(), 7);
    QCOMPARE(got.globalResults.size(), 1);
    got.clear(); // the receiver's to release

    // With no receiver the found items are let go (the leak checker sees the rest).
    client->injectFrame(frame);
}

void TestDispatcher::accountPropsAdoptsTheNewKey_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("adopted");
    QTest::newRow("saved") << QStringLiteral("saved") << true;
    QTest::newRow("refused") << QStringLiteral("error") << false;
}

void TestDispatcher::accountPropsAdoptsTheNewKey()
{
    QFETCH(QString, status);
    QFETCH(bool, adopted);
    params->setPrivateKey(PrivateKeyPem);
    params->setPrivateKeyKey(keyOfPrivateKey("old"));
    client->saveAccountSettings(QStringLiteral("Me"), QStringLiteral("old"), QStringLiteral("new"));

    ObjectSignals seen(client);
    const QJsonObject reply{{"command", "account_props"}, {"status", status}};
    client->injectFrame(text(reply));
    QCOMPARE(seen.names(), QByteArrayList{"accountSettingsChangeResult(QJsonObject*)"});
    QCOMPARE(seen.caught.first().json, reply);
    QCOMPARE(params->privateKeyKey(), keyOfPrivateKey(adopted ? "new" : "old"));
}

void TestDispatcher::serverInfo_data()
{
    QTest::addColumn<QJsonObject>("config");
    QTest::addColumn<bool>("update");
    QTest::addColumn<QJsonObject>("iceServers");
    const QJsonArray servers{QJsonObject{{"url", "turn:127.0.0.1:3478"}, {"username", "u"}}};
    QTest::newRow("ICE servers, updates on")
        << QJsonObject{{"SEARCH_LENGTH", 3}, {"iceServers", servers}} << true
        << QJsonObject{{"iceServers", servers}};
    QTest::newRow("no ICE servers, updates off")
        << QJsonObject{{"SEARCH_LENGTH", 3}} << false << QJsonObject();
    QTest::newRow("ICE servers null")
        << QJsonObject{{"SEARCH_LENGTH", 3}, {"iceServers", QJsonValue()}} << true
        << QJsonObject{{"iceServers", QJsonValue()}};
}

void TestDispatcher::serverInfo()
{
    QFETCH(QJsonObject, config);
    QFETCH(bool, update);
    QFETCH(QJsonObject, iceServers);
    KorvainSettings::Settings::instance()->setIsUpdate(update);
    params->fromJson(QJsonObject());

    QSignalSpy ice(client, &WSClient::setIceServers);
    QSignalSpy updater(client, &WSClient::startUpdater);
    client->injectFrame(text(QJsonObject{{"command", "server_info"}, {"config", config}}));
    QCOMPARE(params->searchLength(), 3);
    QCOMPARE(ice.count(), 1);
    QCOMPARE(ice.first().first().toJsonObject(), iceServers);
    QCOMPARE(updater.count(), update ? 1 : 0);
}

void TestDispatcher::listInvitesIsIgnored()
{
    ObjectSignals seen(client);
    client->injectFrame(R"({"command":"list_invites","invites":[]})");
    QVERIFY(seen.caught.isEmpty());
}

void TestDispatcher::accountReplies_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QVariantList>("arguments");

    QTest::newRow("code accepted")
        << QStringLiteral(R"({"command":"check_registration_code","status":"ok","code":"INV-1"})")
        << QByteArray("registrationCodeAccepted(QString)") << QVariantList{"INV-1"};
    QTest::newRow("code refused")
        << QStringLiteral(
               R"({"command":"check_registration_code","status":"error","code":"INV-1"})")
        << QByteArray("registrationCodeRejected()") << QVariantList();
    QTest::newRow("code status not the text ok")
        << QStringLiteral(R"({"command":"check_registration_code","status":"OK"})")
        << QByteArray("registrationCodeRejected()") << QVariantList();
    QTest::newRow("registered, empty errors")
        << QStringLiteral(R"({"command":"regist_user","errors":{}})")
        << QByteArray("registrationSuccess()") << QVariantList();
    QTest::newRow("registered, no errors") << QStringLiteral(R"({"command":"regist_user"})")
                                           << QByteArray("registrationSuccess()") << QVariantList();
    QTest::newRow("registration refused")
        << QStringLiteral(R"({"command":"regist_user","errors":{"login":"taken","email":"taken"}})")
        << QByteArray("registrationFailed(QStringList)")
        << QVariantList{QStringList{"email", "login"}};
    QTest::newRow("reset requested")
        << QStringLiteral(R"({"command":"password_reset_requested","status":"success"})")
        << QByteArray("passwordResetRequestResult(bool)") << QVariantList{true};
    QTest::newRow("reset request refused")
        << QStringLiteral(R"({"command":"password_reset_requested","status":"error"})")
        << QByteArray("passwordResetRequestResult(bool)") << QVariantList{false};
    QTest::newRow("password reset")
        << QStringLiteral(R"({"command":"password_reseted","status":"success"})")
        << QByteArray("passwordResetResult(bool)") << QVariantList{true};
    QTest::newRow("password reset refused")
        << QStringLiteral(R"({"command":"password_reseted"})")
        << QByteArray("passwordResetResult(bool)") << QVariantList{false};
}

void TestDispatcher::accountReplies()
{
    QFETCH(QString, frame);
    QFETCH(QByteArray, signal);
    QFETCH(QVariantList, arguments);

    const QByteArray names[] = {"registrationCodeAccepted(QString)",
                                "registrationCodeRejected()",
                                "registrationSuccess()",
                                "registrationFailed(QStringList)",
                                "passwordResetRequestResult(bool)",
                                "passwordResetResult(bool)"};
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    int expected = -1;
    for (const QByteArray &name : names) {
        if (name == signal)
            expected = int(spies.size());
        spies.emplace_back(
            new QSignalSpy(client, QByteArray(QByteArray::number(QSIGNAL_CODE) + name)));
    }
    QVERIFY(expected >= 0);
    client->injectFrame(frame);
    for (int i = 0; i < int(spies.size()); ++i)
        QCOMPARE(spies[i]->count(), i == expected ? 1 : 0);
    QCOMPARE(spies[expected]->first(), arguments);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestDispatcher)
#include "tst_dispatcher.moc"
