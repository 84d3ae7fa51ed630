/*
 * Checks how the program starts: which arguments switch on software OpenGL, what a second start
 * does while another instance holds the guard, and which temporary files a lone instance clears
 * away. The option test calls CommandLine directly, while the other two run the program through
 * KorvainProcess. Test and program meet through GuardKey::key(): the second-start test holds that
 * key itself, and the cleaning test leaves it to the started program and waits until it is taken.
 */
#include "SandboxTestMain.h"

#include "KorvainProcess.h"
#include "app/CommandLine.h"
#include "app/SingleApplicationGuard.h"
#include "platform/GuardKey.h"

#include <QDirIterator>
#include <QFile>

namespace {

void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Log files anywhere in the data, configuration, working and program directories.
QStringList logFiles()
{
    QStringList found;
    const QStringList roots = {qEnvironmentVariable("XDG_DATA_HOME"),
                               qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::currentPath(),
                               QFileInfo(QStringLiteral(KORVAIN_BINARY)).absolutePath()};
    for (const QString &root : roots) {
        // Matches files by name at any depth; a directory whose name ends in .log does not count.
        QDirIterator it(root, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
    }
    return found;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void softwareOpenGLOption_data();
    void softwareOpenGLOption();
    void secondStartEndsWithZeroWhateverTheOptions_data();
    void secondStartEndsWithZeroWhateverTheOptions();
    void runningInstanceRemovesOnlyItsLeftoversAndWritesNoLog();
};

void TestStartup::softwareOpenGLOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("software");
    QTest::newRow("none") << QStringList() << false;
    QTest::newRow("short name") << QStringList{QStringLiteral("--sgl")} << true;
    QTest::newRow("long name") << QStringList{QStringLiteral("--useSoftwareOpenGL")} << true;
    QTest::newRow("unknown option first")
        << QStringList{QStringLiteral("--bogus"), QStringLiteral("--sgl")} << true;
    QTest::newRow("unknown option only") << QStringList{QStringLiteral("--bogus")} << false;
    QTest::newRow("help does not stop it")
        << QStringList{QStringLiteral("--help"), QStringLiteral("--sgl")} << true;
    // One dash makes three unknown one-letter options.
    QTest::newRow("one dash") << QStringList{QStringLiteral("-sgl")} << false;
    // A bare -- ends the options, so the --sgl behind it is a plain argument.
    QTest::newRow("after the end of options")
        << QStringList{QStringLiteral("--"), QStringLiteral("--sgl")} << false;
}

void TestStartup::softwareOpenGLOption()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, software);
    CommandLine commandLine;
    // The first entry fills the program name's place, as argv[0] does; the arguments under test
    // follow it.
    commandLine.parse(QStringList{QStringLiteral("korvain")} + arguments);
    QCOMPARE(commandLine.softwareOpenGL(), software);
}

void TestStartup::secondStartEndsWithZeroWhateverTheOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("none") << QStringList();
    QTest::newRow("sgl") << QStringList{QStringLiteral("--sgl")};
    QTest::newRow("useSoftwareOpenGL") << QStringList{QStringLiteral("--useSoftwareOpenGL")};
    QTest::newRow("unknown") << QStringList{QStringLiteral("--bogus")};
    QTest::newRow("help") << QStringList{QStringLiteral("--help")};
    QTest::newRow("version") << QStringList{QStringLiteral("--version")};
}

void TestStartup::secondStartEndsWithZeroWhateverTheOptions()
{
    QFETCH(QStringList, arguments);
    // Held by the test process until the function returns, so the program started below finds the
    // key taken.
    SingleApplicationGuard running(GuardKey::key());
    QVERIFY(running.tryToRun());
    // The running instance's temporary file, possibly decrypted content.
    const QString inUse = QDir(QDir::tempPath()).filePath(QStringLiteral("Korvain.inUse"));
    // The name starts with "Korvain." like the leftovers a lone instance deletes, so its survival
    // shows that the second start did no such cleaning.
    touch(inUse);

    KorvainProcess second(arguments);
    QVERIFY(second.finished());
    QVERIFY2(second.endedWithZero(), qPrintable(second.errorOutput()));
    // Neither a help text nor a version is printed.
    QCOMPARE(second.standardOutput(), QByteArray());
    QVERIFY(QFile::exists(inUse));
    QFile::remove(inUse);
}

void TestStartup::runningInstanceRemovesOnlyItsLeftoversAndWritesNoLog()
{
    const QDir temp(QDir::tempPath());
    // Names on both sides of the rule: a file goes when its name begins with "Korvain.", even with
    // nothing after the dot. "Korvain" lacks the dot, "KorvainX.tmp" has another letter in its
    // place, and "Korvain.dir" is a directory, so these three stay.
    touch(temp.filePath(QStringLiteral("Korvain.aB3xYz")));
    touch(temp.filePath(QStringLiteral("Korvain.")));
    touch(temp.filePath(QStringLiteral("Korvain")));
    touch(temp.filePath(QStringLiteral("KorvainX.tmp")));
    QVERIFY(temp.mkdir(QStringLiteral("Korvain.dir")));

    // Declared before the process object, so it is destroyed after it, also when a check fails and
    // the function returns early.
    InstanceJanitor janitor(GuardKey::key());
    KorvainProcess first;
    QTRY_VERIFY_WITH_TIMEOUT(instanceRunning(GuardKey::key()), 60000);

    // Removed right after the instance took its segment.
    QTRY_VERIFY(!temp.exists(QStringLiteral("Korvain.aB3xYz")));
    QVERIFY(!temp.exists(QStringLiteral("Korvain.")));
    QVERIFY(temp.exists(QStringLiteral("Korvain")));
    QVERIFY(temp.exists(QStringLiteral("KorvainX.tmp")));
    QVERIFY(temp.exists(QStringLiteral("Korvain.dir")));
    // Start-up installs no log handler: no log file anywhere.
    QCOMPARE(logFiles(), QStringList());
    first.crash();
}

KORVAIN_SANDBOXED_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
