#include "SandboxTestMain.h"

#include "KorvainProcess.h"
#include "app/SingleApplicationGuard.h"
#include "platform/GuardKey.h"

#include <QSignalSpy>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

// Every guard here uses the test's own key (KORVAIN_GUARD_KEY), which the program inherits.
class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void keysAreHexSha1OfKeyAndSuffix_data();
    void keysAreHexSha1OfKeyAndSuffix();
    void theKeyNamesTheUser();
    void firstStartRunsWithoutARequest();
    void secondStartEndsAndTheFirstComesToTheFront();
    void startsInQuickSuccessionRaiseAndLeaveTheFlagClear();
    void theRunningProgramTurnsAwayTheNextStart();
    void aCrashedInstanceDoesNotBlockTheNextStart();
    void aLeftoverSegmentWithoutItsKeyFileDoesNotBlock();
    void anotherUsersInstanceDoesNotBlock();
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

void TestSingleInstance::secondStartEndsAndTheFirstComesToTheFront()
{
    SingleApplicationGuard guard(GuardKey::key());
    QSignalSpy raised(&guard, &SingleApplicationGuard::raiseAndShine);
    QVERIFY(guard.tryToRun());

    KorvainProcess second;
    QVERIFY(second.finished());
    QVERIFY2(second.endedWithZero(), qPrintable(second.errorOutput()));

    // Found by the running instance's own poll.
    QTRY_COMPARE_WITH_TIMEOUT(raised.count(), 1, 5000);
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

    QTRY_VERIFY_WITH_TIMEOUT(raised.count() >= 1, 5000);
    const int count = raised.count();
    guard.checkSharedMemory();
    QCOMPARE(raised.count(), count);
}

void TestSingleInstance::theRunningProgramTurnsAwayTheNextStart()
{
    InstanceJanitor janitor(GuardKey::key());
    KorvainProcess first;
    QTRY_VERIFY_WITH_TIMEOUT(instanceRunning(GuardKey::key()), 60000);

    SingleApplicationGuard next(GuardKey::key());
    QVERIFY(!next.tryToRun());
    QCOMPARE(first.process.state(), QProcess::Running);
    first.crash();
}

void TestSingleInstance::aCrashedInstanceDoesNotBlockTheNextStart()
{
    InstanceJanitor janitor(GuardKey::key());
    {
        KorvainProcess first;
        QTRY_VERIFY_WITH_TIMEOUT(instanceRunning(GuardKey::key()), 60000);
        first.crash();
    }
    // Its segment outlived it; a new guard lets it go.
    SingleApplicationGuard next(GuardKey::key());
    QVERIFY(next.tryToRun());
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

void TestSingleInstance::failedSegmentCreationEndsWithZeroAndACriticalLine()
{
    // A temporary "directory" that is a file: no key file can be made in it.
    const QString notADirectory = QDir(QDir::tempPath()).filePath(QStringLiteral("plain-file"));
    QFile file(notADirectory);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TMPDIR"), notADirectory);
    KorvainProcess start({}, environment);
    QVERIFY(start.finished());
    const QString errors = start.errorOutput();
    QVERIFY2(start.endedWithZero(), qPrintable(errors));
    QVERIFY2(
        errors.contains(QStringLiteral("korvain.app: SingleApplicationGuard: cannot create the "
                                       "instance segment")),
        qPrintable(errors));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
