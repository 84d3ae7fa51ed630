#include "SandboxTestMain.h"

#include "KorvainProcess.h"
#include "KorvainTestServer.h"
#include "app/ServerParameters.h"
#include "app/Settings.h"
#include "app/SingleApplicationGuard.h"
#include "platform/GuardKey.h"
#include "platform/InstanceChannel.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSharedMemory>
#include <QSignalSpy>

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

// Points this process, and the programs it starts, at another runtime directory (a null path:
// none at all) for one test.
class RuntimeDirectoryOverride {
public:
    explicit RuntimeDirectoryOverride(const QByteArray &path)
        : saved(qgetenv("XDG_RUNTIME_DIR"))
    {
        if (path.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", path);
    }
    ~RuntimeDirectoryOverride() { qputenv("XDG_RUNTIME_DIR", saved); }

private:
    const QByteArray saved;
};

// The sandbox's runtime directory (0700, ours), or none: the two ways the guard works.
void addRuntimeDirectoryColumn()
{
    QTest::addColumn<bool>("runtimeDirectory");
    QTest::newRow("runtime directory") << true;
    QTest::newRow("no runtime directory") << false;
}

QByteArray runtimeDirectoryFor(bool used)
{
    return used ? qgetenv("XDG_RUNTIME_DIR") : QByteArray();
}

QString runtimeEntry(const QString &directory, QString (*name)(const QString &))
{
    return QDir(directory).filePath(
        name(SingleApplicationGuard::keyHash(GuardKey::key(), QStringLiteral("_sharedMemKey"))));
}

} // namespace

// Every guard here uses the test's own key (KORVAIN_GUARD_KEY) and the sandbox's runtime
// directory, which the program inherits.
class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void keysAreHexSha1OfKeyAndSuffix_data();
    void keysAreHexSha1OfKeyAndSuffix();
    void theKeyNamesTheUser();
    void firstStartRunsWithoutARequest();
    void secondStartEndsAndTheFirstComesToTheFront_data();
    void secondStartEndsAndTheFirstComesToTheFront();
    void startsInQuickSuccessionRaiseAndLeaveTheFlagClear();
    void secondStartBringsBackTheCollapsedWindow_data();
    void secondStartBringsBackTheCollapsedWindow();
    void theRunningProgramTurnsAwayTheNextStart_data();
    void theRunningProgramTurnsAwayTheNextStart();
    void aCrashedInstanceDoesNotBlockTheNextStart_data();
    void aCrashedInstanceDoesNotBlockTheNextStart();
    void aLeftoverSegmentWithoutItsKeyFileDoesNotBlock();
    void anObjectPlantedUnderTheSharedKeyDoesNotStopTheStart_data();
    void anObjectPlantedUnderTheSharedKeyDoesNotStopTheStart();
    void anUnusableRuntimeDirectoryFallsBack_data();
    void anUnusableRuntimeDirectoryFallsBack();
    void anotherUsersInstanceDoesNotBlock();
    void failedSegmentCreationEndsWithZeroAndACriticalLine_data();
    void failedSegmentCreationEndsWithZeroAndACriticalLine();
};

void TestSingleInstance::keysAreHexSha1OfKeyAndSuffix_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("hash");
    // python3 -c 'import hashlib;
    // print(hashlib.sha1("KorvainGuard_memLockKey".encode()).hexdigest())'
    QTest::newRow("lock") << QStringLiteral("KorvainGuard") << QStringLiteral("_memLockKey")
                          << QStringLiteral("56ff3221ba3cd15298bf2024b8d582219287fce7");
    QTest::newRow("memory") << QStringLiteral("KorvainGuard") << QStringLiteral("_sharedMemKey")
                            << QStringLiteral("67c4ce0a697a877d2ad24aebdb0ea09393462234");
    QTest::newRow("UTF-8 key") << QStringLiteral("Ключ") << QStringLiteral("_memLockKey")
                               << QStringLiteral("86943e6834c90c1eae4fec7f033ddc15ea718096");
}

void TestSingleInstance::keysAreHexSha1OfKeyAndSuffix()
{
    QFETCH(QString, key);
    QFETCH(QString, suffix);
    QFETCH(QString, hash);
    QCOMPARE(SingleApplicationGuard::keyHash(key, suffix), hash);
}

void TestSingleInstance::theKeyNamesTheUser()
{
    const QByteArray own = qgetenv("KORVAIN_GUARD_KEY");
    qunsetenv("KORVAIN_GUARD_KEY");
    const QString key = GuardKey::key();
    qputenv("KORVAIN_GUARD_KEY", own);
    QCOMPARE(key, QStringLiteral("KorvainGuard_%1").arg(::getuid()));
    QCOMPARE(GuardKey::key(), QString::fromLocal8Bit(own));
}

void TestSingleInstance::firstStartRunsWithoutARequest()
{
    SingleApplicationGuard guard(GuardKey::key());
    QSignalSpy raised(&guard, &SingleApplicationGuard::raiseAndShine);
    QVERIFY(guard.tryToRun());
    // Already the running instance: nobody else is.
    QVERIFY(!guard.isAnotherRunning());
    guard.checkSharedMemory();
    QCOMPARE(raised.count(), 0);
}

void TestSingleInstance::secondStartEndsAndTheFirstComesToTheFront_data()
{
    addRuntimeDirectoryColumn();
}

void TestSingleInstance::secondStartEndsAndTheFirstComesToTheFront()
{
    QFETCH(bool, runtimeDirectory);
    RuntimeDirectoryOverride runtime(runtimeDirectoryFor(runtimeDirectory));
    SingleApplicationGuard guard(GuardKey::key());
    QSignalSpy raised(&guard, &SingleApplicationGuard::raiseAndShine);
    QVERIFY(guard.tryToRun());

    KorvainProcess second;
    QVERIFY(second.finished());
    QVERIFY2(second.endedWithZero(), qPrintable(second.errorOutput()));

    // Found by the running instance's own poll.
    QTRY_COMPARE_WITH_TIMEOUT(raised.count(), 1, 20000);
    guard.checkSharedMemory();
    QCOMPARE(raised.count(), 1);
}

void TestSingleInstance::startsInQuickSuccessionRaiseAndLeaveTheFlagClear()
{
    SingleApplicationGuard guard(GuardKey::key());
    QSignalSpy raised(&guard, &SingleApplicationGuard::raiseAndShine);
    QVERIFY(guard.tryToRun());

    KorvainProcess second;
    KorvainProcess third;
    QVERIFY(second.finished());
    QVERIFY(third.finished());
    QVERIFY(second.endedWithZero());
    QVERIFY(third.endedWithZero());

    QTRY_VERIFY_WITH_TIMEOUT(raised.count() >= 1, 20000);
    const int count = raised.count();
    guard.checkSharedMemory();
    QCOMPARE(raised.count(), count);
}

namespace {

// The program's main window as its log on standard error tells it ("korvain.mainwindow").
class WindowLog {
public:
    explicit WindowLog(QProcess &process)
        : process(process)
    {
    }

    // Every whole line logged so far.
    QStringList lines()
    {
        text += QString::fromLocal8Bit(process.readAllStandardError());
        QStringList whole = text.split(QLatin1Char('\n'));
        whole.removeLast(); // unfinished
        return whole;
    }
    int lastIndexOf(const QString &event) { return lines().lastIndexOf(Prefix + event); }
    // The window's lines only, for a failure message.
    QString story()
    {
        return lines().filter(Prefix).replaceInStrings(Prefix, QString()).join(QLatin1String(", "));
    }

    struct State {
        bool visible = false;
        bool minimised = false;
        bool active = false;
    };
    // The window's state after the lines from `from` on.
    State state(int from = 0)
    {
        const QStringList all = lines();
        State result;
        for (int i = qMax(0, from); i < all.size(); ++i) {
            const QString line = all.at(i);
            if (!line.startsWith(Prefix))
                continue;
            const QStringRef event = line.midRef(Prefix.size());
            if (event == QLatin1String("shown") || event == QLatin1String("hidden"))
                result.visible = event == QLatin1String("shown");
            else if (event == QLatin1String("minimised") || event == QLatin1String("restored"))
                result.minimised = event == QLatin1String("minimised");
            else if (event == QLatin1String("activated") || event == QLatin1String("deactivated"))
                result.active = event == QLatin1String("activated");
        }
        return result;
    }

private:
    const QString Prefix = QStringLiteral("korvain.mainwindow: window ");
    QProcess &process;
    QString text;
};

} // namespace

void TestSingleInstance::secondStartBringsBackTheCollapsedWindow_data()
{
    QTest::addColumn<bool>("tray");
    QTest::newRow("hidden to the tray") << true;
    QTest::newRow("no tray, minimised") << false;
}

// The first instance logs in (as far as the window can tell) and collapses for inactivity at
// once; a second start brings its window back, visible, restored and active, and ends with 0.
void TestSingleInstance::secondStartBringsBackTheCollapsedWindow()
{
    QFETCH(bool, tray);
    QFile embedded(QStringLiteral(":/certificate/operator-root-1.pem"));
    QVERIFY(embedded.open(QIODevice::ReadOnly));
    if (!QSslCertificate::fromData(embedded.readAll())
             .contains(QSslCertificate::fromPath(KorvainTestServer::developmentCaPath()).value(0)))
        QSKIP("built with operator CAs: the test server's certificate is not trusted");

    // Greets the program and hands it its unread counters, which the client takes for the end
    // of a log-in: the application area is shown, and the inactivity watch starts.
    constexpr int Account = 1001;
    KorvainTestServer server;
    QVERIFY(server.listen());
    server.setConnectedHandler([&server](int connection) {
        server.sendJson({{QStringLiteral("command"), QStringLiteral("auth")},
                         {QStringLiteral("code"), QStringLiteral("ok")},
                         {QStringLiteral("uup_id"), Account}},
                        connection);
        server.sendJson({{QStringLiteral("command"), QStringLiteral("unreaded")},
                         {QStringLiteral("info"), QJsonObject()}},
                        connection);
    });

    // What the program reads at its start: the server to connect to, and for the account,
    // automatic collapsing to the tray after no time at all.
    KorvainSettings::Settings *settings = KorvainSettings::Settings::instance();
    ServerParameters::instance()->setMyUserId(Account);
    settings->setAutoCollapse(true);
    settings->setCollapseTimeout(0);
    settings->setCollapseType(0);
    settings->addServer(server.address());
    settings->setLastConnectedServer(QStringLiteral("wss://") + server.address());
    const auto restore = qScopeGuard([settings, &server] {
        settings->setAutoCollapse(false);
        settings->removeServer(server.address());
        settings->setLastConnectedServer(QString());
        ServerParameters::instance()->clearMyUserId();
    });

    InstanceJanitor janitor(GuardKey::key());
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("KORVAIN_TRAY_AVAILABLE"),
                       tray ? QStringLiteral("1") : QStringLiteral("0"));
    KorvainProcess first({}, environment);
    WindowLog log(first.process);
    const QString area = QStringLiteral("korvain.mainwindow: void MainWindow::showDoubleWidget()");
    QTRY_VERIFY_WITH_TIMEOUT(log.lines().contains(area), 60000);
    const int areaShown = log.lines().indexOf(area);
    // The area is built first (its QML takes a while under sanitizers), then it collapses.
    QTRY_VERIFY2_WITH_TIMEOUT(log.lastIndexOf(QStringLiteral("hidden")) > areaShown ||
                                  log.lastIndexOf(QStringLiteral("minimised")) > areaShown,
                              qPrintable(log.story()), 30000);
    // Without a tray nothing could bring a hidden window back: it stays on the task bar.
    const WindowLog::State collapsed = log.state();
    QVERIFY2(collapsed.visible == !tray, qPrintable(log.story()));
    QCOMPARE(collapsed.minimised, !tray);

    const int before = log.lines().size();
    KorvainProcess second;
    QVERIFY(second.finished());
    QVERIFY2(second.endedWithZero(), qPrintable(second.errorOutput()));
    QTRY_VERIFY2_WITH_TIMEOUT(log.state().visible && !log.state().minimised && log.state().active,
                              qPrintable(log.story()), 10000);
    // Brought back by the second start.
    QVERIFY(log.lastIndexOf(tray ? QStringLiteral("shown") : QStringLiteral("restored")) >= before);
    QCOMPARE(first.process.state(), QProcess::Running);
    first.crash();
}

void TestSingleInstance::theRunningProgramTurnsAwayTheNextStart_data()
{
    addRuntimeDirectoryColumn();
}

void TestSingleInstance::theRunningProgramTurnsAwayTheNextStart()
{
    QFETCH(bool, runtimeDirectory);
    RuntimeDirectoryOverride runtime(runtimeDirectoryFor(runtimeDirectory));
    InstanceJanitor janitor(GuardKey::key());
    KorvainProcess first;
    QTRY_VERIFY_WITH_TIMEOUT(instanceRunning(GuardKey::key()), 60000);

    SingleApplicationGuard next(GuardKey::key());
    QVERIFY(!next.tryToRun());
    KorvainProcess second;
    QVERIFY(second.finished());
    QVERIFY2(second.endedWithZero(), qPrintable(second.errorOutput()));
    QCOMPARE(first.process.state(), QProcess::Running);
    first.crash();
}

void TestSingleInstance::aCrashedInstanceDoesNotBlockTheNextStart_data()
{
    QTest::addColumn<bool>("runtimeDirectory");
    QTest::addColumn<bool>("heldElsewhere");
    QTest::newRow("runtime directory") << true << false;
    QTest::newRow("no runtime directory") << false << false;
    // Something outlives the instance attached to its segment, which detaching alone never frees.
    QTest::newRow("no runtime directory, its segment still held") << false << true;
}

void TestSingleInstance::aCrashedInstanceDoesNotBlockTheNextStart()
{
    QFETCH(bool, runtimeDirectory);
    QFETCH(bool, heldElsewhere);
    RuntimeDirectoryOverride runtime(runtimeDirectoryFor(runtimeDirectory));
    InstanceJanitor janitor(GuardKey::key());
    void *held = reinterpret_cast<void *>(-1);
    const auto letGo = qScopeGuard([&held] {
        if (held != reinterpret_cast<void *>(-1))
            ::shmdt(held);
    });
    {
        KorvainProcess first;
        QTRY_VERIFY_WITH_TIMEOUT(instanceRunning(GuardKey::key()), 60000);
        if (heldElsewhere) {
            const QString memoryKey =
                SingleApplicationGuard::keyHash(GuardKey::key(), QStringLiteral("_sharedMemKey"));
            const QByteArray keyFile = QFile::encodeName(QSharedMemory(memoryKey).nativeKey());
            const int id = ::shmget(::ftok(keyFile.constData(), 'Q'), 0, 0);
            QVERIFY(id != -1);
            held = ::shmat(id, nullptr, SHM_RDONLY);
            QVERIFY(held != reinterpret_cast<void *>(-1));
        }
        first.crash();
    }
    if (runtimeDirectory) {
        // Left as the kill found them: the lock file, and a socket nobody listens on.
        const QString directory = qEnvironmentVariable("XDG_RUNTIME_DIR");
        QVERIFY(QFileInfo::exists(runtimeEntry(directory, InstanceChannel::lockFileName)));
        QVERIFY(QFileInfo::exists(runtimeEntry(directory, InstanceChannel::socketName)));
    }
    // What the dead instance left does not stand in the way, and later starts find the new one.
    SingleApplicationGuard next(GuardKey::key());
    QSignalSpy raised(&next, &SingleApplicationGuard::raiseAndShine);
    QVERIFY(next.tryToRun());
    KorvainProcess later;
    QVERIFY(later.finished());
    QVERIFY2(later.endedWithZero(), qPrintable(later.errorOutput()));
    QTRY_COMPARE_WITH_TIMEOUT(raised.count(), 1, 20000);
}

namespace {

struct stat statusOf(const QByteArray &path)
{
    struct stat status {};
    ::stat(path.constData(), &status);
    return status;
}

// The System V key glibc's ftok() makes of a file with this inode on this device.
key_t systemVKey(ino_t inode, dev_t device)
{
    return static_cast<key_t>((inode & 0xffff) | ((device & 0xff) << 16) | (key_t('Q') << 24));
}

// Segments nobody is attached to, as a crashed owner leaves them; removed at the end.
class LeftoverSegments {
public:
    ~LeftoverSegments()
    {
        for (int id : ids)
            ::shmctl(id, IPC_RMID, nullptr);
    }
    void plant(key_t key)
    {
        const int id = ::shmget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
        if (id != -1)
            ids.insert(key, id);
    }
    bool remains(key_t key) const
    {
        struct shmid_ds status {};
        return ids.contains(key) && ::shmctl(ids.value(key), IPC_STAT, &status) == 0;
    }

private:
    QHash<key_t, int> ids;
};

} // namespace

void TestSingleInstance::aLeftoverSegmentWithoutItsKeyFileDoesNotBlock()
{
    // A crashed owner's segment whose key file a temp cleaner removed. A key file made later in
    // the same place usually gets the freed inode back, and with it the same key: plant the
    // leftover there (and around it) once the guard has made its semaphores' files.
    RuntimeDirectoryOverride noRuntimeDirectory{QByteArray()};
    const QString key = GuardKey::key();
    SingleApplicationGuard guard(key);
    const QByteArray keyFile = QFile::encodeName(
        QSharedMemory(SingleApplicationGuard::keyHash(key, QStringLiteral("_sharedMemKey")))
            .nativeKey());
    QFile probe(QFile::decodeName(keyFile));
    QVERIFY(probe.open(QIODevice::WriteOnly));
    probe.close();
    const struct stat probed = statusOf(keyFile);
    QVERIFY(probe.remove());
    constexpr ino_t Around = 64;
    LeftoverSegments leftovers;
    for (ino_t inode = probed.st_ino - Around; inode <= probed.st_ino + Around; ++inode)
        leftovers.plant(systemVKey(inode, probed.st_dev));

    QVERIFY(guard.tryToRun());
    const struct stat made = statusOf(keyFile);
    const key_t madeKey = systemVKey(made.st_ino, made.st_dev);
    QCOMPARE(madeKey, ::ftok(keyFile.constData(), 'Q'));
    if (made.st_ino + Around < probed.st_ino || made.st_ino > probed.st_ino + Around)
        QSKIP("the new key file's inode is far from the freed one");
    QVERIFY(!leftovers.remains(madeKey));
}

namespace {

// Where Qt keeps the key file of a System V object named `key`: in the shared temporary
// directory, under a name anyone can compute.
QString sharedKeyFile(const QString &prefix, const QString &key)
{
    QString name = prefix;
    for (const QChar ch : key) {
        if ((ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) ||
            (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')))
            name += ch;
    }
    name += QString::fromLatin1(
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
    return QDir(QDir::tempPath()).filePath(name);
}

// System V objects under the keys of the guard's old key files, as any local user can plant
// them; removed at the end.
class PlantedObjects {
public:
    ~PlantedObjects()
    {
        if (address != reinterpret_cast<void *>(-1))
            ::shmdt(address);
        if (segment != -1)
            ::shmctl(segment, IPC_RMID, nullptr);
        if (semaphore != -1)
            ::semctl(semaphore, 0, IPC_RMID);
        for (const QString &file : files)
            QFile::remove(file);
    }
    // A one-byte segment that a process of the planter's stays attached to.
    bool plantSegment(const QString &keyFile)
    {
        const key_t key = makeKeyFile(keyFile);
        segment = ::shmget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
        if (segment == -1)
            return false;
        address = ::shmat(segment, nullptr, 0);
        return address != reinterpret_cast<void *>(-1);
    }
    // A semaphore that nobody will ever release.
    bool plantSemaphore(const QString &keyFile)
    {
        const key_t key = makeKeyFile(keyFile);
        semaphore = ::semget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
        return semaphore != -1 && ::semctl(semaphore, 0, SETVAL, 0) == 0;
    }

private:
    key_t makeKeyFile(const QString &keyFile)
    {
        QFile file(keyFile);
        if (!file.open(QIODevice::WriteOnly))
            return -1;
        files.append(keyFile);
        // The key Qt derives from the key file.
        return ::ftok(QFile::encodeName(keyFile).constData(), 'Q');
    }

    QStringList files;
    int segment = -1;
    void *address = reinterpret_cast<void *>(-1);
    int semaphore = -1;
};

} // namespace

void TestSingleInstance::anObjectPlantedUnderTheSharedKeyDoesNotStopTheStart_data()
{
    QTest::addColumn<bool>("segment");
    // The start took the segment for a running instance and ended at once.
    QTest::newRow("a segment kept attached") << true;
    // The start waited for the semaphore for ever.
    QTest::newRow("a semaphore at zero") << false;
}

void TestSingleInstance::anObjectPlantedUnderTheSharedKeyDoesNotStopTheStart()
{
    QFETCH(bool, segment);
    const QString key = GuardKey::key();
    const QString memoryKey = SingleApplicationGuard::keyHash(key, QStringLiteral("_sharedMemKey"));
    const QString lockKey = SingleApplicationGuard::keyHash(key, QStringLiteral("_memLockKey"));
    QCOMPARE(sharedKeyFile(QStringLiteral("qipc_sharedmemory_"), memoryKey),
             QSharedMemory(memoryKey).nativeKey());
    PlantedObjects planted;
    if (segment)
        QVERIFY(
            planted.plantSegment(sharedKeyFile(QStringLiteral("qipc_sharedmemory_"), memoryKey)));
    else
        QVERIFY(planted.plantSemaphore(sharedKeyFile(QStringLiteral("qipc_systemsem_"), lockKey)));

    // The program removes its leftovers only once it is the running instance.
    const QString leftover = QDir(QDir::tempPath()).filePath(QStringLiteral("Korvain.planted"));
    QFile file(leftover);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    KorvainProcess first;
    QTRY_VERIFY_WITH_TIMEOUT(
        !QFile::exists(leftover) || first.process.state() == QProcess::NotRunning, 60000);
    QVERIFY2(first.process.state() == QProcess::Running, qPrintable(first.errorOutput()));
    QVERIFY(!QFile::exists(leftover));
    QVERIFY(instanceRunning(key));
    first.crash();
    QFile::remove(leftover);
}

void TestSingleInstance::anUnusableRuntimeDirectoryFallsBack_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<bool>("used");
    QTest::addColumn<bool>("asRoot");
    // Each names XDG_RUNTIME_DIR by what it does to "run", a directory of ours with mode 0700.
    QTest::newRow("ours, 0700") << "run" << true << false;
    QTest::newRow("through our own symlink") << "link" << true << false;
    QTest::newRow("unset") << "unset" << false << false;
    QTest::newRow("empty") << "empty" << false << false;
    QTest::newRow("relative") << "relative" << false << false;
    QTest::newRow("missing") << "missing" << false << false;
    QTest::newRow("a file") << "file" << false << false;
    QTest::newRow("mode 0755") << "0755" << false << false;
    QTest::newRow("mode 0750") << "0750" << false << false;
    QTest::newRow("mode 0701") << "0701" << false << false;
    QTest::newRow("another user's directory") << "theirs" << false << true;
    QTest::newRow("another user's symlink to ours") << "their link" << false << true;
    QTest::newRow("another user's symlink on the way") << "their way" << false << true;
}

void TestSingleInstance::anUnusableRuntimeDirectoryFallsBack()
{
    QFETCH(QString, setUp);
    QFETCH(bool, used);
    QFETCH(bool, asRoot);
    if (asRoot && ::geteuid() != 0)
        QSKIP("another user's entries are made with chown, which needs root");
    constexpr uid_t Nobody = 65534;

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const auto restoreCurrent =
        qScopeGuard([current = QDir::currentPath()] { QDir::setCurrent(current); });
    const QString run = scratch.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkdir(run));
    QVERIFY(::chmod(QFile::encodeName(run).constData(), 0700) == 0);
    QByteArray path = QFile::encodeName(run);
    const QByteArray link = QFile::encodeName(scratch.filePath(QStringLiteral("link")));
    if (setUp == QLatin1String("unset")) {
        path = QByteArray();
    } else if (setUp == QLatin1String("empty")) {
        path = QByteArray("");
    } else if (setUp == QLatin1String("relative")) {
        // It would name "run" from here.
        QVERIFY(QDir::setCurrent(scratch.path()));
        path = "run";
    } else if (setUp == QLatin1String("missing")) {
        // Qt's start-up makes a missing runtime directory when it can: not inside a missing one.
        path = QFile::encodeName(scratch.filePath(QStringLiteral("none/run")));
    } else if (setUp == QLatin1String("file")) {
        path = QFile::encodeName(scratch.filePath(QStringLiteral("file")));
        QFile file(QFile::decodeName(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (setUp.startsWith(QLatin1Char('0'))) {
        QVERIFY(::chmod(path.constData(), setUp.toUInt(nullptr, 8)) == 0);
    } else if (setUp == QLatin1String("theirs")) {
        QVERIFY(::chown(path.constData(), Nobody, Nobody) == 0);
    } else if (setUp == QLatin1String("link") || setUp == QLatin1String("their link")) {
        QVERIFY(::symlink(path.constData(), link.constData()) == 0);
        if (setUp == QLatin1String("their link"))
            QVERIFY(::lchown(link.constData(), Nobody, Nobody) == 0);
        path = link;
    } else if (setUp == QLatin1String("their way")) {
        QVERIFY(::symlink(QFile::encodeName(scratch.path()).constData(), link.constData()) == 0);
        QVERIFY(::lchown(link.constData(), Nobody, Nobody) == 0);
        path = link + "/run";
    }
    RuntimeDirectoryOverride runtime(path);

    SingleApplicationGuard guard(GuardKey::key());
    QSignalSpy raised(&guard, &SingleApplicationGuard::raiseAndShine);
    QVERIFY(guard.tryToRun());
    // One way or the other, never both: the lock file in the directory, or the shared segment.
    QCOMPARE(QFileInfo::exists(runtimeEntry(run, InstanceChannel::lockFileName)), used);
    QSharedMemory segment(
        SingleApplicationGuard::keyHash(GuardKey::key(), QStringLiteral("_sharedMemKey")));
    QCOMPARE(segment.attach(QSharedMemory::ReadOnly), !used);
    segment.detach();

    // The program, in the same environment, finds the running instance the same way.
    KorvainProcess second;
    QVERIFY(second.finished());
    QVERIFY2(second.endedWithZero(), qPrintable(second.errorOutput()));
    QTRY_COMPARE_WITH_TIMEOUT(raised.count(), 1, 20000);
}

void TestSingleInstance::anotherUsersInstanceDoesNotBlock()
{
    const QString otherUser = GuardKey::key() + QStringLiteral("_other");
    InstanceJanitor janitor(otherUser);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("KORVAIN_GUARD_KEY"), otherUser);
    KorvainProcess theirs({}, environment);
    QTRY_VERIFY_WITH_TIMEOUT(instanceRunning(otherUser), 60000);

    SingleApplicationGuard ours(GuardKey::key());
    QVERIFY(ours.tryToRun());
    QCOMPARE(theirs.process.state(), QProcess::Running);
    theirs.crash();
}

void TestSingleInstance::failedSegmentCreationEndsWithZeroAndACriticalLine_data()
{
    addRuntimeDirectoryColumn();
}

void TestSingleInstance::failedSegmentCreationEndsWithZeroAndACriticalLine()
{
    QFETCH(bool, runtimeDirectory);
    QProcessEnvironment environment;
    QString message;
    std::unique_ptr<QTemporaryDir> blocked;
    if (runtimeDirectory) {
        // Something of our own where the lock file belongs.
        blocked = std::make_unique<QTemporaryDir>();
        QVERIFY(blocked->isValid());
        QVERIFY(QDir().mkdir(runtimeEntry(blocked->path(), InstanceChannel::lockFileName)));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), blocked->path());
        message = QStringLiteral("cannot claim the instance lock");
    } else {
        // A temporary "directory" that is a file: no key file can be made in it.
        const QString notADirectory = QDir(QDir::tempPath()).filePath(QStringLiteral("plain-file"));
        QFile file(notADirectory);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        environment.insert(QStringLiteral("TMPDIR"), notADirectory);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString());
        message = QStringLiteral("cannot create the instance segment");
    }
    KorvainProcess start({}, environment);
    QVERIFY(start.finished());
    const QString errors = start.errorOutput();
    QVERIFY2(start.endedWithZero(), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("korvain.app: SingleApplicationGuard: ") + message),
             qPrintable(errors));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
