/*
 * Runs LogindSessionEvents against a fake logind on a private bus daemon and checks which D-Bus
 * signals it turns into suspending and sessionUnlocked. The daemon is started once and its address
 * kept; before each test or data row, init() opens three fresh connections to it. One owns the
 * login1 name and exports FakeManager, one is handed to the object under test, and one sends the
 * same signals without owning the name. The bus tests wait for the GetSession call or its result
 * before they send signals. The last two tests go through SessionEvents::create() instead of these
 * connections.
 */
#include "SandboxTestMain.h"

#include "platform/LogindSessionEvents.h"
#include "platform/SessionEvents.h"
#include "platform/SessionEventsInjector.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QSignalSpy>

#include <memory>

namespace {

const QString Login1 = QStringLiteral("org.freedesktop.login1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString ManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString SessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString OurSession = QStringLiteral("/org/freedesktop/login1/session/c7");
const QString OtherSession = QStringLiteral("/org/freedesktop/login1/session/c8");

// logind's manager as far as the client asks it: sessions by id.
class FakeManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    QMap<QString, QString> sessions;
    // Every id asked for, in order, refused ones included, so a test sees both which id was used
    // and how often.
    QStringList asked;

public slots:
    QDBusObjectPath GetSession(const QString &id)
    {
        asked << id;
        if (!sessions.contains(id)) {
            // An error reply sent through QDBusContext replaces the normal one: the empty path
            // returned below never reaches the caller.
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"),
                           QStringLiteral("No session"));
            return QDBusObjectPath();
        }
        return QDBusObjectPath(sessions.value(id));
    }
};

void emitSignal(QDBusConnection &bus, const QString &path, const QString &interface,
                const QString &name, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
    message.setArguments(arguments);
    // True means only that the message was queued, so callers still wait for its effect. A failure
    // here returns from this helper, not from the calling test.
    QVERIFY(bus.send(message));
}

} // namespace

// A private bus daemon on a socket in the sandbox, with a fake logind on a connection of its own.
class TestSessionEvents : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void followsItsOwnSessionAndSleep_data();
    void followsItsOwnSessionAndSleep();
    void withoutASessionOnlySleepIsFollowed();
    void signalsFromAnyoneButLogindAreIgnored();
    void inertWithoutASystemBus();
    void factoryMakesTheInjectorForTests();

private:
    QProcess daemon;
    QString address;
    std::unique_ptr<QDBusConnection> logind;
    std::unique_ptr<QDBusConnection> client;
    std::unique_ptr<QDBusConnection> rogue;
    FakeManager manager;
    // Numbers the connection names (logind1, client1, rogue1, then logind2 and so on). Qt keeps
    // connections by name for the whole process and would hand back an existing one for a repeated
    // name.
    int connections = 0;
};

void TestSessionEvents::initTestCase()
{
    // The standard session configuration, listening on a socket in the sandbox.
    const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus");
    // With --nofork the daemon stays our direct child, so terminate() reaches it. It prints the
    // address on standard output, and that line is what the wait below looks for.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--address=unix:path=") + socket,
                  QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    QVERIFY2(daemon.waitForStarted(), "dbus-daemon (Debian package dbus-daemon) is needed");
    QTRY_VERIFY_WITH_TIMEOUT(daemon.canReadLine(), 10000);
    address = QString::fromUtf8(daemon.readLine()).trimmed();
    QVERIFY(!address.isEmpty());
}

void TestSessionEvents::cleanupTestCase()
{
    daemon.terminate();
    daemon.waitForFinished();
}

void TestSessionEvents::init()
{
    const QString suffix = QString::number(++connections);
    logind = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address, QStringLiteral("logind") + suffix));
    client = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address, QStringLiteral("client") + suffix));
    rogue = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address, QStringLiteral("rogue") + suffix));
    QVERIFY(logind->isConnected() && client->isConnected() && rogue->isConnected());
    // Both ids lead to the same path, so the path alone cannot tell which one the client asked
    // for; manager.asked can.
    manager.sessions = {{QStringLiteral("c7"), OurSession}, {QStringLiteral("auto"), OurSession}};
    manager.asked.clear();
    // The object is exported before the name is claimed, so whoever finds the name on the bus also
    // finds the manager behind it.
    QVERIFY(logind->registerObject(ManagerPath, &manager, QDBusConnection::ExportAllSlots));
    QVERIFY(logind->registerService(Login1));
}

void TestSessionEvents::cleanup()
{
    // This only drops the names from Qt's table. A connection closes when its last QDBusConnection
    // goes, hence the resets below; the login1 name must be free again for the next init().
    for (auto *connection : {logind.get(), client.get(), rogue.get()})
        QDBusConnection::disconnectFromBus(connection->name());
    logind.reset();
    client.reset();
    rogue.reset();
    // Otherwise the "c7" set for one data row would still be there in the next, which expects
    // "auto".
    qunsetenv("XDG_SESSION_ID");
}

void TestSessionEvents::followsItsOwnSessionAndSleep_data()
{
    QTest::addColumn<QByteArray>("sessionId");
    QTest::addColumn<QString>("asked");
    QTest::newRow("session named by the environment") << QByteArray("c7") << QStringLiteral("c7");
    QTest::newRow("logind's own choice") << QByteArray() << QStringLiteral("auto");
}

void TestSessionEvents::followsItsOwnSessionAndSleep()
{
    QFETCH(QByteArray, sessionId);
    QFETCH(QString, asked);
    if (!sessionId.isEmpty())
        qputenv("XDG_SESSION_ID", sessionId);

    LogindSessionEvents events(*client);
    QSignalSpy suspends(&events, &SessionEvents::suspending);
    QSignalSpy unlocks(&events, &SessionEvents::sessionUnlocked);
    // The fake manager lives in this thread, so its answer can come only while the event loop
    // runs, as it does inside QTRY_COMPARE.
    QTRY_COMPARE(events.sessionPath(), OurSession);
    QCOMPARE(manager.asked, QStringList{asked});

    // One sender keeps its order: when ours has arrived, the ones before it have too.
    emitSignal(*logind, OtherSession, SessionInterface, QStringLiteral("Unlock"));
    emitSignal(*logind, OurSession, SessionInterface, QStringLiteral("Lock"));
    emitSignal(*logind, OurSession, SessionInterface, QStringLiteral("Unlock"));
    QTRY_VERIFY(unlocks.count() >= 1);
    QCOMPARE(unlocks.count(), 1);

    // Resuming says false: only going to sleep locks.
    emitSignal(*logind, ManagerPath, ManagerInterface, QStringLiteral("PrepareForSleep"), {false});
    emitSignal(*logind, ManagerPath, ManagerInterface, QStringLiteral("PrepareForSleep"), {true});
    QTRY_VERIFY(suspends.count() >= 1);
    QCOMPARE(suspends.count(), 1);
    // The sleep signals followed the three session signals on the same connection, so an unlock
    // wrongly taken from the other session or from Lock would have been counted by now.
    QCOMPARE(unlocks.count(), 1);
}

void TestSessionEvents::withoutASessionOnlySleepIsFollowed()
{
    // GetSession now answers every id with NoSuchSession.
    manager.sessions.clear();
    LogindSessionEvents events(*client);
    QSignalSpy suspends(&events, &SessionEvents::suspending);
    QTRY_COMPARE(manager.asked.size(), 1);
    emitSignal(*logind, ManagerPath, ManagerInterface, QStringLiteral("PrepareForSleep"), {true});
    QTRY_COMPARE(suspends.count(), 1);
    // The refusal left the fake manager before the sleep signal did, on the same connection, so
    // the client had it first.
    QCOMPARE(events.sessionPath(), QString());
}

void TestSessionEvents::signalsFromAnyoneButLogindAreIgnored()
{
    LogindSessionEvents events(*client);
    QSignalSpy suspends(&events, &SessionEvents::suspending);
    QSignalSpy unlocks(&events, &SessionEvents::sessionUnlocked);
    QTRY_COMPARE(events.sessionPath(), OurSession);

    // Path, interface, name and argument match the real signals; only the sender differs.
    emitSignal(*rogue, ManagerPath, ManagerInterface, QStringLiteral("PrepareForSleep"), {true});
    emitSignal(*rogue, OurSession, SessionInterface, QStringLiteral("Unlock"));
    // A round trip through the bus from the rogue side, then the real ones.
    QVERIFY(rogue->interface()->isServiceRegistered(Login1));
    // By answering the call above, the daemon shows it has handled the rogue's two signals, so
    // they would reach the client ahead of this Unlock. Without that round trip nothing orders
    // messages from two senders.
    emitSignal(*logind, OurSession, SessionInterface, QStringLiteral("Unlock"));
    QTRY_VERIFY(unlocks.count() >= 1);
    // Logind sent no PrepareForSleep here, so even one suspend would be the rogue's. Of the two
    // Unlocks, one counts.
    QCOMPARE(suspends.count(), 0);
    QCOMPARE(unlocks.count(), 1);
}

void TestSessionEvents::inertWithoutASystemBus()
{
    // The sandbox points the system bus at a socket that does not exist.
    std::unique_ptr<SessionEvents> events(SessionEvents::create());
    QVERIFY(!qobject_cast<LogindSessionEvents *>(events.get()));
}

void TestSessionEvents::factoryMakesTheInjectorForTests()
{
    SessionEventsInjector *made = nullptr;
    // The factory outlives this call and holds a reference to a local variable, so it has to be
    // replaced before the test returns.
    SessionEvents::setFactory([&made](QObject *parent) {
        made = new SessionEventsInjector(parent);
        return made;
    });
    QObject owner;
    // The parent owns this object, unlike the parentless ones, which go into a unique_ptr.
    SessionEvents *events = SessionEvents::create(&owner);
    QCOMPARE(events, made);
    QCOMPARE(events->parent(), &owner);
    QSignalSpy suspends(events, &SessionEvents::suspending);
    QSignalSpy unlocks(events, &SessionEvents::sessionUnlocked);
    made->suspend();
    made->unlock();
    // No bus or event loop is involved: the injector's signals are counted as soon as its calls
    // return.
    QCOMPARE(suspends.count(), 1);
    QCOMPARE(unlocks.count(), 1);

    // An empty factory gives the choice back to create(), which must then no longer make an
    // injector.
    SessionEvents::setFactory(SessionEvents::Factory());
    std::unique_ptr<SessionEvents> platform(SessionEvents::create());
    QVERIFY(!qobject_cast<SessionEventsInjector *>(platform.get()));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestSessionEvents)
#include "tst_sessionevents.moc"
