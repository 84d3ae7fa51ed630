/*
 * Tests the message handler from outside, by running this program again as a child and reading
 * what it leaves: the log file, its output streams, its exit and a report about the console
 * window. main() picks the role from KORVAIN_LOG_CASE: when set, the process runs one case and
 * exits; otherwise it sets up the sandbox and runs the tests. Each test prepares files, calls
 * run() and then inspects the results. The case names and the numbers of lines are agreed between
 * runCase() and the tests, so they must be changed together.
 */
#include "SandboxTestMain.h"

#include "app/DebugLogHandler.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTextEdit>
#include <QThread>

#include <sys/stat.h>

// Each case installs the handler in a child process of this program (it stays for the life of
// the process), started with KORVAIN_LOG_CASE; the child reports through files and its exit.
namespace {

// The category column is 30 wide. The first name fills it exactly, and the second is one character
// longer, to show that a long name is written whole rather than cut.
const char ThirtyChars[] = "korvain.abcdefghijklmnopqrstuv";
const char ThirtyOneChars[] = "korvain.abcdefghijklmnopqrstuvw";

// linesCarryTimeTypeAndPaddedCategory() compares these messages by position, so their order
// matters. The third has an empty context, hence a null category, which must come out as 30
// blanks.
void logFormats()
{
    QLoggingCategory exact(ThirtyChars);
    QLoggingCategory longer(ThirtyOneChars);
    qCInfo(exact) << "exactly thirty";
    qCWarning(longer) << "thirty-one";
    qt_message_output(QtCriticalMsg, QMessageLogContext(), QStringLiteral("no category"));
    qDebug() << "default debug";
}

// Writes 4 x 50 = 200 lines from threads that run at the same time; the tests count on that total.
// The calling thread is blocked in wait() meanwhile, so a handler that waited for the GUI thread
// would hang here.
void logFromThreads()
{
    QList<QThread *> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value, since the loop changes it while the threads already run.
        threads << QThread::create([t] {
            for (int i = 0; i < 50; ++i)
                qInfo().noquote() << QStringLiteral("thread %1 line %2").arg(t).arg(i);
        });
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        // A QThread must not be destroyed while it is running.
        thread->wait();
        delete thread;
    }
}

// Writes what the console shows into the file KORVAIN_LOG_REPORT names; textBefore is what it
// showed before the events were processed.
void reportConsole(const QString &textBefore)
{
    QFile report(qEnvironmentVariable("KORVAIN_LOG_REPORT"));
    report.open(QIODevice::WriteOnly);
    QTextEdit *memo = nullptr;
    QWidget *console = nullptr;
    // The console is not reachable through a pointer, so it is found as the top-level widget that
    // contains a text field with this object name.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *found = widget->findChild<QTextEdit *>(QStringLiteral("debug_memo"))) {
            memo = found;
            console = widget;
        }
    }
    if (!memo) {
        // The parent compares this text exactly when there is no marker file.
        report.write("no console\n");
        return;
    }
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = console->geometry();
    // The platform may shift the window sideways by its frame; height and bottom edge are ours.
    const bool fits = frame.width() == screen.width() && frame.height() == 200 &&
                      frame.bottom() == screen.bottom();
    // The flags come out as 1 or 0, each on a line of its own, in the order the parent expects at
    // the start of the report. The text of the console follows them.
    report.write(QStringLiteral("visible %1\nfits %2\nstays on top %3\nempty before %4\n")
                     .arg(console->isVisible())
                     .arg(fits)
                     .arg(bool(console->windowFlags() & Qt::WindowStaysOnTopHint))
                     .arg(textBefore.isEmpty())
                     .toUtf8());
    report.write(memo->toPlainText().toUtf8());
}

// Runs in the child. A name that matches no case, such as "plain", writes a single line, which
// suits tests that look at the file and not at the format.
int runCase(const QByteArray &name)
{
    installQDebugHandler();
    if (name == "formats") {
        logFormats();
    } else if (name == "threads") {
        logFromThreads();
    } else if (name == "console") {
        qInfo() << "from the GUI thread";
        logFromThreads();
        // The console is written on the GUI thread, later.
        QString before;
        // Taken before the events are processed, when the field should still be empty. Without a
        // console the text stays empty too, and reportConsole() writes its other answer.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *memo = widget->findChild<QTextEdit *>(QStringLiteral("debug_memo")))
                before = memo->toPlainText();
        // Delivers what the handler queued for the console, from this thread as well as from the
        // workers; without it the report would show an empty field.
        QCoreApplication::processEvents();
        reportConsole(before);
    } else if (name == "fatal") {
        // Ends the process, so the return below is not reached in this case.
        qFatal("stopped here");
    } else {
        qInfo() << "written anyway";
    }
    return 0;
}

// Parent and child get the same path, because the child inherits XDG_DATA_HOME.
QString logPath()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Korvain/Korvain/mirwex.log");
}

// The child is the same executable, so it looks for the marker in the same directory. The file
// lies outside the data directory and has to be removed on its own.
QString markerPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/debug");
}

// A file that cannot be opened gives an empty list, just as an empty one does, so the tests check
// the number of lines before they use first().
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestDebugLog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void linesCarryTimeTypeAndPaddedCategory();
    void logFileIsOwnerOnlyInTheDataDirectory();
    void anExistingLogIsEmptiedAndNarrowed();
    void linesFromThreadsNeverMix();
    void consoleOnlyWithTheMarkerShowsBareMessages_data();
    void consoleOnlyWithTheMarkerShowsBareMessages();
    void anUnopenableLogFileDoesNotStopLogging();
    void fatalMessageIsWrittenBeforeTheEnd();

private:
    // Runs the case; the child's working directory is a directory of its own.
    bool run(const QByteArray &name, bool crashExpected = false);
    // Kept as a member so that a test can read both output streams after run() has returned.
    QProcess child;
    QTemporaryDir workingDir;
};

// Returns true if the child ended in the expected way: with exit code 0, or by a crash when
// crashExpected is set. A child that did not start or did not finish in 60 seconds gives false,
// and cleanup() kills one that still runs.
bool TestDebugLog::run(const QByteArray &name, bool crashExpected)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVAIN_LOG_CASE"), QString::fromLatin1(name));
    environment.insert(QStringLiteral("KORVAIN_LOG_REPORT"),
                       workingDir.filePath(QStringLiteral("report")));
    child.setProcessEnvironment(environment);
    // A log opened by a relative path would land here, where
    // logFileIsOwnerOnlyInTheDataDirectory() looks for it.
    child.setWorkingDirectory(workingDir.path());
    // No arguments are passed on: the environment alone makes the new process a child.
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    // A handler that blocks itself would never end.
    if (!child.waitForFinished(60000))
        return false;
    if (crashExpected)
        return child.exitStatus() == QProcess::CrashExit;
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

// Runs before each test and each data row. It deletes the whole data directory and recreates just
// its top level, so the child has to make the directories below it by itself.
void TestDebugLog::init()
{
    QDir(qEnvironmentVariable("XDG_DATA_HOME")).removeRecursively();
    QDir().mkpath(qEnvironmentVariable("XDG_DATA_HOME"));
    QFile::remove(markerPath());
    QFile::remove(workingDir.filePath(QStringLiteral("report")));
}

// Also runs after a failed test, so neither a hanging child nor the marker file reaches the next
// one.
void TestDebugLog::cleanup()
{
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
    }
    QFile::remove(markerPath());
}

void TestDebugLog::linesCarryTimeTypeAndPaddedCategory()
{
    QVERIFY(run("formats"));
    const QStringList lines = readLines(logPath());
    const QString padding(30, QLatin1Char(' '));
    const QStringList expected{
        QStringLiteral(" I ") + QLatin1String(ThirtyChars) + QStringLiteral(" exactly thirty"),
        QStringLiteral(" W ") + QLatin1String(ThirtyOneChars) + QStringLiteral(" thirty-one"),
        QStringLiteral(" C ") + padding + QStringLiteral(" no category"),
        QStringLiteral(" D ") + QStringLiteral("default").leftJustified(30) +
            QStringLiteral(" default debug"),
    };
    // Checked first, so that the index used in the loop is valid for both lists.
    QCOMPARE(lines.size(), expected.size());
    // The stamp takes 11 characters: 2 + 1 + 2 + 1 + 5. That is why left(11) and mid(11) split
    // each line.
    const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d\\.\\d{5}$"));
    for (int i = 0; i < lines.size(); ++i) {
        QVERIFY2(stamp.match(lines.at(i).left(11)).hasMatch(), qPrintable(lines.at(i)));
        QCOMPARE(lines.at(i).mid(11), expected.at(i));
    }
    // The same lines went to standard output; the handler's own first line did not go to the file.
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    QCOMPARE(output.split(QLatin1Char('\n'), Qt::SkipEmptyParts), lines);
    QVERIFY(QString::fromUtf8(child.readAllStandardError())
                .contains(QStringLiteral("void installQDebugHandler()")));
}

void TestDebugLog::logFileIsOwnerOnlyInTheDataDirectory()
{
    QVERIFY(run("plain"));
    QVERIFY(QFile::exists(logPath()));
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(logPath()).constData(), &status), 0);
    // The mask drops the file type bits that st_mode also carries.
    QCOMPARE(status.st_mode & 0777, mode_t(0600));
    // Neither where it was started nor beside the program.
    QVERIFY(!QFile::exists(workingDir.filePath(QStringLiteral("mirwex.log"))));
    QVERIFY(!QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/mirwex.log")));
}

void TestDebugLog::anExistingLogIsEmptiedAndNarrowed()
{
    // init() removed these directories, and QFile does not create missing ones.
    QVERIFY(QDir().mkpath(QFileInfo(logPath()).path()));
    {
        // The block closes the file, so the old line is on disk before the child starts.
        QFile old(logPath());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("line of an earlier run\n");
        // Readable by group and others, so the last check can tell whether the handler narrows the
        // rights of a file that already exists.
        old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                           QFile::ReadOther);
    }
    QVERIFY(run("plain"));
    const QStringList lines = readLines(logPath());
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().endsWith(QStringLiteral("written anyway")));
    QCOMPARE(QFile::permissions(logPath()) & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());
}

void TestDebugLog::linesFromThreadsNeverMix()
{
    QVERIFY(run("threads"));
    const QStringList lines = readLines(logPath());
    QCOMPARE(lines.size(), 200);
    // Anchored at both ends, so two messages run together on one line do not match. "default" has
    // 7 characters, and 23 blanks fill the column to 30; the next blank is the separator.
    const QRegularExpression whole(
        QStringLiteral("^\\d\\d:\\d\\d\\.\\d{5} I default {23} thread \\d line \\d+$"));
    for (const QString &line : lines)
        QVERIFY2(whole.match(line).hasMatch(), qPrintable(line));
}

void TestDebugLog::consoleOnlyWithTheMarkerShowsBareMessages_data()
{
    QTest::addColumn<bool>("marker");
    QTest::newRow("marker file") << true;
    QTest::newRow("no marker") << false;
}

void TestDebugLog::consoleOnlyWithTheMarkerShowsBareMessages()
{
    QFETCH(bool, marker);
    if (marker) {
        QFile file(markerPath());
        // The file may stay empty, and it is closed at the end of this block, before the child
        // looks for it.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(run("console"));
    QFile reportFile(workingDir.filePath(QStringLiteral("report")));
    QVERIFY(reportFile.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(reportFile.readAll());
    if (!marker) {
        QCOMPARE(report, QStringLiteral("no console\n"));
        // One line from the GUI thread and 200 from the workers: the log file is written even
        // without a console.
        QCOMPARE(readLines(logPath()).size(), 201);
        return;
    }
    QVERIFY2(
        report.startsWith(QStringLiteral("visible 1\nfits 1\nstays on top 1\nempty before 1\n")),
        qPrintable(report));
    // Bare messages, worker threads' included; no time, tag or category.
    QVERIFY(report.contains(QStringLiteral("from the GUI thread")));
    // The last line of the thread numbered last, so messages from workers have reached the console
    // too.
    QVERIFY(report.contains(QStringLiteral("thread 3 line 49")));
    QVERIFY(!report.contains(QStringLiteral(" I default")));
}

void TestDebugLog::anUnopenableLogFileDoesNotStopLogging()
{
    // A directory where the file should be: it cannot be opened for writing.
    QVERIFY(QDir().mkpath(logPath()));
    // The child must still end normally with code 0.
    QVERIFY(run("plain"));
    QVERIFY(QString::fromUtf8(child.readAllStandardOutput())
                .contains(QStringLiteral("written anyway")));
    // The file is passed over, not written to while closed (Qt would complain of every line).
    const QString errors = QString::fromUtf8(child.readAllStandardError());
    QVERIFY2(!errors.contains(QStringLiteral("not open")), qPrintable(errors));
}

void TestDebugLog::fatalMessageIsWrittenBeforeTheEnd()
{
    QVERIFY(run("fatal", true));
    const QStringList lines = readLines(logPath());
    // The message is in the file although the process crashed right after it, so it cannot have
    // been left in a buffer.
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().mid(11).startsWith(QStringLiteral(" F ")));
    QVERIFY(lines.first().endsWith(QStringLiteral(" stopped here")));
}

int main(int argc, char **argv)
{
    // Asked before anything else, so a child neither makes a sandbox of its own nor runs the
    // tests, which would start further children.
    const QByteArray logCase = qgetenv("KORVAIN_LOG_CASE");
    if (!logCase.isEmpty()) {
        // The sandbox of the parent, inherited.
        QApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QLatin1String(BuiltIns::OrganisationName));
        QCoreApplication::setApplicationName(QStringLiteral("Korvain"));
        return runCase(logCase);
    }
    QTemporaryDir sandbox;
    // The tests must not go on without the sandbox, because init() deletes all of XDG_DATA_HOME.
    if (!sandboxProcess(sandbox))
        return 1;
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QLatin1String(BuiltIns::OrganisationName));
    QCoreApplication::setApplicationName(QStringLiteral("Korvain"));
    TestDebugLog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_debuglog.moc"
