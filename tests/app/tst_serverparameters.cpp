#include "app/ServerParameters.h"
#include "files/FileLoader.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>

#ifdef Q_OS_WIN
#define TARGET "mirwex_win"
#else
#define TARGET "mirwex_linux"
#endif

using Reader = std::function<QVariant(const ServerParameters &)>;
Q_DECLARE_METATYPE(Reader)

class TestServerParameters : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void initialValuesMatchAnEmptyConfig();
    void fromJson_data();
    void fromJson();
    void fromJsonReplacesEverything();
    void maxFileSizeAtItsLimits_data();
    void maxFileSizeAtItsLimits();
    void filesMeetALimitPastTwoGiB_data();
    void filesMeetALimitPastTwoGiB();
    void clientRemoteControlUrl_data();
    void clientRemoteControlUrl();
    void userState();
    void updateTarget_data();
    void updateTarget();
    void updateTargetOfUnreadableMarker();
    void instanceReadsMarkerBesideProgram();

private:
    QString missingMarker() const { return dir.filePath("no-such-dir/update"); }

    QTemporaryDir dir;
};

namespace {
// Every server-announced reading, so that two objects can be compared field by field.
QVariantMap announced(const ServerParameters &p)
{
    return {
        {"callHtmlUrl", p.callHtmlUrl()},
        {"filesUrl", p.filesUrl()},
        {"landingPage", p.landingPage()},
        {"hiddenLogins", p.hiddenLogins()},
        {"searchLength", p.searchLength()},
        {"loginLength", p.loginLength()},
        {"usernameLength", p.usernameLength()},
        {"maxFileSize", p.maxFileSize()},
        {"serverVersion", p.serverVersion()},
        {"hiddenCalls", p.hiddenCalls()},
        {"allowDisablingPasswordRequestOnMinimizing",
         p.allowDisablingPasswordRequestOnMinimizing()},
        {"enableAdminInvite", p.enableAdminInvite()},
        {"bbbUrl", p.bbbUrl()},
        {"clientRemoteControlUrl", p.clientRemoteControlUrl()},
    };
}

const QVariantMap initial{
    {"callHtmlUrl", QString()},
    {"filesUrl", QString()},
    {"landingPage", QString()},
    {"hiddenLogins", false},
    {"searchLength", 0},
    {"loginLength", 0},
    {"usernameLength", 0},
    {"maxFileSize", 104857600},
    {"serverVersion", QStringLiteral("null")},
    {"hiddenCalls", false},
    {"allowDisablingPasswordRequestOnMinimizing", false},
    {"enableAdminInvite", false},
    {"bbbUrl", QString()},
    {"clientRemoteControlUrl", QString()},
};

const QJsonObject fullConfig{
    {"CALL_HTML_URL", "https://call.example/room"},
    {"FILES_URL", "https://files.example/"},
    {"LANDING_PAGE", "https://www.example/"},
    {"HIDDEN_LOGINS", true},
    {"SEARCH_LENGTH", 4},
    {"LOGIN_LENGTH", 5},
    {"USERNAME_LENGTH", 6},
    {"MAX_FILE_SIZE", 5000},
    {"SERVER_VERSION", "v2.1.0"},
    {"HIDDEN_CALLS", true},
    {"ALLOW_DISABLING_PASSWORD_REQUEST_ON_MINIMIZING", true},
    {"ENABLE_ADMIN_INVITE", true},
    {"BBB_URL", "https://bbb.example/"},
    {"CLIENT_REMOTE_CONTROL_URL", "https://rc.example/ws"},
};
} // namespace

void TestServerParameters::initTestCase()
{
    QVERIFY(dir.isValid());
}

void TestServerParameters::initialValuesMatchAnEmptyConfig()
{
    ServerParameters fresh(missingMarker());
    QCOMPARE(announced(fresh), initial);
    QCOMPARE(fresh.myUserId(), 0);
    QVERIFY(!fresh.isLoggedIn());
    QVERIFY(fresh.privateKeyKey().isEmpty());
    QVERIFY(fresh.privateKey().isEmpty());

    fresh.fromJson(QJsonObject());
    QCOMPARE(announced(fresh), initial);
}

void TestServerParameters::fromJson_data()
{
    QTest::addColumn<QJsonObject>("config");
    QTest::addColumn<Reader>("read");
    QTest::addColumn<QVariant>("expected");

    const Reader search = [](const ServerParameters &p) { return p.searchLength(); };
    const Reader login = [](const ServerParameters &p) { return p.loginLength(); };
    const Reader username = [](const ServerParameters &p) { return p.usernameLength(); };
    const Reader maxFileSize = [](const ServerParameters &p) { return p.maxFileSize(); };
    const Reader version = [](const ServerParameters &p) { return p.serverVersion(); };
    const Reader hiddenLogins = [](const ServerParameters &p) { return p.hiddenLogins(); };
    const Reader filesUrl = [](const ServerParameters &p) { return p.filesUrl(); };

    QTest::newRow("login length falls back to search length")
        << QJsonObject{{"SEARCH_LENGTH", 3}} << login << QVariant(3);
    QTest::newRow("username length falls back to search length")
        << QJsonObject{{"SEARCH_LENGTH", 3}} << username << QVariant(3);
    QTest::newRow("username length falls back to login length")
        << QJsonObject{{"SEARCH_LENGTH", 3}, {"LOGIN_LENGTH", 5}} << username << QVariant(5);
    QTest::newRow("login length given")
        << QJsonObject{{"SEARCH_LENGTH", 3}, {"LOGIN_LENGTH", 5}} << login << QVariant(5);
    QTest::newRow("search length as text")
        << QJsonObject{{"SEARCH_LENGTH", "3"}} << search << QVariant(0);
    QTest::newRow("login length as text falls back")
        << QJsonObject{{"SEARCH_LENGTH", 3}, {"LOGIN_LENGTH", "5"}} << login << QVariant(3);

    QTest::newRow("max file size absent") << QJsonObject() << maxFileSize << QVariant(104857600);
    QTest::newRow("max file size as text")
        << QJsonObject{{"MAX_FILE_SIZE", "5000"}} << maxFileSize << QVariant(104857600);
    QTest::newRow("max file size fractional")
        << QJsonObject{{"MAX_FILE_SIZE", 5000.5}} << maxFileSize << QVariant(104857600);
    QTest::newRow("max file size given")
        << QJsonObject{{"MAX_FILE_SIZE", 5000}} << maxFileSize << QVariant(5000);

    QTest::newRow("version without v")
        << QJsonObject{{"SERVER_VERSION", "v2.1.0"}} << version << QVariant("2.1.0");
    QTest::newRow("version with capital V")
        << QJsonObject{{"SERVER_VERSION", "V2.1.0"}} << version << QVariant("V2.1.0");
    QTest::newRow("version loses one v only")
        << QJsonObject{{"SERVER_VERSION", "vv3"}} << version << QVariant("v3");
    QTest::newRow("version absent") << QJsonObject() << version << QVariant("null");
    QTest::newRow("version as number")
        << QJsonObject{{"SERVER_VERSION", 2}} << version << QVariant("null");

    QTest::newRow("flag true") << QJsonObject{{"HIDDEN_LOGINS", true}} << hiddenLogins
                               << QVariant(true);
    QTest::newRow("flag as text") << QJsonObject{{"HIDDEN_LOGINS", "true"}} << hiddenLogins
                                  << QVariant(false);
    QTest::newRow("flag as number")
        << QJsonObject{{"HIDDEN_LOGINS", 1}} << hiddenLogins << QVariant(false);

    QTest::newRow("string as number") << QJsonObject{{"FILES_URL", 5}} << filesUrl << QVariant("");
}

void TestServerParameters::fromJson()
{
    QFETCH(QJsonObject, config);
    QFETCH(Reader, read);
    QFETCH(QVariant, expected);

    ServerParameters parameters(missingMarker());
    parameters.fromJson(config);
    QCOMPARE(read(parameters), expected);
}

void TestServerParameters::fromJsonReplacesEverything()
{
    ServerParameters parameters(missingMarker());
    parameters.fromJson(fullConfig);

    const QVariantMap expected{
        {"callHtmlUrl", QStringLiteral("https://call.example/room")},
        {"filesUrl", QStringLiteral("https://files.example/")},
        {"landingPage", QStringLiteral("https://www.example/")},
        {"hiddenLogins", true},
        {"searchLength", 4},
        {"loginLength", 5},
        {"usernameLength", 6},
        {"maxFileSize", 5000},
        {"serverVersion", QStringLiteral("2.1.0")},
        {"hiddenCalls", true},
        {"allowDisablingPasswordRequestOnMinimizing", true},
        {"enableAdminInvite", true},
        {"bbbUrl", QStringLiteral("https://bbb.example/")},
        {"clientRemoteControlUrl", QStringLiteral("wss://rc.example/ws")},
    };
    QCOMPARE(announced(parameters), expected);

    // A later config does not merge with the earlier one.
    parameters.fromJson(QJsonObject{{"SEARCH_LENGTH", 2}});
    QVariantMap reset = initial;
    reset["searchLength"] = 2;
    reset["loginLength"] = 2;
    reset["usernameLength"] = 2;
    QCOMPARE(announced(parameters), reset);
}

void TestServerParameters::maxFileSizeAtItsLimits_data()
{
    QTest::addColumn<QByteArray>("value"); // as the server's JSON text writes it
    QTest::addColumn<qint64>("expected");
    const qint64 most = qint64(1) << 53;
    const qint64 fallback = 104857600;
    QTest::newRow("2^31 - 1") << QByteArray("2147483647") << qint64(2147483647);
    QTest::newRow("2^31") << QByteArray("2147483648") << qint64(2147483648);
    QTest::newRow("2^32 + 5") << QByteArray("4294967301") << qint64(4294967301);
    QTest::newRow("2^53") << QByteArray("9007199254740992") << most;
    QTest::newRow("2^53 + 1") << QByteArray("9007199254740993") << most;
    QTest::newRow("2^63 - 1") << QByteArray("9223372036854775807") << most;
    QTest::newRow("2^63") << QByteArray("9223372036854775808") << most;
    QTest::newRow("1e308") << QByteArray("1e308") << most;
    QTest::newRow("0") << QByteArray("0") << qint64(0);
    QTest::newRow("-1") << QByteArray("-1") << fallback;
    QTest::newRow("-2^63") << QByteArray("-9223372036854775808") << fallback;
    QTest::newRow("-1e308") << QByteArray("-1e308") << fallback;
    QTest::newRow("fraction past 2^31") << QByteArray("2147483648.5") << fallback;
    QTest::newRow("a string") << QByteArray("\"4294967301\"") << fallback;
    QTest::newRow("null") << QByteArray("null") << fallback;
    QTest::newRow("true") << QByteArray("true") << fallback;
}

// A limit past the range of int is the server's, up to the largest the client takes; only what
// is no limit at all (no number, a fraction, below 0) gives the default.
void TestServerParameters::maxFileSizeAtItsLimits()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, expected);
    QJsonParseError error;
    const QJsonDocument config =
        QJsonDocument::fromJson("{\"MAX_FILE_SIZE\": " + value + "}", &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    ServerParameters parameters(missingMarker());
    parameters.fromJson(config.object());
    QCOMPARE(parameters.maxFileSize(), expected);
}

void TestServerParameters::filesMeetALimitPastTwoGiB_data()
{
    QTest::addColumn<QByteArray>("limit");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("2 GiB under a limit of 2 GiB")
        << QByteArray("2147483648") << qint64(2147483648) << true;
    QTest::newRow("a byte over a limit of 2 GiB")
        << QByteArray("2147483648") << qint64(2147483649) << false;
    QTest::newRow("4 GiB under a limit of 4 GiB and 5 bytes")
        << QByteArray("4294967301") << qint64(4294967296) << true;
    QTest::newRow("a byte over a limit of 4 GiB and 5 bytes")
        << QByteArray("4294967301") << qint64(4294967302) << false;
    QTest::newRow("4 GiB under a limit past the client's")
        << QByteArray("1e308") << qint64(4294967296) << true;
}

// The check every file road makes before an upload, against the server's limit: a sparse file
// of the size, nothing uploaded.
void TestServerParameters::filesMeetALimitPastTwoGiB()
{
    QFETCH(QByteArray, limit);
    QFETCH(qint64, size);
    QFETCH(bool, accepted);
    QFile file(dir.filePath(QStringLiteral("sized.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    if (!file.resize(size))
        QSKIP("the temporary directory holds no sparse file of this size");
    file.close();
    ServerParameters *parameters = ServerParameters::instance();
    parameters->fromJson(QJsonDocument::fromJson("{\"MAX_FILE_SIZE\": " + limit + "}").object());
    FileLoader loader(nullptr, 0, QString());
    QSignalSpy refused(&loader, &FileLoader::sgInternalError);
    loader.setFilePath(file.fileName());
    QCOMPARE(loader.hasError(), !accepted);
    QCOMPARE(refused.count(), accepted ? 0 : 1);
    if (!accepted)
        QCOMPARE(int(loader.error()), int(FileLoader::FILE_SIZE_EXCEEDED));
    parameters->fromJson(QJsonObject());
    QVERIFY(file.remove());
}

void TestServerParameters::clientRemoteControlUrl_data()
{
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<QString>("expected");

    QTest::newRow("https") << QJsonValue("https://rc.example:8443/control?x=1")
                           << "wss://rc.example:8443/control?x=1";
    QTest::newRow("https further on stays")
        << QJsonValue("https://rc.example/control?back=https://web.example/https")
        << "wss://rc.example/control?back=https://web.example/https";
    QTest::newRow("http") << QJsonValue("http://rc.example/") << "http://rc.example/";
    QTest::newRow("upper-case scheme")
        << QJsonValue("HTTPS://rc.example/") << "HTTPS://rc.example/";
    QTest::newRow("wss") << QJsonValue("wss://rc.example/") << "wss://rc.example/";
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << QString();
}

void TestServerParameters::clientRemoteControlUrl()
{
    QFETCH(QJsonValue, stored);
    QFETCH(QString, expected);

    ServerParameters parameters(missingMarker());
    QJsonObject config;
    if (!stored.isUndefined())
        config.insert("CLIENT_REMOTE_CONTROL_URL", stored);
    parameters.fromJson(config);
    QCOMPARE(parameters.clientRemoteControlUrl(), expected);
    QCOMPARE(parameters.clientRemoteControlUrl(), expected); // reading twice changes nothing
}

void TestServerParameters::userState()
{
    ServerParameters parameters(missingMarker());
    QVERIFY(!parameters.hasMyUserId());

    parameters.setMyUserId(123);
    QCOMPARE(parameters.myUserId(), 123);
    QVERIFY(parameters.hasMyUserId());
    parameters.clearMyUserId();
    QCOMPARE(parameters.myUserId(), 0);
    QVERIFY(!parameters.hasMyUserId());
    parameters.setMyUserId(-4);
    QVERIFY(!parameters.hasMyUserId());

    parameters.setLoggedIn(true);
    QVERIFY(parameters.isLoggedIn());
    parameters.setLoggedIn(false);
    QVERIFY(!parameters.isLoggedIn());

    const QByteArray key(32, '\x5a');
    parameters.setPrivateKeyKey(key);
    QCOMPARE(parameters.privateKeyKey(), key);
    parameters.clearPrivateKeyKey();
    QVERIFY(parameters.privateKeyKey().isEmpty());

    parameters.setPrivateKey("-----BEGIN RSA PRIVATE KEY-----\n");
    QCOMPARE(parameters.privateKey(), QByteArray("-----BEGIN RSA PRIVATE KEY-----\n"));

    // The server's config leaves the log-in state alone.
    parameters.setMyUserId(7);
    parameters.setLoggedIn(true);
    parameters.fromJson(fullConfig);
    QCOMPARE(parameters.myUserId(), 7);
    QVERIFY(parameters.isLoggedIn());
}

void TestServerParameters::updateTarget_data()
{
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<QString>("target");

    QTest::newRow("empty") << QByteArray("") << TARGET;
    QTest::newRow("no") << QByteArray("no") << "no";
    QTest::newRow("No") << QByteArray("No") << TARGET "_No";
    QTest::newRow("no with line feed") << QByteArray("no\n") << TARGET "_no\n";
    QTest::newRow("beta") << QByteArray("beta") << TARGET "_beta";
    QTest::newRow("beta with line feed") << QByteArray("beta\n") << TARGET "_beta\n";
    QTest::newRow("blanks kept") << QByteArray(" beta ") << TARGET "_ beta ";
    QTest::newRow("up to the zero byte") << QByteArray("beta\0junk", 9) << TARGET "_beta";
    QTest::newRow("zero byte first") << QByteArray("\0beta", 5) << TARGET;
    QTest::newRow("UTF-8") << QByteArray("\xd1\x82\xd0\xb5\xd1\x81\xd1\x82")
                           << QStringLiteral(TARGET "_тест");
}

void TestServerParameters::updateTarget()
{
    QFETCH(QByteArray, marker);
    QFETCH(QString, target);

    const QString path = dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(marker), qint64(marker.size()));
    file.close();

    const ServerParameters parameters(path);
    QCOMPARE(parameters.updateMarkerPath(), path);
    QCOMPARE(parameters.updateTarget(), target);
}

void TestServerParameters::updateTargetOfUnreadableMarker()
{
    QCOMPARE(ServerParameters(missingMarker()).updateTarget(), QStringLiteral(TARGET));
    // A directory in the marker's place cannot be read as a file.
    QVERIFY(QDir(dir.path()).mkpath("dir/update"));
    QCOMPARE(ServerParameters(dir.filePath("dir/update")).updateTarget(),
             QStringLiteral(TARGET));
}

void TestServerParameters::instanceReadsMarkerBesideProgram()
{
    ServerParameters *parameters = ServerParameters::instance();
    QVERIFY(parameters);
    QCOMPARE(ServerParameters::instance(), parameters);
    QCOMPARE(parameters->updateMarkerPath(), QCoreApplication::applicationDirPath() + "/update");
}

QTEST_GUILESS_MAIN(TestServerParameters)
#include "tst_serverparameters.moc"
