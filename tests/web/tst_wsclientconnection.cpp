// The connection against the test server on 127.0.0.1: the handshake as the server saw it, the
// session codes across connections, keep-alive, and every way a connection fails.
#include "SandboxTestMain.h"

#include "KorvainTestServer.h"
#include "LogCapture.h"
#include "TestCertificates.h"
#include "app/Settings.h"
#include "core/web/WSClient.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTimer>
#include <QWebSocket>

namespace {

const QString InvalidAddress = QStringLiteral("Невалидный адрес сервера");
const QString NotConnected =
    QStringLiteral("Не удалось подключиться к серверу. Проверьте адрес "
                   "сервера и подключение к интернету и повторите попытку.");
const QString Reconnect = QStringLiteral("Пожалуйста, переподключитесь к серверу");
const QString Refused = QStringLiteral("Сервер разорвал соединение");
const QString NoAnswer = QStringLiteral("Сервер не отвечает. Проверьте адрес сервера и "
                                        "подключение к интернету и повторите попытку.");

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Kernel major.minor, read here from procfs rather than through Qt.
QString kernelMajorMinor()
{
    QFile file(QStringLiteral("/proc/sys/kernel/osrelease"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^(\\d+)\\.(\\d+)"))
                                              .match(QString::fromLatin1(file.readAll()));
    return match.captured(1) + QLatin1Char('.') + match.captured(2);
}

bool isAlphanumeric(const QByteArray &text)
{
    for (char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

enum class Failure {
    UntrustedCa,
    ServerCloses,
    ServerDrops,
    ServerSilent,
    RefusedPort,
    NoTlsAnswer,
    NoUpgradeAnswer
};

} // namespace

Q_DECLARE_METATYPE(Failure)

class TestWSClientConnection : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void trustsPlatformOperatorAndIsrgRoots();
    void rootsAreReadOncePerProcess();
    void handshakeHeaders();
    void sessionCodesRotate();
    void sessionIdIsPerServer();
    void secretsStayOutOfTheLog();
    void addressGetsTheScheme_data();
    void addressGetsTheScheme();
    void invalidAddress();
    void failures_data();
    void failures();
    void stopReportsNothing();
    void stopWhileConnectingReportsNothing();
    void answeredPingsKeepTheConnection();
    void startWhileConnectedReplacesTheConnection();
    void framesReachTheServerAsTapped();
    void proxiesAreNeverUsed();
    void oversizedMessagesAreProtocolErrors_data();
    void oversizedMessagesAreProtocolErrors();
    void framesComeInOrderBeforeTheClose();
    void aBurstOfFramesLeavesRoomForTimers();
    void aHandlerMayEndTheConnectionUnderItsFrame_data();
    void aHandlerMayEndTheConnectionUnderItsFrame();
    void aSocketOutlivesItsOwnSignals_data();
    void aSocketOutlivesItsOwnSignals();
    void connectedOnceGreeted();
    void logoutWrittenAwaitsItsReply();

private:
    bool connectTo(KorvainTestServer &server);

    WSClient *client = nullptr;
    KorvainTestServer *server = nullptr;
};

void TestWSClientConnection::initTestCase()
{
    // The client trusts the roots embedded at build time; connecting needs the development CA.
    QFile embedded(QStringLiteral(":/certificate/operator-root-1.pem"));
    QVERIFY(embedded.open(QIODevice::ReadOnly));
    const QList<QSslCertificate> roots = QSslCertificate::fromData(embedded.readAll());
    if (!roots.contains(QSslCertificate::fromPath(KorvainTestServer::developmentCaPath()).value(0)))
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
    client = WSClient::instance();
}

void TestWSClientConnection::init()
{
    client->setPingInterval(20000);
    client->setKillInterval(60000);
    client->setConnectTimeout(20000);
    client->setMaxIncomingMessageSize(64 * 1024 * 1024);
    server = new KorvainTestServer(this);
    QVERIFY(server->listen());
}

void TestWSClientConnection::cleanup()
{
    client->stop();
    delete server;
    server = nullptr;
}

bool TestWSClientConnection::connectTo(KorvainTestServer &target)
{
    QSignalSpy connected(client, &WSClient::connected);
    QSignalSpy serverSide(&target, &KorvainTestServer::clientConnected);
    client->start(target.address());
    return (connected.count() > 0 || connected.wait(10000)) &&
           (serverSide.count() > 0 || serverSide.wait(10000));
}

// Giving a configuration its own CA list turns off Qt's lookup of the platform's roots, so they
// must be in the list itself.
void TestWSClientConnection::trustsPlatformOperatorAndIsrgRoots()
{
    const QList<QSslCertificate> trusted = WSClient::trustedCaCertificates();
    const QList<QSslCertificate> platform = QSslConfiguration::systemCaCertificates();
    QVERIFY(!platform.isEmpty());
    for (const QSslCertificate &root : platform)
        QVERIFY2(trusted.contains(root), qPrintable(root.subjectDisplayName()));

    const QSslCertificate isrg =
        QSslCertificate::fromPath(
            QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/../../certificates/isrgrootx1.pem"))
            .value(0);
    QCOMPARE(isrg.subjectInfo(QSslCertificate::CommonName), QStringList{"ISRG Root X1"});
    QVERIFY(trusted.contains(isrg));
    QVERIFY(trusted.contains(
        QSslCertificate::fromPath(KorvainTestServer::developmentCaPath()).value(0)));
    QCOMPARE(trusted.size(), platform.size() + 3);
}

// Every user of the list (the connection, the updater, conferences) shares one read: the
// platform's store is hundreds of files.
void TestWSClientConnection::rootsAreReadOncePerProcess()
{
    const QList<QSslCertificate> first = WSClient::trustedCaCertificates();
    const QList<QSslCertificate> second = WSClient::trustedCaCertificates();
    QVERIFY(!first.isEmpty());
    QCOMPARE(second.size(), first.size());
    for (int i = 0; i < first.size(); ++i)
        QCOMPARE(second.at(i).handle(), first.at(i).handle());
}

void TestWSClientConnection::handshakeHeaders()
{
    QVERIFY(connectTo(*server));
    QCOMPARE(server->handshakes().size(), 1);
    const KorvainTestServer::Handshake handshake = server->handshakes().first();

    // Ours, in the order Qt sends them; "Version" has replaced "version" (same name to HTTP).
    QList<QByteArray> ours;
    const QList<QByteArray> names{
        "session",  "os",     "instantDisconnect", "sessionOTC", "nextSessionOTC",
        "protocol", "version"};
    for (const QByteArray &name : handshake.names()) {
        for (const QByteArray &known : names) {
            if (name.compare(known, Qt::CaseInsensitive) == 0)
                ours << name;
        }
    }
    QList<QByteArray> expected{
        "session",  "os",     "instantDisconnect", "sessionOTC", "nextSessionOTC",
        "protocol", "Version"};
    // On a first connection there is no code to present: Qt may leave the empty header out.
    if (!handshake.has("sessionOTC"))
        expected.removeOne("sessionOTC");
    QCOMPARE(ours, expected);
    QCOMPARE(handshake.value("sessionOTC"), QByteArray());

    QCOMPARE(handshake.value("os"), QByteArray("Win"));
    QCOMPARE(handshake.value("instantDisconnect"), QByteArray("1"));
    QCOMPARE(handshake.value("protocol"), QByteArray("1"));
    const QString version = QStringLiteral("appType:Desktop;appVersion:3.8.7;deviceName:%1;"
                                           "systemVersion:%2")
                                .arg(QSysInfo::machineHostName(), kernelMajorMinor());
    QCOMPARE(QString::fromUtf8(handshake.value("Version")), version);

    const QByteArray session = handshake.value("session");
    QCOMPARE(session.size(), 64);
    QVERIFY(isAlphanumeric(session));
    const QByteArray next = handshake.value("nextSessionOTC");
    QCOMPARE(next.size(), 20);
    QVERIFY(isAlphanumeric(next));
    QVERIFY(handshake.requestLine.startsWith("GET / HTTP/1.1"));
}

// Only a handshake that reached `connected` makes its offered code the one presented next.
void TestWSClientConnection::sessionCodesRotate()
{
    QVERIFY(connectTo(*server));
    client->stop();
    QVERIFY(connectTo(*server));
    client->stop();

    server->setRejectHandshakes(true);
    QSignalSpy errors(client, &WSClient::connectionError);
    client->start(server->address());
    QVERIFY(errors.wait(10000));
    QVERIFY(!server->isConnected());
    server->setRejectHandshakes(false);

    QVERIFY(connectTo(*server));

    const QVector<KorvainTestServer::Handshake> seen = server->handshakes();
    QCOMPARE(seen.size(), 4);
    const QByteArray session = seen[0].value("session");
    for (const KorvainTestServer::Handshake &handshake : seen)
        QCOMPARE(handshake.value("session"), session);
    QCOMPARE(seen[0].value("sessionOTC"), QByteArray());
    QCOMPARE(seen[1].value("sessionOTC"), seen[0].value("nextSessionOTC"));
    QCOMPARE(seen[2].value("sessionOTC"), seen[1].value("nextSessionOTC"));
    QCOMPARE(seen[3].value("sessionOTC"), seen[1].value("nextSessionOTC"));
    QSet<QByteArray> offered;
    for (const KorvainTestServer::Handshake &handshake : seen)
        offered << handshake.value("nextSessionOTC");
    QCOMPARE(offered.size(), 4);
}

void TestWSClientConnection::sessionIdIsPerServer()
{
    KorvainTestServer other;
    QVERIFY(other.listen());
    QVERIFY(connectTo(*server));
    client->stop();
    QVERIFY(connectTo(other));
    client->stop();
    QVERIFY(connectTo(*server));

    const QByteArray first = server->handshakes().first().value("session");
    QCOMPARE(server->handshakes().last().value("session"), first);
    QVERIFY(other.handshakes().first().value("session") != first);
    QCOMPARE(other.handshakes().first().value("sessionOTC"), QByteArray());
}

void TestWSClientConnection::secretsStayOutOfTheLog()
{
    LogCapture log;
    QVERIFY(connectTo(*server));
    client->stop();
    QVERIFY(connectTo(*server));

    const QStringList lines = log.lines();
    QVERIFY(
        lines.contains(QStringLiteral("connected to url: \"wss://%1\"").arg(server->address())));
    for (const KorvainTestServer::Handshake &handshake : server->handshakes()) {
        for (const char *name : {"session", "sessionOTC", "nextSessionOTC"}) {
            const QByteArray value = handshake.value(name);
            if (value.isEmpty())
                continue;
            for (const QString &line : lines)
                QVERIFY2(!line.contains(QString::fromLatin1(value)), qPrintable(line));
        }
    }
}

void TestWSClientConnection::addressGetsTheScheme_data()
{
    QTest::addColumn<bool>("withScheme");
    QTest::newRow("as typed") << false;
    QTest::newRow("with wss://") << true;
}

void TestWSClientConnection::addressGetsTheScheme()
{
    QFETCH(bool, withScheme);
    QSignalSpy connected(client, &WSClient::connected);
    client->start(withScheme ? "wss://" + server->address() : server->address());
    QVERIFY(connected.wait(10000));
    const QString url = "wss://" + server->address();
    QCOMPARE(KorvainSettings::Settings::instance()->currentServer(), url);
    QCOMPARE(KorvainSettings::Settings::instance()->lastConnectedServer(), url);
}

void TestWSClientConnection::invalidAddress()
{
    QSignalSpy errors(client, &WSClient::connectionError);
    client->start(QStringLiteral("exa mple.org"));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toString(), InvalidAddress);
    // The rejected address is already the current server.
    QCOMPARE(KorvainSettings::Settings::instance()->currentServer(),
             QStringLiteral("wss://exa mple.org"));
    // No socket was made: a frame sent now does not start the wait for the contact list.
    client->getContactList();
    QVERIFY(!client->isWaitingForContactList());
}

void TestWSClientConnection::failures_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<bool>("reachesConnected");
    QTest::addColumn<QString>("text");
    QTest::newRow("certificate from an untrusted CA")
        << Failure::UntrustedCa << false << NotConnected;
    QTest::newRow("server closes") << Failure::ServerCloses << true << NotConnected;
    QTest::newRow("server drops the connection") << Failure::ServerDrops << true << NotConnected;
    QTest::newRow("server falls silent") << Failure::ServerSilent << true << Reconnect;
    QTest::newRow("refused port") << Failure::RefusedPort << false << Refused;
    // The server takes the TCP connection and then says nothing.
    QTest::newRow("no TLS answer") << Failure::NoTlsAnswer << false << NoAnswer;
    QTest::newRow("no upgrade answer") << Failure::NoUpgradeAnswer << false << NoAnswer;
}

// Each failure is reported once, with its text, and leaves the client idle for the next start.
void TestWSClientConnection::failures()
{
    QFETCH(Failure, failure);
    QFETCH(bool, reachesConnected);
    QFETCH(QString, text);

    QTemporaryDir certificates;
    QString address = server->address();
    if (failure == Failure::UntrustedCa) {
        QString error;
        const TestCertificates::Server untrusted =
            TestCertificates::makeServer(certificates.path(), "Untrusted Test CA", &error);
        QVERIFY2(!untrusted.isNull(), qPrintable(error));
        delete server;
        server = new KorvainTestServer(this);
        server->setCertificate(untrusted.chain, untrusted.key);
        QVERIFY(server->listen());
        address = server->address();
    } else if (failure == Failure::RefusedPort) {
        address = QStringLiteral("127.0.0.1:%1").arg(closedPort());
    } else if (failure == Failure::ServerSilent) {
        client->setPingInterval(50);
        client->setKillInterval(500);
    } else if (failure == Failure::NoTlsAnswer || failure == Failure::NoUpgradeAnswer) {
        client->setConnectTimeout(300);
        server->setSilence(failure == Failure::NoTlsAnswer
                               ? KorvainTestServer::Silence::BeforeTls
                               : KorvainTestServer::Silence::BeforeUpgrade);
    }

    QSignalSpy connected(client, &WSClient::connected);
    QSignalSpy errors(client, &WSClient::connectionError);
    QSignalSpy serverSide(server, &KorvainTestServer::clientConnected);
    client->start(address);
    if (reachesConnected) {
        QVERIFY(connected.wait(10000));
        QVERIFY(serverSide.count() > 0 || serverSide.wait(10000));
        if (failure == Failure::ServerCloses)
            server->closeConnection();
        else if (failure == Failure::ServerDrops)
            server->dropConnection();
        else if (failure == Failure::ServerSilent)
            server->goSilent();
    }
    QVERIFY(errors.count() > 0 || errors.wait(10000));
    QTest::qWait(200); // room for a second report, which must not come
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toString(), text);
    QCOMPARE(connected.count(), reachesConnected ? 1 : 0);
    if (failure == Failure::UntrustedCa)
        QVERIFY(!server->isConnected());
    // Stalled where it was meant to: before TLS nothing was read, after it the request was.
    if (failure == Failure::NoTlsAnswer)
        QVERIFY(server->handshakes().isEmpty());
    if (failure == Failure::NoUpgradeAnswer)
        QCOMPARE(server->handshakes().size(), 1);

    // Idle again: a new start against a good server connects.
    delete server;
    server = new KorvainTestServer(this);
    QVERIFY(server->listen());
    client->setConnectTimeout(20000);
    QVERIFY(connectTo(*server));
}

void TestWSClientConnection::stopReportsNothing()
{
    QSignalSpy errors(client, &WSClient::connectionError);
    QSignalSpy critical(client, &WSClient::criticalError);
    client->stop(); // idle
    QVERIFY(connectTo(*server));
    QSignalSpy gone(server, &KorvainTestServer::clientDisconnected);
    client->stop();
    QVERIFY(gone.wait(10000));
    QTest::qWait(100);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(critical.count(), 0);
}

// Leaving a stalled attempt (the loading page's disconnect button) ends its time-out too.
void TestWSClientConnection::stopWhileConnectingReportsNothing()
{
    // Long enough for the TLS handshake on a loaded machine, short enough to wait past.
    const int timeout = 3000;
    client->setConnectTimeout(timeout);
    server->setSilence(KorvainTestServer::Silence::BeforeUpgrade);
    QSignalSpy errors(client, &WSClient::connectionError);
    QSignalSpy handshake(server, &KorvainTestServer::handshakeReceived);
    client->start(server->address());
    QVERIFY(handshake.wait(timeout));
    client->stop();
    QTest::qWait(timeout + 300); // past the time-out
    QCOMPARE(errors.count(), 0);

    server->setSilence(KorvainTestServer::Silence::None);
    client->setConnectTimeout(20000);
    QVERIFY(connectTo(*server));
}

void TestWSClientConnection::answeredPingsKeepTheConnection()
{
    // The kill interval leaves a busy machine room to answer; the wait passes it twice over.
    client->setPingInterval(100);
    client->setKillInterval(3000);
    // Only the attempt is timed, not the connection it made; long enough for the TLS handshake
    // on a busy machine, and passed twice over by the wait.
    client->setConnectTimeout(3000);
    QSignalSpy errors(client, &WSClient::connectionError);
    QVERIFY(connectTo(*server));
    QTest::qWait(7000);
    QCOMPARE(errors.count(), 0);
    QVERIFY(server->isConnected());
}

// The replaced socket's own disconnect must not be taken for the new connection's failure.
void TestWSClientConnection::startWhileConnectedReplacesTheConnection()
{
    QVERIFY(connectTo(*server));
    QSignalSpy errors(client, &WSClient::connectionError);
    QSignalSpy gone(server, &KorvainTestServer::clientDisconnected);
    QVERIFY(connectTo(*server));
    QVERIFY(gone.count() > 0 || gone.wait(10000));
    QTest::qWait(200);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(gone.first().first().toInt(), 0);
    QVERIFY(server->isConnected(1));
}

void TestWSClientConnection::framesReachTheServerAsTapped()
{
    QVERIFY(connectTo(*server));
    QStringList tapped;
    client->setFrameTap([&tapped](const QString &frame) { tapped << frame; });
    QSignalSpy received(server, &KorvainTestServer::frameReceived);
    client->sendMessage(5, QStringLiteral("QUJD"), 3);
    client->getContactList();
    client->setFrameTap(nullptr);
    QVERIFY(client->isWaitingForContactList());
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 2, 10000);

    const QVector<KorvainTestServer::Frame> frames = server->frames();
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames[0].text, tapped.value(0));
    QCOMPARE(frames[1].text, tapped.value(1));
    QCOMPARE(frames[0].command, QStringLiteral("sendMsg"));
    QCOMPARE(frames[0].object.value("to").toInt(), 5);
}

// A proxy named by the environment or the application would break the handshake headers and
// see the session: the connection always goes direct.
void TestWSClientConnection::proxiesAreNeverUsed()
{
    const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    const char *const variables[] = {"http_proxy", "https_proxy", "all_proxy",
                                     "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"};
    for (const char *variable : variables)
        qputenv(variable, dead.toLatin1());
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    const QUrl proxyUrl(dead);
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, proxyUrl.host(), quint16(proxyUrl.port())));
    auto restore = qScopeGuard([&] {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        for (const char *variable : variables)
            qunsetenv(variable);
    });

    // A plain socket under these settings does take the dead proxy, so the check below means
    // something.
    QWebSocket plain;
    QSignalSpy plainError(&plain, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error));
    plain.open(QUrl("wss://" + server->address()));
    QVERIFY(plainError.wait(10000));
    QVERIFY(server->handshakes().isEmpty());

    QVERIFY(connectTo(*server));
    QCOMPARE(server->handshakes().size(), 1);
}

// What is asked before a log-in goes once the server has greeted the connection, until it ends.
void TestWSClientConnection::connectedOnceGreeted()
{
    QVERIFY(!client->isConnected());
    QVERIFY(connectTo(*server));
    QVERIFY(!client->isConnected());
    QSignalSpy greeted(client, &WSClient::auth);
    server->sendJson(QJsonObject{{"command", "auth"}, {"code", "ok"}, {"uup_id", 0}});
    QVERIFY(greeted.wait(10000));
    QVERIFY(client->isConnected());
    QVERIFY(!client->isOnline());
    // A connection that replaces it waits for its own.
    QVERIFY(connectTo(*server));
    QVERIFY(!client->isConnected());
    server->sendJson(QJsonObject{{"command", "auth"}, {"code", "ok"}, {"uup_id", 0}});
    QVERIFY(greeted.wait(10000));
    QVERIFY(client->isConnected());

    QSignalSpy lost(client, &WSClient::connectionError);
    server->dropConnection();
    QVERIFY(lost.wait(10000));
    QVERIFY(!client->isConnected());
}

// A log-out that went out waits for its reply: the greeting the server sends before it is the
// old session's, and is not taken; the wait ends with the connection.
void TestWSClientConnection::logoutWrittenAwaitsItsReply()
{
    QVERIFY(connectTo(*server));
    QSignalSpy received(server, &KorvainTestServer::frameReceived);
    client->proceedLogout();
    QVERIFY(client->isLogoutPending());
    QVERIFY(received.wait(10000));
    QCOMPARE(server->frames().constLast().command, QStringLiteral("logout"));
    QSignalSpy auth(client, &WSClient::auth);
    client->injectFrame(R"({"command":"auth","code":"ok","uup_id":5})");
    QCOMPARE(auth.count(), 0);
    client->stop();
    QVERIFY(!client->isLogoutPending());
}

KORVAIN_SANDBOXED_TEST_MAIN(TestWSClientConnection)

#include "tst_wsclientconnection.moc"

void TestWSClientConnection::oversizedMessagesAreProtocolErrors_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("frameSize"); // 0: one frame
    QTest::addColumn<bool>("delivered");
    QTest::newRow("at the limit, one frame") << 4096 << 0 << true;
    QTest::newRow("at the limit, in frames") << 4096 << 1000 << true;
    QTest::newRow("over the limit, one frame") << 4097 << 0 << false;
    QTest::newRow("over the limit, in small frames") << 8000 << 1000 << false;
}

// What the server may send is capped (64 MiB by default, lowered here): a larger message, whole or
// in frames, ends the connection with the text of a malformed frame, and nothing is dispatched.
void TestWSClientConnection::oversizedMessagesAreProtocolErrors()
{
    QFETCH(int, length);
    QFETCH(int, frameSize);
    QFETCH(bool, delivered);

    client->setMaxIncomingMessageSize(4096);
    QVERIFY(connectTo(*server));
    QSignalSpy any(client, &WSClient::response);
    QSignalSpy critical(client, &WSClient::criticalError);
    QSignalSpy errors(client, &WSClient::connectionError);

    // {"command":"x","pad":"aaa…"} of exactly `length` bytes.
    const QString head = QStringLiteral("{\"command\":\"unknown_to_us\",\"pad\":\"");
    const QString text = head + QString(length - head.size() - 2, QLatin1Char('a')) +
                         QStringLiteral("\"}");
    QCOMPARE(text.toUtf8().size(), length);
    if (frameSize == 0)
        server->sendText(text);
    else
        server->sendTextInFrames(text, frameSize);

    if (delivered) {
        QVERIFY(any.count() > 0 || any.wait(10000));
        QCOMPARE(critical.count(), 0);
        QVERIFY(server->isConnected());
    } else {
        QVERIFY(critical.count() > 0 || critical.wait(10000));
        QCOMPARE(critical.count(), 1);
        QCOMPARE(critical.first().first().toString(), QStringLiteral("Ошибка протокола"));
        QCOMPARE(any.count(), 0);
        QTest::qWait(200); // room for a second report, which must not come
        QCOMPARE(errors.count(), 0);
        QCOMPARE(critical.count(), 1);
    }
}

// Frames are handed on after the socket's own processing, yet as they came, and those that came
// before the server closed are handled before the close is.
void TestWSClientConnection::framesComeInOrderBeforeTheClose()
{
    QVERIFY(connectTo(*server));
    QStringList seen;
    connect(client, &WSClient::response, this, [&seen](const QJsonObject &json) {
        seen << json.value(QLatin1String("command")).toString();
    });
    connect(client, &WSClient::connectionError, this, [&seen] { seen << QStringLiteral("error"); });
    for (const char *command : {"one", "two", "three"})
        server->sendText(QStringLiteral("{\"command\":\"%1\"}").arg(QLatin1String(command)));
    server->closeConnection();
    QTRY_VERIFY_WITH_TIMEOUT(seen.contains(QStringLiteral("error")), 10000);
    QTest::qWait(100);
    disconnect(client, nullptr, this, nullptr);
    QCOMPARE(seen, (QStringList{"one", "two", "three", "error"}));
}

// A hundred frames that came together, each costing its handler 2 ms: they are handed on in
// order, in pieces, and a timer runs between the pieces. Handed on in one piece, no timer would
// run until the last had been handled.
void TestWSClientConnection::aBurstOfFramesLeavesRoomForTimers()
{
    QVERIFY(connectTo(*server));
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    QStringList seen;
    QList<int> ticksSeen;
    connect(client, &WSClient::response, this, [&](const QJsonObject &json) {
        seen << json.value(QLatin1String("command")).toString();
        ticksSeen << ticks;
        QElapsedTimer work;
        work.start();
        while (work.elapsed() < 2) {
        }
    });
    QStringList sent;
    for (int i = 0; i < 100; ++i) {
        sent << QStringLiteral("frame%1").arg(i);
        server->sendText(QStringLiteral("{\"command\":\"%1\"}").arg(sent.last()));
    }
    timer.start(1);
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), sent.size(), 20000);
    disconnect(client, nullptr, this, nullptr);
    QCOMPARE(seen, sent);
    QVERIFY2(ticksSeen.last() > ticksSeen.first(),
             qPrintable(QStringLiteral("no timer ran between the first frame and the last")));
}

void TestWSClientConnection::aHandlerMayEndTheConnectionUnderItsFrame_data()
{
    QTest::addColumn<bool>("replaced"); // else stopped
    QTest::newRow("stopped") << false;
    QTest::newRow("replaced by a new connection") << true;
}

// A handler ends the connection, and whatever was deleted later is deleted then and there, and
// the loop turns once (as a nested loop would): the socket was not freed under its own stack, the
// frame behind belongs to a connection that ended and is dropped, and the client connects again.
void TestWSClientConnection::aHandlerMayEndTheConnectionUnderItsFrame()
{
    QFETCH(bool, replaced);

    QVERIFY(connectTo(*server));
    QStringList seen;
    connect(client, &WSClient::response, this, [&](const QJsonObject &json) {
        seen << json.value(QLatin1String("command")).toString();
        if (seen.size() > 1)
            return;
        if (replaced)
            client->start(server->address());
        else
            client->stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    });
    server->sendText(QStringLiteral("{\"command\":\"first\"}"));
    server->sendText(QStringLiteral("{\"command\":\"second\"}"));
    QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), 10000);
    if (replaced)
        QTRY_VERIFY_WITH_TIMEOUT(server->isConnected(1), 10000);
    QTest::qWait(200); // room for the second frame, which must not come
    disconnect(client, nullptr, this, nullptr);
    QCOMPARE(seen, QStringList{"first"});
    QVERIFY(connectTo(*server));
}

void TestWSClientConnection::aSocketOutlivesItsOwnSignals_data()
{
    QTest::addColumn<QString>("signal"); // of the client, sent inside one of the socket's own
    QTest::addColumn<bool>("replace");   // the handler starts a new connection, else stops
    QTest::newRow("connected, stopped") << "connected" << false;
    QTest::newRow("connected, replaced") << "connected" << true;
    QTest::newRow("refused") << "connectionError" << false;
    QTest::newRow("message over the limit") << "criticalError" << false;
}

// The client's signals that come inside one of the socket's own (its handshake done, its error,
// its close) reach a handler that ends the connection and turns the loop: the socket is freed
// only once its signal has returned, and the client connects again.
void TestWSClientConnection::aSocketOutlivesItsOwnSignals()
{
    QFETCH(QString, signal);
    QFETCH(bool, replace);

    int handled = 0;
    const auto handler = [&] {
        if (handled++ > 0)
            return;
        if (replace)
            client->start(server->address());
        else
            client->stop();
        QCoreApplication::processEvents();
    };
    if (signal == QLatin1String("connected"))
        connect(client, &WSClient::connected, this, handler);
    else if (signal == QLatin1String("connectionError"))
        connect(client, &WSClient::connectionError, this, handler);
    else
        connect(client, &WSClient::criticalError, this, handler);

    if (signal == QLatin1String("connected")) {
        client->start(server->address());
    } else if (signal == QLatin1String("connectionError")) {
        client->start(QStringLiteral("127.0.0.1:%1").arg(closedPort()));
    } else {
        client->setMaxIncomingMessageSize(64);
        QVERIFY(connectTo(*server));
        server->sendText(QStringLiteral("{\"command\":\"x\",\"pad\":\"%1\"}")
                             .arg(QString(100, QLatin1Char('a'))));
    }
    QTRY_VERIFY_WITH_TIMEOUT(handled > 0, 10000);
    // Room for the socket's own work after its signal, and for what was deleted later.
    QTest::qWait(200);
    disconnect(client, nullptr, this, nullptr);
    client->stop();
    client->setMaxIncomingMessageSize(64 * 1024 * 1024);
    QVERIFY(connectTo(*server));
}
