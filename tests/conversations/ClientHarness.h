#pragma once

// Real client processes through the development server on an X server of their own (Xvfb),
// driven as a person would with xdotool. What happened is read from the server's frame log
// ("client N: command") and the clients' own logs.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "OwnedProcess.h"

#include <algorithm>
#include <functional>
#include <memory>

class ClientHarness {
public:
    struct Client {
        Client(const QString &name, const QString &password) : name(name), password(password) {}

        QString name;
        QString password;
        QString home;
        std::unique_ptr<OwnedProcess> process;
        QString window;
        // More "key=value" lines of the settings' general group, written before the start.
        QStringList settings;
        // More environment, over the harness's own.
        QProcessEnvironment environment;
        QString log() const { return readAll(home + QStringLiteral("/client.log")); }
    };

    QTemporaryDir work;
    QString display;
    QString address;

    static QString readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static bool available()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
            && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
    }

    // A picture of the screen when the test function that just ran failed.
    void screenshotIfFailed()
    {
        if (QTest::currentTestFailed())
            screenshot(QString::fromLatin1(QTest::currentTestFunction()));
    }

    ~ClientHarness() { stop(); }

    // The demo fixture as edit leaves it, beside a copy of its keys; empty on failure.
    QString demoFixture(const std::function<void(QJsonObject &root)> &edit)
    {
        const QString from = QStringLiteral(KORVAIN_FIXTURES_DIR);
        const QString to = work.filePath(QStringLiteral("fixture"));
        if (!QDir().mkpath(to + QStringLiteral("/keys")))
            return QString();
        for (const QString &name : QDir(from + QStringLiteral("/keys")).entryList(QDir::Files)) {
            if (!QFile::copy(from + QStringLiteral("/keys/") + name,
                             to + QStringLiteral("/keys/") + name))
                return QString();
        }
        QFile demo(from + QStringLiteral("/demo.json"));
        if (!demo.open(QIODevice::ReadOnly))
            return QString();
        QJsonObject root = QJsonDocument::fromJson(demo.readAll()).object();
        edit(root);
        QFile file(to + QStringLiteral("/demo.json"));
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) <= 0)
            return QString();
        return file.fileName();
    }

    // Sets fields of the account with that login in a fixture's root.
    static void editAccount(QJsonObject &root, const QString &login,
                            const std::function<void(QJsonObject &account)> &edit)
    {
        QJsonArray accounts = root.value(QStringLiteral("accounts")).toArray();
        for (int i = 0; i < accounts.size(); ++i) {
            QJsonObject account = accounts.at(i).toObject();
            if (account.value(QStringLiteral("login")).toString() == login) {
                edit(account);
                accounts.replace(i, account);
            }
        }
        root.insert(QStringLiteral("accounts"), accounts);
    }

    // The X server (room for a window 800 wide per client) and the development server, on the
    // given fixture or the demo one.
    bool start(const QString &fixture = QString(), int width = 1600)
    {
        if (!work.isValid())
            return false;
        work.setAutoRemove(qEnvironmentVariableIsEmpty("KORVAIN_KEEP_TWO_CLIENTS"));
        qInfo() << "work folder" << work.path();

        if (!startXServer(width))
            return false;

        server = std::make_unique<OwnedProcess>();
        server->setProcessChannelMode(QProcess::MergedChannels);
        server->setStandardOutputFile(work.filePath(QStringLiteral("server.log")));
        server->start(QStringLiteral(KORVAIN_DEVSERVER_PROGRAM),
                      fixture.isEmpty() ? QStringList() : QStringList{fixture});
        if (!server->waitForStarted())
            return false;
        const QRegularExpression line(QStringLiteral("Server address for the client: (\\S+)"));
        if (!QTest::qWaitFor([&] { return line.match(serverLog()).hasMatch(); }, 30000))
            return false;
        address = line.match(serverLog()).captured(1);
        return true;
    }

    void stop()
    {
        for (Client *client : qAsConst(clients))
            stopClient(*client);
        clients.clear();
        for (OwnedProcess *process : {server.get(), xserver.get()}) {
            if (process)
                process->end();
        }
    }

    QString serverLog() const { return readAll(work.filePath(QStringLiteral("server.log"))); }

    QString xdotool(const QStringList &arguments) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("xdotool"), arguments);
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    void click(int x, int y, int times = 1) const
    {
        xdotool({"mousemove", QString::number(x), QString::number(y), "click", "--repeat",
                 QString::number(times), "--delay", "80", "1"});
    }
    void type(const QString &text) const { xdotool({"type", "--delay", "20", text}); }
    void key(const QStringList &keys) const { xdotool(QStringList{"key"} + keys); }

    // Settings, data, cache and runtime folders of its own and its own instance key, as
    // scripts/run.sh gives a second client; true once its window shows.
    bool startClient(Client &client) { return startClients({&client}); }

    // Clients started side by side, as startClient starts one; true once every window shows.
    // An X server that went away under them while no other client was on it is replaced once.
    bool startClients(const QList<Client *> &list)
    {
        for (int attempt = 0;; ++attempt) {
            bool started = true;
            for (Client *client : list)
                started = started && launch(*client);
            for (Client *client : list)
                started = started && waitForWindow(*client);
            if (started)
                return true;
            if (attempt > 0 || displayAnswers() || othersRunning(list))
                return false;
            qWarning().noquote() << "display" << display
                                 << "went away; the clients start again on another\n"
                                 << readAll(xserverLog()).right(2000);
            for (Client *client : list) {
                stopClient(*client);
                clients.removeAll(client);
            }
            if (!startXServer(screenWidth))
                return false;
        }
    }

    // A shown window of the client's process whose title is the given one (any, when empty).
    QString windowOf(const Client &client, const QString &title = QString()) const
    {
        const QString pid = QString::number(client.process->processId());
        const QStringList windows =
            xdotool({"search", "--onlyvisible", "--class", "korvain"}).split('\n');
        for (const QString &window : windows) {
            if (!window.isEmpty() && xdotool({"getwindowpid", window}) == pid
                && (title.isEmpty() || xdotool({"getwindowname", window}) == title))
                return window;
        }
        return QString();
    }

    // The shown windows of the client's process other than its main one (dialogs, menus).
    QStringList otherWindowsOf(const Client &client) const
    {
        const QString pid = QString::number(client.process->processId());
        QStringList found;
        const QStringList windows =
            xdotool({"search", "--onlyvisible", "--class", "korvain"}).split('\n');
        for (const QString &window : windows) {
            if (!window.isEmpty() && window != client.window
                && xdotool({"getwindowpid", window}) == pid)
                found << window;
        }
        return found;
    }

    // Waits for a window of the client's other than its main one and gives it the keyboard.
    bool focusAnyDialog(const Client &client) const
    {
        const QString pid = QString::number(client.process->processId());
        QString window;
        const auto find = [&] {
            const QStringList windows =
                xdotool({"search", "--onlyvisible", "--class", "korvain"}).split('\n');
            for (const QString &candidate : windows) {
                if (!candidate.isEmpty() && candidate != client.window
                    && xdotool({"getwindowpid", candidate}) == pid) {
                    window = candidate;
                    return true;
                }
            }
            return false;
        };
        if (!QTest::qWaitFor(find, 60000))
            return false;
        xdotool({"windowfocus", "--sync", window});
        return true;
    }

    // Waits for the client's dialog of that title and gives it the keyboard.
    bool focusDialog(const Client &client, const QString &title) const
    {
        QString window;
        if (!QTest::qWaitFor([&] { return !(window = windowOf(client, title)).isEmpty(); }, 60000))
            return false;
        xdotool({"windowfocus", "--sync", window});
        return true;
    }

    // Answers a file dialog of that title with a whole path.
    bool chooseFile(const Client &client, const QString &title, const QString &path) const
    {
        if (!focusDialog(client, title))
            return false;
        key({"ctrl+a"});
        type(path);
        key({"Return"});
        return true;
    }

    // Waits until every client has asked the server who it is. A client asks as the server
    // greets it and shows its log-in page, the login field focused, in the same breath: what is
    // typed into its window after that reaches the field.
    bool waitForLogInPages(int count)
    {
        return QTest::qWaitFor(
            [&] { return serverLog().count(QLatin1String(": getServerInfo")) >= count; }, 120000);
    }

    // Places the window at x and logs in; the order of log-ins names the connections.
    // Fills in the log-in page and waits for the application page. `loginGiven`: the page
    // already holds the login and waits in the password field, as after a registration.
    bool logIn(Client &client, int x, bool loginGiven = false)
    {
        const int shown = client.log().count(QLatin1String("showDoubleWidget"));
        xdotool({"windowmove", client.window, QString::number(x), "0", "windowsize",
                 client.window, "800", "880"});
        xdotool({"windowfocus", "--sync", client.window});
        if (!loginGiven) {
            key({"ctrl+a"});
            type(client.name);
            key({"Tab"});
        }
        key({"ctrl+a"});
        type(client.password);
        key({"Return"});
        loginOrder << client.name;
        return QTest::qWaitFor(
            [&] { return client.log().count(QLatin1String("showDoubleWidget")) > shown; }, 120000);
    }

    // The server log's connection number of a logged-in client (of its latest log-in).
    QString connectionOf(const Client &client) const
    {
        const QRegularExpression logins(QStringLiteral("client (\\d+): login"));
        QStringList order;
        for (auto it = logins.globalMatch(serverLog()); it.hasNext();)
            order << it.next().captured(1);
        return order.value(loginOrder.lastIndexOf(client.name));
    }

    // Gives the client's main window the keyboard and waits until the client has taken that in:
    // what it does as its window becomes active (reading the open conversation) is done then.
    bool activate(const Client &client) const
    {
        const QString activated = QStringLiteral("window activated");
        const int before = client.log().count(activated);
        xdotool({"windowfocus", "--sync", client.window});
        return waitUntil([&] { return client.log().count(activated) > before; });
    }

    // "client N: command" lines of that client so far.
    int sent(const Client &client, const QString &command) const
    {
        return serverLog().count(QStringLiteral("client %1: %2\n").arg(connectionOf(client), command));
    }

    // The whole screen into KORVAIN_SHOTS_DIR, to see where a step went astray; the clients get
    // a moment to draw what they have just been told first.
    void screenshot(const QString &name) const
    {
        const QString folder = qEnvironmentVariable("KORVAIN_SHOTS_DIR");
        if (folder.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
            return;
        QTest::qWait(1500);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("import"),
                      {"-window", "root", QDir(folder).filePath(name + QStringLiteral(".png"))});
        process.waitForFinished(30000);
    }

    bool waitUntil(const std::function<bool()> &done, int timeout = 60000) const
    {
        return QTest::qWaitFor(done, timeout);
    }

    // A busy machine may draw a list after the first click: click again until it answers.
    bool clickUntil(int x, int y, const std::function<bool()> &done, int times = 1) const
    {
        for (int attempt = 0; attempt < 8; ++attempt) {
            click(x, y, times);
            if (QTest::qWaitFor(done, 15000))
                return true;
        }
        return false;
    }

    // What of the given secrets a client's log holds: texts as typed, keys in hex and Base64.
    static QStringList secretsIn(const QString &log, const QStringList &texts,
                                 const QStringList &hexKeys)
    {
        QStringList found;
        for (const QString &text : texts) {
            if (log.contains(text))
                found << text;
        }
        if (log.contains(QLatin1String("\"msg\"")))
            found << QStringLiteral("\"msg\"");
        for (const QString &key : hexKeys) {
            if (log.contains(key, Qt::CaseInsensitive)
                || log.contains(QString::fromLatin1(QByteArray::fromHex(key.toLatin1()).toBase64())))
                found << key;
        }
        return found;
    }

private:
    static void stopClient(Client &client)
    {
        if (client.process) {
            client.process->end(30000);
            client.process.reset();
        }
    }

    bool othersRunning(const QList<Client *> &list) const
    {
        return std::any_of(clients.begin(), clients.end(), [&](Client *client) {
            return !list.contains(client) && client->process
                && client->process->state() != QProcess::NotRunning;
        });
    }

    // Our X server answers on the display: it holds the number's lock, not another program's
    // server that happened to answer there.
    bool displayAnswers() const
    {
        if (!xserver || xserver->state() != QProcess::Running)
            return false;
        QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(display.mid(1)));
        if (!lock.open(QIODevice::ReadOnly)
            || lock.readAll().trimmed().toLongLong() != xserver->processId())
            return false;
        return !xdotool({"getdisplaygeometry"}).isEmpty();
    }

    QString xserverLog() const { return work.filePath(QStringLiteral("xserver.log")); }

    // A display number of this process's own rather than the first free one: an X server of an
    // earlier program that is still leaving removes its socket on the way out, and a new server
    // that took that number the moment its lock went would be left unreachable.
    bool startXServer(int width)
    {
        screenWidth = width;
        const int base = int(QCoreApplication::applicationPid() % 4000);
        for (int attempt = 0; attempt < 20; ++attempt, ++displaysTried) {
            if (xserver)
                xserver->end(0);
            display = QStringLiteral(":%1").arg(1000 + (base + displaysTried * 211) % 4000);
            xserver = std::make_unique<OwnedProcess>();
            xserver->setProcessChannelMode(QProcess::MergedChannels);
            xserver->setStandardOutputFile(xserverLog());
            // -noreset: by default the server resets as its last client leaves, and drops any
            // client that connected meanwhile. Each xdotool call that looks for a starting
            // client's window is such a last client, so the client lost its display.
            xserver->start(QStringLiteral("Xvfb"),
                           {display, "-screen", "0", QStringLiteral("%1x900x24").arg(screenWidth),
                            "-nolisten", "tcp", "-noreset"});
            if (!xserver->waitForStarted())
                return false;
            // A number in use ends the server at once; a free one answers within seconds. The
            // lock tells ours from another that answers on the number while ours is leaving.
            if (QTest::qWaitFor(
                    [&] { return xserver->state() != QProcess::Running || displayAnswers(); },
                    30000)
                && displayAnswers())
                return true;
            qWarning().noquote() << "display" << display
                                 << "is taken or unreachable; another number\n"
                                 << readAll(xserverLog()).right(2000);
        }
        return false;
    }

    // Starts the client in its own folders; its window shows later.
    bool launch(Client &client)
    {
        clients << &client;
        client.home = work.filePath(client.name);
        for (const char *sub : {"config/Korvain", "data", "cache", "run", "home"}) {
            if (!QDir().mkpath(client.home + QLatin1Char('/') + QLatin1String(sub)))
                return false;
        }
        QFile::setPermissions(client.home + QStringLiteral("/run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile settings(client.home + QStringLiteral("/config/Korvain/Korvain.conf"));
        if (!settings.open(QIODevice::WriteOnly))
            return false;
        settings.write(QStringLiteral("[General]\nservers=%1\ncurrentServer=wss://%1\n"
                                      "lastConnectedServer=wss://%1\n")
                           .arg(address)
                           .toUtf8());
        for (const QString &line : qAsConst(client.settings))
            settings.write(line.toUtf8() + '\n');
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
        // The fixture's account pairs serve as call keys: a client makes none of its own.
        env.insert(QStringLiteral("KORVAIN_CALL_KEY_PAIRS"),
                   QStringLiteral(KORVAIN_FIXTURES_DIR "/keys"));
        env.insert(client.environment);
        client.process = std::make_unique<OwnedProcess>();
        client.process->setProcessEnvironment(env);
        client.process->setWorkingDirectory(client.home + QStringLiteral("/run"));
        client.process->setProcessChannelMode(QProcess::MergedChannels);
        client.process->setStandardOutputFile(client.home + QStringLiteral("/client.log"));
        client.process->start(QStringLiteral(KORVAIN_CLIENT_PROGRAM), QStringList());
        return client.process->waitForStarted();
    }

    // True once the client's window shows.
    bool waitForWindow(Client &client)
    {
        // A sanitised client starting beside other work on every core may take minutes; one that
        // ended on its way up shows no window: that is said at once, with its last words.
        const bool shown = QTest::qWaitFor(
            [&] {
                return client.process->state() == QProcess::NotRunning
                    || !(client.window = windowOf(client)).isEmpty();
            },
            300000);
        if (!shown || client.window.isEmpty()) {
            qWarning().noquote() << client.name << (shown ? "ended" : "shows no window") << "\n"
                                 << client.log().right(4000);
            return false;
        }
        return true;
    }

    int screenWidth = 1600;
    int displaysTried = 0;
    std::unique_ptr<OwnedProcess> xserver;
    std::unique_ptr<OwnedProcess> server;
    QList<Client *> clients;
    QStringList loginOrder;
};
