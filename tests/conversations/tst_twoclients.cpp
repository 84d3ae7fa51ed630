// Two real client processes through the development server on an X server of their own: alice
// writes to bob, bob's client receives it and marks it read, alice's client sees it read. They
// are driven as a person would, with xdotool; what happened is read from the server's frame log
// and the clients' own logs, which must hold neither the text nor the dialog keys.
#include "SandboxTestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QString Text = QStringLiteral("twelve quiet herons over the weir");
// The dialog keys of alice and bob in the development server's demo fixture.
const QStringList DialogKeys{
    QStringLiteral("d3cc6ba82228b6c3ed55b71085037bf416de951cc10cd65bcf322025772c469b"),
    QStringLiteral("24d0ad5a1051277009a3587013ea1f8ed235d3ba01708a43e6bd09c0877c19d3")};

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString xdotool(const QStringList &arguments, const QString &display)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

struct Client {
    QString name;
    QString home;
    std::unique_ptr<QProcess> process;
    QString window;
    QString log() const { return readAll(home + QStringLiteral("/client.log")); }
};

} // namespace

class TestTwoClients : public QObject {
    Q_OBJECT
    QTemporaryDir work;
    std::unique_ptr<QProcess> xserver;
    std::unique_ptr<QProcess> server;
    QString display;
    QString address;
    Client alice{QStringLiteral("alice")};
    Client bob{QStringLiteral("bob")};

    QString serverLog() const { return readAll(work.filePath(QStringLiteral("server.log"))); }
    void startClient(Client &client);
    void logIn(Client &client, int x, const QString &password);
    QString connectionOf(const QString &login) const;
    bool clickUntil(int x, int y, const std::function<bool()> &done);

private slots:
    void initTestCase();
    void cleanupTestCase();
    void aliceWritesBobReads();
};

void TestTwoClients::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("needs Xvfb and xdotool (scripts/deps.sh installs them)");
    QVERIFY(work.isValid());
    work.setAutoRemove(qEnvironmentVariableIsEmpty("KORVAIN_KEEP_TWO_CLIENTS"));
    qInfo() << "work folder" << work.path();

    // The X server names its display on the descriptor given.
    xserver = std::make_unique<QProcess>();
    xserver->start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1600x900x24",
                                            "-nolisten", "tcp"});
    QVERIFY(xserver->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(xserver->canReadLine(), 30000);
    display = QLatin1Char(':') + QString::fromLatin1(xserver->readLine()).trimmed();

    server = std::make_unique<QProcess>();
    server->setProcessChannelMode(QProcess::MergedChannels);
    server->setStandardOutputFile(work.filePath(QStringLiteral("server.log")));
    server->start(QStringLiteral(KORVAIN_DEVSERVER_PROGRAM), QStringList());
    QVERIFY(server->waitForStarted());
    const QRegularExpression line(QStringLiteral("Server address for the client: (\\S+)"));
    QTRY_VERIFY_WITH_TIMEOUT(line.match(serverLog()).hasMatch(), 30000);
    address = line.match(serverLog()).captured(1);
}

void TestTwoClients::cleanupTestCase()
{
    for (Client *client : {&alice, &bob}) {
        if (client->process) {
            client->process->terminate();
            if (!client->process->waitForFinished(30000))
                client->process->kill();
        }
    }
    for (QProcess *process : {server.get(), xserver.get()}) {
        if (process) {
            process->terminate();
            process->waitForFinished(10000);
        }
    }
}

void TestTwoClients::startClient(Client &client)
{
    // Settings, data, cache and runtime folders of its own and its own instance key, as
    // scripts/run.sh gives a second client.
    client.home = work.filePath(client.name);
    for (const char *sub : {"config/Korvain", "data", "cache", "run", "home"})
        QVERIFY(QDir().mkpath(client.home + QLatin1Char('/') + QLatin1String(sub)));
    QFile::setPermissions(client.home + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile settings(client.home + QStringLiteral("/config/Korvain/Korvain.conf"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(QStringLiteral("[General]\nservers=%1\ncurrentServer=wss://%1\n"
                                  "lastConnectedServer=wss://%1\n")
                       .arg(address)
                       .toUtf8());
    settings.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), client.home + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), client.home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), client.home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), client.home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), client.home + QStringLiteral("/run"));
    env.insert(QStringLiteral("KORVAIN_GUARD_KEY"), QStringLiteral("KorvainTwoClients_") + client.name);
    client.process = std::make_unique<QProcess>();
    client.process->setProcessEnvironment(env);
    client.process->setWorkingDirectory(client.home + QStringLiteral("/run"));
    client.process->setProcessChannelMode(QProcess::MergedChannels);
    client.process->setStandardOutputFile(client.home + QStringLiteral("/client.log"));
    client.process->start(QStringLiteral(KORVAIN_CLIENT_PROGRAM), QStringList());
    QVERIFY(client.process->waitForStarted());

    const QString pid = QString::number(client.process->processId());
    const auto findWindow = [&] {
        const QStringList windows =
            xdotool({"search", "--onlyvisible", "--class", "korvain"}, display).split('\n');
        for (const QString &window : windows) {
            if (!window.isEmpty() && xdotool({"getwindowpid", window}, display) == pid)
                return window;
        }
        return QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!(client.window = findWindow()).isEmpty(), 120000);
}

void TestTwoClients::logIn(Client &client, int x, const QString &password)
{
    xdotool({"windowmove", client.window, QString::number(x), "0", "windowsize", client.window,
             "800", "880"},
            display);
    xdotool({"windowfocus", "--sync", client.window}, display);
    xdotool({"key", "ctrl+a"}, display);
    xdotool({"type", "--delay", "20", client.name}, display);
    xdotool({"key", "Tab", "ctrl+a"}, display);
    xdotool({"type", "--delay", "20", password}, display);
    xdotool({"key", "Return"}, display);
    QTRY_VERIFY_WITH_TIMEOUT(client.log().contains(QLatin1String("showDoubleWidget")), 120000);
}

QString TestTwoClients::connectionOf(const QString &login) const
{
    // Logged in one after the other: the first "login" frame is alice's.
    const QRegularExpression logins(QStringLiteral("client (\\d+): login"));
    QStringList order;
    for (auto it = logins.globalMatch(serverLog()); it.hasNext();)
        order << it.next().captured(1);
    const int index = login == QLatin1String("alice") ? 0 : 1;
    return order.value(index);
}

bool TestTwoClients::clickUntil(int x, int y, const std::function<bool()> &done)
{
    // A busy machine may draw the list after the first click: click again until it answers.
    for (int attempt = 0; attempt < 8; ++attempt) {
        xdotool({"mousemove", QString::number(x), QString::number(y), "click", "1"}, display);
        if (QTest::qWaitFor(done, 15000))
            return true;
    }
    return false;
}

void TestTwoClients::aliceWritesBobReads()
{
    startClient(alice);
    startClient(bob);
    // The log-in page takes the keys only once both have asked the server who it is and drawn.
    QTRY_VERIFY_WITH_TIMEOUT(serverLog().count(QLatin1String(": getServerInfo")) >= 2, 120000);
    QTest::qWait(5000);
    logIn(alice, 0, QStringLiteral("alice-demo-1"));
    logIn(bob, 800, QStringLiteral("bob-demo-1"));
    const QString a = connectionOf(QStringLiteral("alice"));
    const QString b = connectionOf(QStringLiteral("bob"));
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(serverLog().contains(QStringLiteral("client %1: getUnread").arg(b)),
                             60000);

    // Alice opens bob's dialog (his row follows the favourites) and writes.
    QVERIFY(clickUntil(110, 200, [&] {
        return serverLog().contains(QStringLiteral("client %1: historyLoad").arg(a));
    }));
    xdotool({"windowfocus", "--sync", alice.window}, display);
    xdotool({"type", "--delay", "20", Text}, display);
    xdotool({"key", "Return"}, display);
    const QString sent = QStringLiteral("client %1: sendMsg").arg(a);
    QTRY_VERIFY_WITH_TIMEOUT(serverLog().contains(sent), 60000);
    const int readMarksBefore = alice.log().count(QLatin1String("ChatModel::markMessageAsRead"));

    // Bob opens alice's dialog: his client reports what it shows as read.
    const QString read = QStringLiteral("client %1: sendReaded").arg(b);
    QVERIFY(clickUntil(910, 200, [&] {
        const QString log = serverLog();
        return log.mid(log.indexOf(sent)).contains(read);
    }));
    // Alice's client marks her message read.
    QTRY_VERIFY_WITH_TIMEOUT(alice.log().count(QLatin1String("ChatModel::markMessageAsRead"))
                                 > readMarksBefore,
                             60000);

    // Neither log holds the text, a key or a message field.
    for (const Client *client : {&alice, &bob}) {
        const QString log = client->log();
        QVERIFY2(!log.contains(Text), qPrintable(client->name));
        QVERIFY2(!log.contains(QLatin1String("\"msg\"")), qPrintable(client->name));
        for (const QString &key : DialogKeys) {
            QVERIFY2(!log.contains(key, Qt::CaseInsensitive), qPrintable(client->name));
            QVERIFY2(!log.contains(QString::fromLatin1(QByteArray::fromHex(key.toLatin1()).toBase64())),
                     qPrintable(client->name));
        }
    }
}

KORVAIN_SANDBOXED_TEST_MAIN(TestTwoClients)
#include "tst_twoclients.moc"
