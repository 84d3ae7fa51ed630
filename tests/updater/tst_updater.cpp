/*
 * Exercises Updater over loopback HTTP and TLS, and the helper that puts staged files in place. A
 * check fetches the version list, compares digests with the copies in the program directory,
 * downloads what differs into its temp folder and reports ready; the tests read the recorded
 * requests, the folder and the updater's state. init() points three process-wide hooks (program
 * directory, launcher, quit function) at the fixture, and cleanup() undoes them. The installer
 * tests leave Updater out and run the Linux helper as a child process, while the PowerShell
 * command is compared as text.
 */
#include "PythonGzip.h"
#include "SandboxTestMain.h"
#include "TestCertificates.h"
#include "UpdateTestServer.h"
#include "core/crypto/ZD_Crypt.h"
#include "platform/UpdateInstaller.h"
#include "ui/main/Updater.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString Target = QStringLiteral("mirwex_linux");

// A file that is absent or cannot be opened gives an empty array, so a test can compare a file
// that must not have been staged with QByteArray().
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    // The result of mkpath() is not needed: if a parent folder cannot be made, because a file
    // stands in its place for instance, open() fails and the function returns false.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Lower-case hex, for the "crc" field of the lists written by hand.
QString md5(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// Every entry below `root` that is not a folder (dangling links included), relative to it.
QStringList filesUnder(const QString &root)
{
    QStringList found;
    // Hidden brings in dot files and System brings in dangling links; without them a leftover of
    // either kind would go unnoticed.
    QDirIterator it(root, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // isDir() follows links, so a link to a folder would pass for a folder; the second test
        // keeps it in the result.
        if (!info.isDir() || info.isSymLink())
            found << QDir(root).relativeFilePath(info.filePath());
    }
    // The iterator gives no fixed order, so callers compare with lists that are sorted too.
    found.sort();
    return found;
}

// The pid of a process that has already ended: the helper need not wait.
qint64 endedPid()
{
    QProcess ended;
    ended.start(QStringLiteral("true"), QStringList());
    if (!ended.waitForStarted())
        return -1;
    // Read before waitForFinished(), because processId() is 0 once the process has ended. After
    // the wait the child is reaped and its pid belongs to no process, barring reuse. A `true` that
    // cannot be started gives -1.
    const qint64 pid = ended.processId();
    ended.waitForFinished();
    return pid;
}

// Runs the Linux helper for D attached and returns its exit code; a positive `sizeLimit` caps,
// in 512-byte blocks, the size of any file the helper writes.
int runInstaller(const QString &program, bool restart, int sizeLimit = 0)
{
    // shellCommand() is asked for by name, not command(), so the Linux helper is what runs here.
    const UpdateInstaller::Command command =
        UpdateInstaller::shellCommand(program, endedPid(), restart);
    QProcess helper;
    // `sh -c` takes the first word after the script as $0 and the rest as $@, so exec starts the
    // helper with its arguments as they are, without another round of quoting. The size cap and
    // the ignored signal both survive exec. A sizeLimit of 64 becomes `ulimit -f 64`.
    if (sizeLimit > 0) {
        // Ignoring SIGXFSZ turns the cap into a write error part-way through a file.
        helper.start(
            QStringLiteral("/bin/sh"),
            QStringList{
                QStringLiteral("-c"),
                QStringLiteral("ulimit -f %1 && trap '' XFSZ && exec \"$0\" \"$@\"").arg(sizeLimit),
                command.program} +
                command.arguments);
    } else {
        helper.start(command.program, command.arguments);
    }
    if (!helper.waitForFinished(30000))
        return -1;
    // -1 stands for a helper that timed out or crashed, which keeps those cases apart from a real
    // exit code, as that is not negative.
    return helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1;
}

// One call of the launcher hook, noted by the lambda in init() in place of a started process.
struct Launch {
    QString program;
    QStringList arguments;
};

} // namespace

// The updater against the loopback update server, with the program directory D in a temporary
// folder and the installer and the application's quit observed instead of run.
class TestUpdater : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void requests_data();
    void requests();
    void stagesWhatDiffers();
    void failedFilesAreNotOffered_data();
    void failedFilesAreNotOffered();
    void unsafeNamesAreSkipped_data();
    void unsafeNamesAreSkipped();
    void queryValuesAreEncoded();
    void schedule();
    void switchedOff_data();
    void switchedOff();
    void install_data();
    void install();
    void failedRecheckKeepsCompleteStaging();
    void brokenListFailsWholeCheck_data();
    void brokenListFailsWholeCheck();
    void nonAsciiNamesAreStaged_data();
    void nonAsciiNamesAreStaged();
    void bodiesAreTakenAsSent_data();
    void bodiesAreTakenAsSent();

    void installerScript_data();
    void installerScript();
    void installerReplacesEveryFile();
    void installerFailureKeepsOldFiles_data();
    void installerFailureKeepsOldFiles();
    void powerShellCommand_data();
    void powerShellCommand();

private:
    // The caller owns the updater, which goes at the end of the test function and so before
    // cleanup() takes the hooks and the folder away.
    std::unique_ptr<Updater> makeUpdater(const QString &url, const QString &target = Target);
    // Starts a check and waits until the server has answered `answers` requests.
    void check(Updater &updater, UpdateTestServer &server, int answers);

    std::unique_ptr<QTemporaryDir> directory;
    // Path of `directory`, the D of the comments; staged files are looked for in its temp folder.
    QString d;
    // What the installer was asked to start, in order; still empty when nothing was to be
    // installed.
    QVector<Launch> launches;
    int quits = 0;
};

void TestUpdater::init()
{
    directory = std::make_unique<QTemporaryDir>();
    QVERIFY(directory->isValid());
    d = directory->path();
    // Set before a test makes its updater. switchedOff() overrides it, also before construction,
    // to name a folder that does not exist.
    Updater::setProgramDirectory(d);
    launches.clear();
    quits = 0;
    // The call is noted and true returned without starting anything, so install tests can look at
    // the exact command line while D stays as it is.
    UpdateInstaller::setLauncher([this](const QString &program, const QStringList &arguments) {
        launches.append({program, arguments});
        return true;
    });
    Updater::setQuitFunction([this] { ++quits; });
}

void TestUpdater::cleanup()
{
    // Both lambdas hold `this`, so they are cleared before the fixture can go. The folder is
    // deleted last, once no hook refers to it.
    UpdateInstaller::setLauncher({});
    Updater::setQuitFunction({});
    Updater::setProgramDirectory(QString());
    directory.reset();
}

std::unique_ptr<Updater> TestUpdater::makeUpdater(const QString &url, const QString &target)
{
    // The digest and its hex form are passed in as functions. The hand-written lists use md5()
    // above, built on QCryptographicHash, so those two ways of computing a digest must agree for a
    // file to be staged.
    return std::make_unique<Updater>(url, target, &ZD_Crypt::md5, &ZD_Crypt::toHex);
}

void TestUpdater::check(Updater &updater, UpdateTestServer &server, int answers)
{
    // Made before start(), so no answer is missed, and new in each call, so `answers` counts from
    // this check on: a second check of one file waits for 2 again, not 4. It returns when the
    // server has answered, which may be before the updater has handled the answer, so callers wait
    // further for the signal. A timeout leaves this function alone: the failure is recorded and
    // the caller runs on.
    QSignalSpy answered(&server, &UpdateTestServer::requestAnswered);
    updater.start(true);
    // At least: the network layer may send a request again on a dropped connection.
    QTRY_VERIFY_WITH_TIMEOUT(answered.count() >= answers, 15000);
}

void TestUpdater::requests_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("http") << false;
    QTest::newRow("https") << true;
}

void TestUpdater::requests()
{
    QFETCH(bool, tls);
    UpdateTestServer server(tls);
    QVERIFY(server.listen());
    const QString id = server.addFile(Target, QStringLiteral("sub/app.dll"), "new build");
    // The installed copy has other content, so its digest differs from the list's and the file
    // must be fetched.
    QVERIFY(writeFile(d + "/sub/app.dll", "old build"));

    auto updater = makeUpdater(server.filesUrl());
    QSignalSpy ready(updater.get(), &Updater::readyToUpdate);
    // Two answers: the version list and the one file that differs.
    check(*updater, server, 2);
    QTRY_COMPARE(ready.count(), 1);

    const auto sent = server.requests();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].requestLine,
             QByteArray("GET /files?action=last_version_info&target=mirwex_linux HTTP/1.1"));
    QCOMPARE(sent[0].header("Type"), QByteArray("lastVersionData"));
    QVERIFY(!sent[0].has("FileName"));
    // The id the server gave out in addFile() must come back in the query, while the file's name
    // travels in the FileName header.
    QCOMPARE(sent[1].requestLine,
             "GET /files?action=get_version_file&id=" + id.toLatin1() + " HTTP/1.1");
    QCOMPARE(sent[1].header("Type"), QByteArray("versionFile"));
    QCOMPARE(sent[1].header("FileName"), QByteArray("sub/app.dll"));
    // Update requests must carry no login data, neither the list request nor the file request.
    for (const auto &request : sent) {
        for (const char *credential : {"Cookie", "Authorization", "session"})
            QVERIFY2(!request.has(credential), credential);
    }
    QCOMPARE(readAll(d + "/temp/sub/app.dll"), QByteArray("new build"));
    // Staging leaves the installed copy alone; replacing it is the helper's work after the program
    // has quit.
    QCOMPARE(readAll(d + "/sub/app.dll"), QByteArray("old build"));
    QCOMPARE(updater->state, int(Updater::Ready));
}

void TestUpdater::stagesWhatDiffers()
{
    UpdateTestServer server(false);
    QVERIFY(server.listen());
    QByteArray big(2097152, Qt::Uninitialized);
    // 2 MiB as 524288 words of 32 bits. The fixed seed gives the same bytes in every run, so a
    // failure can be repeated.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(big.data()), big.size() / 4);

    server.addFile(Target, "same.dll", "unchanged");
    server.addFile(Target, "changed.dll", "version 2");
    server.addFile(Target, "sub/dir/x.dll", "nested");
    server.addFile(Target, "big.bin", big);
    server.addFile(Target, "prestaged.dll", "already here");
    QVERIFY(writeFile(d + "/same.dll", "unchanged"));
    QVERIFY(writeFile(d + "/changed.dll", "version 1"));
    // A staged copy that already has the listed digest must be kept and not fetched again, though
    // no installed copy exists.
    QVERIFY(writeFile(d + "/temp/prestaged.dll", "already here"));
    // Left from an older release: must not be installed over the current copy.
    QVERIFY(writeFile(d + "/temp/same.dll", "stale"));

    auto updater = makeUpdater(server.filesUrl());
    QSignalSpy ready(updater.get(), &Updater::readyToUpdate);
    // Four answers: the list, big.bin, changed.dll and sub/dir/x.dll. The unchanged and the
    // prestaged file cost no request.
    check(*updater, server, 4);
    QTRY_COMPARE(ready.count(), 1);
    // Time for a second signal to show up: ready is reported once for the whole check, not once
    // for each staged file.
    QTest::qWait(100);
    QCOMPARE(ready.count(), 1);

    QStringList requested;
    for (const auto &request : server.requests("get_version_file"))
        requested << QString::fromLatin1(request.header("FileName"));
    // The order of the downloads is not part of what is tested.
    requested.sort();
    QCOMPARE(requested, QStringList({"big.bin", "changed.dll", "sub/dir/x.dll"}));
    QCOMPARE(readAll(d + "/temp/changed.dll"), QByteArray("version 2"));
    QCOMPARE(readAll(d + "/temp/sub/dir/x.dll"), QByteArray("nested"));
    QVERIFY(readAll(d + "/temp/big.bin") == big);
    // same.dll matches its installed copy, so the stale one in temp has to be removed, or the
    // helper would copy it over the good file.
    QVERIFY(!QFile::exists(d + "/temp/same.dll"));
}

void TestUpdater::failedFilesAreNotOffered_data()
{
    QTest::addColumn<QString>("failure");
    // With a readable list both files are asked for, giving 3 answers; a bad list ends the check
    // after 1.
    QTest::addColumn<int>("answers");
    QTest::newRow("digest mismatch") << "digest" << 3;
    QTest::newRow("http error") << "status" << 3;
    QTest::newRow("connection dropped") << "drop" << 3;
    QTest::newRow("staged path blocked") << "blocked" << 3;
    QTest::newRow("version list http error") << "list status" << 1;
    QTest::newRow("version list not an array") << "list object" << 1;
}

void TestUpdater::failedFilesAreNotOffered()
{
    QFETCH(QString, failure);
    QFETCH(int, answers);
    UpdateTestServer server(false);
    QVERIFY(server.listen());
    server.addFile(Target, "good.dll", "good");
    // The entry is changed through this pointer after addFile(), so the list still shows the
    // digest of "bad" while the server sends "tampered" in the digest row.
    UpdateTestServer::File *bad = server.file(server.addFile(Target, "sub/bad.dll", "bad"));
    // Five of the six failures leave good.dll or the list's own shape intact in some part; the
    // outcome must be the same for each: no signal, no complete staging. One good file does not
    // make a release.
    if (failure == "digest")
        bad->content = "tampered";
    else if (failure == "status")
        bad->status = 404;
    else if (failure == "drop")
        bad->drop = true;
    else if (failure == "blocked")
        QVERIFY(writeFile(d + "/temp/sub", "a file where the folder must go"));
    else if (failure == "list status")
        server.setVersionListStatus(500);
    else if (failure == "list object")
        server.setVersionList(Target, R"({"fn":"good.dll","crc":"x","id":"f1"})");

    auto updater = makeUpdater(server.filesUrl());
    QSignalSpy ready(updater.get(), &Updater::readyToUpdate);
    check(*updater, server, answers);
    // Gives the updater time to work through the answers before the absence of a signal is taken
    // as the result.
    QTest::qWait(300);
    QCOMPARE(ready.count(), 0);
    QVERIFY(!QFileInfo(d + "/temp/sub/bad.dll").isFile());
    QVERIFY(!updater->stagingComplete);

    // Nothing is offered, nor installed when the program quits.
    updater->installUpdate();
    QCOMPARE(quits, 0);
    // Called by name through the meta-object system, so it must stay a slot or invokable method of
    // that name. It does the part of the install that belongs to the program's end.
    QMetaObject::invokeMethod(updater.get(), "innerInstallUpdate");
    QVERIFY(launches.isEmpty());
}

void TestUpdater::unsafeNamesAreSkipped_data()
{
    QTest::addColumn<QString>("fn");
    // Names that climb out of the folder, are absolute, carry a backslash or a drive letter, or
    // have empty or dot parts. Such an entry is left out, while the rest of the list is still
    // carried out.
    for (const char *fn : {"../evil.dll", "/tmp/evil.dll", "sub/../../evil.dll", "sub\\evil.dll",
                           "C:evil.dll", "sub//evil.dll", "", "./evil.dll", "sub/", "..", "sub/.."})
        QTest::newRow(fn) << QString::fromLatin1(fn);
}

void TestUpdater::unsafeNamesAreSkipped()
{
    QFETCH(QString, fn);
    UpdateTestServer server(false);
    QVERIFY(server.listen());
    // Both files are registered under another target and the list for Target is written by hand,
    // so the odd name gets into it exactly as given. The ids are real: a request for the bad entry
    // would be answered and would show up in the record.
    const QString evil = server.addFile("other", fn, "evil");
    const QString good = server.addFile("other", "ok.dll", "ok");
    // The bad entry stands first, so that skipping it must not end the walk through the list.
    const QJsonArray list{
        QJsonObject{{"fn", fn}, {"crc", md5("evil")}, {"id", evil}},
        QJsonObject{{"fn", "ok.dll"}, {"crc", md5("ok")}, {"id", good}},
    };
    server.setVersionList(Target, QJsonDocument(list).toJson());

    auto updater = makeUpdater(server.filesUrl());
    QSignalSpy ready(updater.get(), &Updater::readyToUpdate);
    // The list and ok.dll; a request for the skipped name would make the count of file requests
    // below 2.
    check(*updater, server, 2);
    QTRY_COMPARE(ready.count(), 1);
    const auto files = server.requests("get_version_file");
    QCOMPARE(files.size(), 1);
    QCOMPARE(files[0].header("FileName"), QByteArray("ok.dll"));
    QCOMPARE(QDir(d + "/temp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"ok.dll"});
}

void TestUpdater::queryValuesAreEncoded()
{
    UpdateTestServer server(false);
    QVERIFY(server.listen());
    // '&' and the space have to be escaped, while '~' is an unreserved character and stays as it
    // is.
    const QString target = "mirwex_linux_a&b c~";
    // Left raw, the '&' in this id would start a second "action" parameter and the '#' would cut
    // the rest off as a fragment. Escaped, "1&action=x#" becomes "1%26action%3Dx%23" and remains
    // one value.
    server.setVersionList(
        target, QJsonDocument(QJsonArray{QJsonObject{
                                  {"fn", "a.dll"}, {"crc", md5("x")}, {"id", "1&action=x#"}}})
                    .toJson());
    auto updater = makeUpdater(server.filesUrl(), target);
    // What the server answers to the made-up id does not matter here; just the two request targets
    // are compared.
    check(*updater, server, 2);
    const auto sent = server.requests();
    QCOMPARE(sent[0].target,
             QByteArray("/files?action=last_version_info&target=mirwex_linux_a%26b%20c~"));
    QCOMPARE(sent[1].target, QByteArray("/files?action=get_version_file&id=1%26action%3Dx%23"));
}

void TestUpdater::schedule()
{
    UpdateTestServer server(false);
    QVERIFY(server.listen());
    auto updater = makeUpdater(server.filesUrl());
    QCOMPARE(updater->interval(), 7200000);
    QCOMPARE(updater->state, int(Updater::Idle));

    updater->start(false);
    // start(false) sets the two-hour timer going without a check. More than 7190000 of 7200000 ms
    // left means that less than ten seconds of it have passed.
    QVERIFY(updater->remainingTime() > 7190000);
    QTest::qWait(200);
    QCOMPARE(server.requests().size(), 0);

    // Asked at once: a check now, the next one a whole interval later.
    check(*updater, server, 1);
    QCOMPARE(updater->state, int(Updater::Checking));
    QVERIFY(updater->remainingTime() > 7190000);

    // At 150 ms two more checks soon follow the first, which makes the three list requests waited
    // for.
    updater->setInterval(150);
    QTRY_VERIFY_WITH_TIMEOUT(server.requests("last_version_info").size() >= 3, 10000);
    updater->stop();
    // A request already under way when stop() was called may still arrive, so the count is taken
    // after a pause. The 400 ms that follow would hold at least two more intervals of 150 ms.
    QTest::qWait(100);
    const int stopped = server.requests().size();
    QTest::qWait(400);
    QCOMPARE(server.requests().size(), stopped);
}

void TestUpdater::switchedOff_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("missingDirectory");
    QTest::addColumn<bool>("noFileAddress");
    QTest::newRow("target no") << "no" << false << false;
    QTest::newRow("directory not writable") << Target << true << false;
    QTest::newRow("no file address") << Target << false << true;
}

void TestUpdater::switchedOff()
{
    QFETCH(QString, target);
    QFETCH(bool, missingDirectory);
    QFETCH(bool, noFileAddress);
    UpdateTestServer server(false);
    QVERIFY(server.listen());
    // A file that a check would download, so that a check run by mistake would leave traces in the
    // record or in temp.
    server.addFile(target, "a.dll", "a");
    if (missingDirectory)
        Updater::setProgramDirectory(d + "/gone");

    // An empty address stands for a server that named no place for files; the other rows use the
    // real one, so that the target or the folder alone must switch the updater off.
    auto updater = makeUpdater(noFileAddress ? QString() : server.filesUrl(), target);
    QVERIFY(!updater->isActive());
    updater->start(true);
    // start(true) must have no effect: no time running, no request, the state still Idle and no
    // temp folder made.
    QCOMPARE(updater->remainingTime(), 0);
    QTest::qWait(300);
    QCOMPARE(server.requests().size(), 0);
    QCOMPARE(updater->state, int(Updater::Idle));
    QVERIFY(!QFile::exists(d + "/temp"));
}

void TestUpdater::install_data()
{
    QTest::addColumn<QString>("when");
    // The button asks the program to quit, hence 1. In the "closed" rows the program is ending
    // anyway, so the updater must not ask, hence 0.
    QTest::addColumn<int>("quitsExpected");
    QTest::addColumn<QString>("restart"); // empty: nothing is installed
    QTest::newRow("button while ready") << "ready" << 1 << "1";
    QTest::newRow("closed while ready") << "closed" << 0 << "0";
    QTest::newRow("button during check") << "checking" << 1 << "1";
    // The file is still on its way when the program closes: the staging is not whole, so nothing
    // may be launched.
    QTest::newRow("closed while checking") << "closed checking" << 0 << "";
    QTest::newRow("up to date") << "up to date" << 0 << "";
}

void TestUpdater::install()
{
    QFETCH(QString, when);
    QFETCH(int, quitsExpected);
    QFETCH(QString, restart);
    UpdateTestServer server(false);
    QVERIFY(server.listen());
    const QString id = server.addFile(Target, "a.dll", "new");
    // In the "up to date" row both copies hold "new", so the digests agree and the check needs no
    // file request.
    QVERIFY(writeFile(d + "/a.dll", when == "up to date" ? "new" : "old"));
    // startsWith("check") matches "checking" but not "closed checking", which is therefore named
    // by itself.
    const bool holding = when.startsWith("check") || when == "closed checking";
    // The server keeps the answer for the file back, which holds the check open at Checking for as
    // long as the test needs.
    server.file(id)->hold = holding;

    auto updater = makeUpdater(server.filesUrl());
    QSignalSpy ready(updater.get(), &Updater::readyToUpdate);
    if (holding) {
        // Not check(), which waits for answers: the held file request has been received but not
        // answered, so two requests are counted instead.
        updater->start(true);
        QTRY_COMPARE(server.requests().size(), 2);
        QCOMPARE(updater->state, int(Updater::Checking));
        if (when == "checking") {
            updater->installUpdate();
            QCOMPARE(quits, 0); // waits for the check
            QCOMPARE(server.releaseHeld(), 1);
            QTRY_COMPARE(quits, 1);
            QCOMPARE(ready.count(), 0); // nothing to offer: the user already accepted
        }
    } else {
        check(*updater, server, when == "up to date" ? 1 : 2);
        if (when != "up to date")
            QTRY_COMPARE(ready.count(), 1);
        if (when == "ready")
            updater->installUpdate();
    }
    // Compared before innerInstallUpdate, so the count covers what the button or the end of the
    // check did.
    QCOMPARE(quits, quitsExpected);

    // Plays the end of the program. An accepted update passes "1", to start the program again, and
    // a plain close passes "0".
    QMetaObject::invokeMethod(updater.get(), "innerInstallUpdate");
    if (restart.isEmpty()) {
        QVERIFY(launches.isEmpty());
        return;
    }
    QCOMPARE(launches.size(), 1);
    const Launch launch = launches.first();
    // Built with this process's own pid, since that is the process the helper has to wait for.
    const UpdateInstaller::Command expected =
        UpdateInstaller::command(d, QCoreApplication::applicationPid(), restart == "1");
    QCOMPARE(launch.program, expected.program);
    QCOMPARE(launch.arguments, expected.arguments);
    // D and the pid travel as arguments of their own, never inside the script text.
    QCOMPARE(launch.arguments.mid(2),
             QStringList({"sh", d, QString::number(QCoreApplication::applicationPid()), restart}));
    // arguments[1] is the script. The shell takes the words after it as $0 and up: "sh" is $0, D
    // is $1, the pid is $2 and the restart flag is $3.
    QVERIFY(!launch.arguments[1].contains(d));
}

void TestUpdater::failedRecheckKeepsCompleteStaging()
{
    UpdateTestServer server(false);
    QVERIFY(server.listen());
    const QString id = server.addFile(Target, "a.dll", "new");
    QVERIFY(writeFile(d + "/a.dll", "old"));
    auto updater = makeUpdater(server.filesUrl());
    QSignalSpy ready(updater.get(), &Updater::readyToUpdate);
    check(*updater, server, 2);
    QTRY_COMPARE(ready.count(), 1);

    // The next check cannot download: the staging made before is still whole.
    server.file(id)->status = 500;
    // Two answers again, the list and the failing file: D still has the old copy, and the file is
    // asked for although temp holds it in the first check's staging.
    check(*updater, server, 2);
    QTest::qWait(200);
    // A failed check does not come to Ready; what counts for installing is stagingComplete, kept
    // from the check before.
    QCOMPARE(updater->state, int(Updater::Checking));
    QVERIFY(updater->stagingComplete);
    QCOMPARE(readAll(d + "/temp/a.dll"), QByteArray("new"));

    updater->installUpdate();
    // With a complete staging the button quits at once and does not wait for another check.
    QCOMPARE(quits, 1);
    QMetaObject::invokeMethod(updater.get(), "innerInstallUpdate");
    QCOMPARE(launches.size(), 1);
    QCOMPARE(launches.first().arguments.last(), QString("1"));
}

void TestUpdater::brokenListFailsWholeCheck_data()
{
    QTest::addColumn<QByteArray>("broken"); // stands in the list for "b.dll"; empty: no change
    QTest::addColumn<bool>("atEnd");        // the broken element comes last
    QTest::addColumn<QString>("folder");    // made a folder before the check
    QTest::newRow("number in the middle") << QByteArray("42") << false << QString();
    QTest::newRow("text in the middle") << QByteArray("\"b.dll\"") << false << QString();
    QTest::newRow("null in the middle") << QByteArray("null") << false << QString();
    QTest::newRow("array in the middle")
        << QByteArray("[{\"fn\":\"b.dll\"}]") << false << QString();
    QTest::newRow("number at the end") << QByteArray("42") << true << QString();
    // A folder where a file is listed cannot be read as a file, so no digest can be made; that
    // counts like a broken list.
    QTest::newRow("installed copy is a folder") << QByteArray() << false << "b.dll";
    QTest::newRow("staged copy is a folder") << QByteArray() << false << "temp/b.dll";
}

// A list the client cannot read to its end fails the whole check: nothing of it is staged or
// offered, not even by file requests that might still be under way.
void TestUpdater::brokenListFailsWholeCheck()
{
    QFETCH(QByteArray, broken);
    QFETCH(bool, atEnd);
    QFETCH(QString, folder);
    UpdateTestServer server(false);
    QVERIFY(server.listen());
    QStringList ids;
    for (const char *fn : {"a.dll", "b.dll", "c.dll"}) {
        ids << server.addFile(Target, fn, QByteArray("new ") + fn);
        // Held, so that a file request sent before the list was read to its end stays open and can
        // be answered later, when its result must be thrown away.
        server.file(ids.last())->hold = true;
    }
    // Kept from before the list is replaced, for the second check that has to succeed.
    const QByteArray good = server.versionList(Target);
    // Builds one element from the server's own record, so the elements around the broken one are
    // valid and could be downloaded.
    const auto entry = [&server](const QString &id) {
        const UpdateTestServer::File *file = server.file(id);
        return QJsonDocument(QJsonObject{{"fn", file->fn}, {"crc", file->crc}, {"id", file->id}})
            .toJson(QJsonDocument::Compact);
    };
    if (!broken.isEmpty()) {
        // For 42 this gives [a, 42, c] or [a, c, 42]. In the second form the valid elements have
        // both been passed before the broken one is met.
        const QByteArrayList elements = atEnd
                                            ? QByteArrayList{entry(ids[0]), entry(ids[2]), broken}
                                            : QByteArrayList{entry(ids[0]), broken, entry(ids[2])};
        server.setVersionList(Target, "[" + elements.join(',') + "]");
    }
    // The folder gets another one inside it, so it is not empty and cannot be cleared away by a
    // plain rmdir.
    if (!folder.isEmpty())
        QVERIFY(QDir().mkpath(d + "/" + folder + "/inside"));

    auto updater = makeUpdater(server.filesUrl());
    QSignalSpy ready(updater.get(), &Updater::readyToUpdate);
    // Just the list is sure to be answered; file requests, if there are some, are held.
    check(*updater, server, 1);
    QVERIFY(!ready.wait(500));
    // Whatever was asked for arrives now, and must still come to nothing.
    server.releaseHeld();
    QVERIFY(!ready.wait(500));
    QCOMPARE(filesUnder(d + "/temp"), QStringList());
    QVERIFY(!updater->stagingComplete);
    // The press also leaves installRequested set. It is cleared before the next check, as a check
    // that ends with it set quits without the ready signal, which install() shows in its
    // "checking" row.
    updater->installUpdate();
    QCOMPARE(quits, 0);

    // The next check with a readable list stages the release whole.
    updater->installRequested = false;
    server.setVersionList(Target, good);
    for (const QString &id : ids)
        server.file(id)->hold = false;
    // The blocking folder goes first, or the second check would fail in the same way.
    if (!folder.isEmpty())
        QVERIFY(QDir(d + "/" + folder).removeRecursively());
    // Four answers: the list and the three files, none of them held now.
    check(*updater, server, 4);
    // The signal may have come while check() was still waiting, and wait() sees just later ones,
    // so the count is looked at first.
    QVERIFY(ready.count() == 1 || ready.wait(5000));
    QCOMPARE(filesUnder(d + "/temp"), QStringList({"a.dll", "b.dll", "c.dll"}));
    QCOMPARE(readAll(d + "/temp/b.dll"), QByteArray("new b.dll"));
}

void TestUpdater::nonAsciiNamesAreStaged_data()
{
    QTest::addColumn<QString>("fn");
    QTest::addColumn<bool>("installed"); // an older copy is installed
    QTest::newRow("cyrillic") << QString::fromUtf8("docs/справка.pdf") << false;
    // The folder's name is not ASCII either, and an older copy is installed, so comparing digests
    // has to find the old file by that name too.
    QTest::newRow("latin-1 range") << QString::fromUtf8("café/naïve.txt") << true;
    QTest::newRow("cjk and space") << QString::fromUtf8("帮助/说明 文件.txt") << false;
}

// A file is staged under the very name the list gave it, whatever its script.
void TestUpdater::nonAsciiNamesAreStaged()
{
    QFETCH(QString, fn);
    QFETCH(bool, installed);
    UpdateTestServer server(false);
    QVERIFY(server.listen());
    // Added before the named file, whose request is then the last one in the record, where its
    // header is read.
    server.addFile(Target, "plain.dll", "plain");
    server.addFile(Target, fn, "named");
    if (installed)
        QVERIFY(writeFile(d + "/" + fn, "older"));

    auto updater = makeUpdater(server.filesUrl());
    QSignalSpy ready(updater.get(), &Updater::readyToUpdate);
    // The list and both files: plain.dll has no installed copy, and the other is missing or older.
    check(*updater, server, 3);
    QVERIFY(ready.count() == 1 || ready.wait(5000));
    QCOMPARE(readAll(d + "/temp/" + fn), QByteArray("named"));
    QStringList staged{fn, "plain.dll"};
    staged.sort();
    QCOMPARE(filesUnder(d + "/temp"), staged);
    QCOMPARE(updater->state, int(Updater::Ready));
    // The header carries the name in the local 8-bit encoding, UTF-8 here.
    QCOMPARE(server.requests("get_version_file").last().header("FileName"), fn.toUtf8());
}

void TestUpdater::bodiesAreTakenAsSent_data()
{
    QTest::addColumn<QByteArray>("listCoding"); // Content-Encoding of the list, empty for none
    QTest::addColumn<QByteArray>("fileCoding"); // and of the file
    QTest::addColumn<bool>("staged");
    // "identity" names no change at all, so the file is sent as it is and has to be staged.
    QTest::newRow("as stored") << QByteArray() << QByteArray("identity") << true;
    QTest::newRow("the list in gzip") << QByteArray("gzip") << QByteArray() << false;
    QTest::newRow("the file in gzip") << QByteArray() << QByteArray("gzip") << false;
    QTest::newRow("the list in deflate") << QByteArray("deflate") << QByteArray() << false;
    QTest::newRow("the file in deflate") << QByteArray() << QByteArray("deflate") << false;
    QTest::newRow("the file in br") << QByteArray() << QByteArray("br") << false;
}

namespace {

// `bytes` in the coding named. Python has no brotli encoder; for "br" any bytes other than the
// plain ones do, as they are never to be decoded here.
QByteArray encodedAs(const QByteArray &coding, const QByteArray &bytes)
{
    if (coding == "gzip")
        return pythonGzip(bytes);
    if (coding == "deflate" || coding == "br")
        return pythonDeflate(bytes);
    // An empty coding and "identity" both come here and leave the bytes alone.
    return bytes;
}

} // namespace

// Every request asks for the body as stored, and a body encoded all the same is taken as the
// bytes that came, never inflated: an encoded list is no list, an encoded file does not match its
// digest (gzip and deflate made by Python's gzip and zlib modules).
void TestUpdater::bodiesAreTakenAsSent()
{
    QFETCH(QByteArray, listCoding);
    QFETCH(QByteArray, fileCoding);
    QFETCH(bool, staged);
    UpdateTestServer server(false);
    QVERIFY(server.listen());
    const QByteArray content = "new build, new build, new build";
    UpdateTestServer::File *file = server.file(server.addFile(Target, "app.dll", content));
    if (!listCoding.isEmpty()) {
        // The valid list is what gets encoded: inflated, it would be readable and lead to a
        // download, which the request count below would show.
        server.setVersionList(Target, encodedAs(listCoding, server.versionList(Target)));
        server.setVersionListCoding(listCoding);
    }
    // Changed after addFile(), so the list's digest is still that of the plain content. Encoded
    // bytes do not match it, and bytes that were inflated would.
    file->coding = fileCoding;
    file->content = encodedAs(fileCoding, content);

    auto updater = makeUpdater(server.filesUrl());
    QSignalSpy ready(updater.get(), &Updater::readyToUpdate);
    // An encoded list ends the check after its one answer; otherwise the file is asked for as
    // well.
    check(*updater, server, listCoding.isEmpty() ? 2 : 1);
    if (staged)
        QVERIFY(ready.count() == 1 || ready.wait(5000));
    else
        QVERIFY(!ready.wait(300));
    // A file that was not staged reads as an empty array.
    QCOMPARE(readAll(d + "/temp/app.dll"), staged ? content : QByteArray());
    QCOMPARE(server.requests("get_version_file").size(), listCoding.isEmpty() ? 1 : 0);
    for (const auto &request : server.requests())
        QCOMPARE(request.header("Accept-Encoding"), QByteArray("identity"));
}

void TestUpdater::installerScript_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("restart");
    QTest::addColumn<bool>("copyFails");
    QTest::newRow("plain") << "Korvain" << false << false;
    QTest::newRow("spaces and quotes") << "My \"Korvain\" 'app'" << false << false;
    // If D became part of the script text, these commands would run and leave files whose names
    // begin with "pwned", which the end of the test looks for.
    QTest::newRow("shell text") << "a; touch pwned; $(touch pwned2) `touch pwned3`" << true
                                << false;
    QTest::newRow("restart") << "Korvain" << true << false;
    QTest::newRow("copy fails") << "Korvain" << true << true;
}

// The Linux helper itself, run attached here: it must wait for the program, treat D as data,
// and keep the staging when the copy fails.
void TestUpdater::installerScript()
{
    QFETCH(QString, name);
    QFETCH(bool, restart);
    QFETCH(bool, copyFails);
    const QString root = d + "/root";
    const QString program = root + "/" + name;
    QVERIFY(writeFile(program + "/a.dll", "old"));
    QVERIFY(writeFile(program + "/temp/a.dll", "new"));
    QVERIFY(writeFile(program + "/temp/sub/dir/x.dll", "nested"));
    // A plain file named "sub" stands where temp/sub/dir/x.dll needs a folder, so the copy has to
    // fail.
    if (copyFails)
        QVERIFY(writeFile(program + "/sub", "a file where a folder must go"));
    // A small script in place of the program: it writes "restarted" into its own folder, which
    // makes a restart visible as a file.
    QVERIFY(writeFile(program + "/korvain",
                      "#!/bin/sh\necho started > \"$(dirname \"$0\")/restarted\"\n"));
    QFile::setPermissions(program + "/korvain",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess running; // stands in for the program that is quitting
    running.start("sleep", {"30"});
    QVERIFY(running.waitForStarted());
    const UpdateInstaller::Command command =
        UpdateInstaller::command(program, running.processId(), restart);
    QProcess helper;
    // A relative `touch` run by mistake would write here, and `root` must hold nothing but the
    // program's folder at the end.
    helper.setWorkingDirectory(root);
    helper.start(command.program, command.arguments);
    QVERIFY(helper.waitForStarted());
    QVERIFY(!helper.waitForFinished(700));
    QCOMPARE(readAll(program + "/a.dll"), QByteArray("old"));

    running.kill();
    // The wait also reaps the child. Until then the killed process would keep its pid, and a
    // helper that looks for that pid could still find it.
    QVERIFY(running.waitForFinished());
    QVERIFY(helper.waitForFinished(10000));
    // Retried, because the restarted script may write its file after the helper has ended. The
    // failing row asks for a restart as well, so a failed copy must also prevent it.
    QTRY_COMPARE(QFile::exists(program + "/restarted"), restart && !copyFails);

    if (copyFails) {
        QVERIFY(helper.exitCode() != 0);
        QCOMPARE(readAll(program + "/temp/a.dll"), QByteArray("new"));
    } else {
        QCOMPARE(helper.exitCode(), 0);
        QCOMPARE(readAll(program + "/a.dll"), QByteArray("new"));
        QCOMPARE(readAll(program + "/sub/dir/x.dll"), QByteArray("nested"));
        // After a good copy the staging is removed, so the same release is not installed a second
        // time.
        QVERIFY(!QFile::exists(program + "/temp"));
    }
    QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{name});
    // The places where a stray command could have written: the program's folder, the helper's
    // working folder and the file system's root.
    for (const QString &folder : {program, root, QStringLiteral("/")})
        QCOMPARE(QDir(folder).entryList({"pwned*"}), QStringList());
}

namespace {

// Relative path -> content staged for the good run; some replace an installed copy.
const QMap<QString, QByteArray> &releaseFiles()
{
    // Names that trip careless shell code: quotes and a semicolon, a leading dot, two dots that
    // are no parent folder, a leading dash that looks like an option, a star that could be
    // expanded, and a line break that splits a list read by lines.
    static const QMap<QString, QByteArray> files{
        {"a.dll", "new a"},
        {"korvain", "#!/bin/sh\necho new\n"},
        {"sub dir/it's \"quoted\"; x.dll", "new quoted"},
        {QString::fromUtf8("данные/справка.pdf"), "new справка"},
        {".hidden", "new hidden"},
        {"..dots", "new dots"},
        {"-dash", "new dash"},
        {"star*", "new star"},
        {"line\nbreak", "new line"},
        {"deep/er/still/x.bin", "new deep"},
    };
    return files;
}

} // namespace

// The helper replaces each file of the staging whole and leaves nothing of its own behind.
void TestUpdater::installerReplacesEveryFile()
{
    // The folder's name has quotes, a semicolon and a command substitution too, so D and the names
    // inside it are tried together.
    const QString program = d + "/My \"Korvain\" 'app'; $(x)";
    // The first five are also in the release and get replaced. keep.cfg is not, and must come
    // through untouched.
    const QStringList installedBefore{"a.dll",
                                      "korvain",
                                      "sub dir/it's \"quoted\"; x.dll",
                                      QString::fromUtf8("данные/справка.pdf"),
                                      ".hidden",
                                      "keep.cfg"};
    for (const QString &name : installedBefore)
        QVERIFY(writeFile(program + "/" + name, "old " + name.toUtf8()));
    // The staged korvain is written without the execute bit, so finding it set at the end shows
    // that the mode came from the installed copy.
    QVERIFY(QFile::setPermissions(program + "/korvain",
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    for (auto it = releaseFiles().begin(); it != releaseFiles().end(); ++it)
        QVERIFY(writeFile(program + "/temp/" + it.key(), it.value()));

    QCOMPARE(runInstaller(program, false), 0);

    // Eleven names: the ten of the release and keep.cfg. A leftover under another name would make
    // the lists differ.
    QStringList expected = releaseFiles().keys() + QStringList{"keep.cfg"};
    expected.sort();
    QCOMPARE(filesUnder(program), expected); // no staging, no files aside
    for (auto it = releaseFiles().begin(); it != releaseFiles().end(); ++it)
        QVERIFY2(readAll(program + "/" + it.key()) == it.value(), qPrintable(it.key()));
    QCOMPARE(readAll(program + "/keep.cfg"), QByteArray("old keep.cfg"));
    // A replaced file keeps the installed copy's mode: the program still starts.
    QVERIFY(QFileInfo(program + "/korvain").permissions() & QFile::ExeOwner);
    QVERIFY(!QFile::exists(program + "/temp"));
}

void TestUpdater::installerFailureKeepsOldFiles_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("write fails part-way through a file") << "size";
    QTest::newRow("a file where a folder must go") << "file for folder";
    QTest::newRow("a folder where a file must go") << "folder for file";
    QTest::newRow("staged file cannot be read") << "unreadable";
}

// A copy that fails anywhere leaves the installation as it was, file for file, with no pieces
// of the new release beside it; the staging stays for the next try.
void TestUpdater::installerFailureKeepsOldFiles()
{
    QFETCH(QString, failure);
    const QString program = d + "/Korvain app";
    // 1 MiB of a single letter on either side: a mixture of both, or a file cut short, equals
    // neither.
    QByteArray oldBig(1048576, 'o');
    QByteArray newBig(1048576, 'n');
    // The names lie on both sides of the failing one in the alphabet, so a helper going by name
    // would have files before and after the failure.
    QMap<QString, QByteArray> oldFiles{{"a.dll", "old a"},
                                       {"m.dll", "old m"},
                                       {"n/x.dll", "old n/x"},
                                       {"z.dll", "old z"},
                                       {"big.bin", oldBig}};
    // new/y.dll has no installed copy: after the failure neither it nor its content may be found
    // outside temp.
    QMap<QString, QByteArray> staged{{"a.dll", "new a"},     {"m.dll", "new m"},
                                     {"n/x.dll", "new n/x"}, {"z.dll", "new z"},
                                     {"big.bin", newBig},    {"new/y.dll", "new y"}};
    int sizeLimit = 0;
    if (failure == "size") {
        sizeLimit = 64; // 32 KiB: far below the big file, far above the others
    } else if (failure == "file for folder") {
        oldFiles.insert("sub", "a file where a folder must go");
        staged.insert("sub/s.dll", "new s");
    } else if (failure == "folder for file") {
        // "g.dll/inside" makes g.dll a folder in the installation, while the staging has a file of
        // that name.
        oldFiles.insert("g.dll/inside", "a folder where a file must go");
        staged.insert("g.dll", "new g");
    }
    for (auto it = oldFiles.begin(); it != oldFiles.end(); ++it)
        QVERIFY(writeFile(program + "/" + it.key(), it.value()));
    for (auto it = staged.begin(); it != staged.end(); ++it)
        QVERIFY(writeFile(program + "/temp/" + it.key(), it.value()));
    QStringList stagedNames = staged.keys();
    if (failure == "unreadable") {
        // A link to a missing file cannot be read by any user, root included, whereas a file
        // without read permission would still open for root. It is kept out of `staged`, which is
        // also used to compare contents, and goes into the list of names alone.
        QVERIFY(QFile::link(program + "/temp/gone.dll", program + "/temp/m2.dll"));
        stagedNames << "m2.dll";
        stagedNames.sort();
    }

    // sizeLimit is 0 except in the "size" row, so the other failures come from the files
    // themselves.
    QVERIFY(runInstaller(program, false, sizeLimit) != 0);

    // The old files plus the staging under temp/, and nothing more: a piece of the new release
    // left beside them would be an extra name.
    QStringList expected = oldFiles.keys();
    for (const QString &name : qAsConst(stagedNames))
        expected << "temp/" + name;
    expected.sort();
    // Never a file cut short or partly written...
    for (auto it = oldFiles.begin(); it != oldFiles.end(); ++it) {
        const QByteArray now = readAll(program + "/" + it.key());
        QVERIFY2(now == it.value() || now == staged.value(it.key()), qPrintable(it.key()));
    }
    // ...and, since nothing is renamed into place before every copy is whole, no file replaced.
    for (auto it = oldFiles.begin(); it != oldFiles.end(); ++it)
        QVERIFY2(readAll(program + "/" + it.key()) == it.value(), qPrintable(it.key()));
    for (auto it = staged.begin(); it != staged.end(); ++it)
        QVERIFY2(readAll(program + "/temp/" + it.key()) == it.value(), qPrintable(it.key()));
    // filesUnder() does not follow the dangling link but lists it by its own name, so temp/m2.dll
    // is expected here as well.
    QCOMPARE(filesUnder(program), expected);
}

void TestUpdater::powerShellCommand_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("quoted"); // D as it must appear inside the script
    QTest::addColumn<bool>("restart");
    // `quoted` has an opening quote and no closing one, because in the script D is followed by
    // "/temp'" or "/Korvain.exe'" within the same literal.
    QTest::newRow("plain") << "C:/Korvain"
                           << "'C:/Korvain" << true;
    QTest::newRow("spaces") << "C:/Program Files/Korvain"
                            << "'C:/Program Files/Korvain" << false;
    // A quote inside a single-quoted PowerShell literal is written twice, so K' becomes K'' and
    // the command after it remains text.
    QTest::newRow("quote and command") << "C:/K'; Remove-Item C:/ -Recurse; '"
                                       << "'C:/K''; Remove-Item C:/ -Recurse; ''" << true;
    // PowerShell takes U+2019 for a single quote too, so it could end the literal and has to be
    // doubled like the plain one.
    QTest::newRow("typographic quote")
        << QString::fromUtf8("C:/K\u2019; Stop-Computer; #")
        << QString::fromUtf8("'C:/K\u2019\u2019; Stop-Computer; #") << false;
    // Inside single quotes $env:x is not expanded, so the name is expected unchanged.
    QTest::newRow("wildcards and variables") << "C:/[K]*/$env:x"
                                             << "'C:/[K]*/$env:x" << true;
}

// The Windows helper, checked as text: D stays inside single-quoted literals, whatever it holds.
void TestUpdater::powerShellCommand()
{
    QFETCH(QString, directory);
    QFETCH(QString, quoted);
    QFETCH(bool, restart);
    const UpdateInstaller::Command command =
        UpdateInstaller::powerShellCommand(directory, 4242, restart);
    QCOMPARE(command.program, QString("powershell"));
    QCOMPARE(command.arguments.size(), 4);
    // The whole script is one argument after these three, not a row of words.
    QCOMPARE(command.arguments.mid(0, 3), QStringList({"-WindowStyle", "Minimized", "-Command"}));
    const QString script = command.arguments[3];
    // 4242 is a made-up pid, as nothing is run here; the wait has to come first, before a file is
    // touched.
    QVERIFY(script.startsWith("Wait-Process -Id 4242 "));
    QVERIFY(script.contains(quoted + "/temp'"));
    QCOMPARE(script.contains("Start-Process"), restart);
    // The program's path appears just when a restart is asked for, quoted in the same way as D.
    QCOMPARE(script.contains(quoted + "/Korvain.exe'"), restart);

    // Outside the literals only our own words remain.
    QString outside = script;
    // Takes away every literal: a quote, then characters that are no quotes or pairs of quotes,
    // then the closing quote. 'C:/K''; Remove-Item C:/ -Recurse; ''/temp' goes as one piece. With
    // the quote not doubled, the literal would end after K, and "Remove-Item C:" would be left
    // outside and found by the loop.
    outside.remove(QRegularExpression(QString::fromUtf8("'(?:[^'\u2018\u2019\u201A\u201B]|"
                                                        "['\u2018\u2019\u201A\u201B]{2})*'")));
    for (const char *foreign : {"Remove-Item C:", "Stop-Computer", "$env", "[K]", "C:/"})
        QVERIFY2(!outside.contains(QLatin1String(foreign)), foreign);
    // The staging is removed only after the copy went through.
    QVERIFY(script.indexOf("Copy-Item") < script.indexOf("Remove-Item -LiteralPath"));
    // Turns an error of the cmdlet into a terminating one, so that the script does not go on as if
    // the step had worked.
    QVERIFY(script.contains("-ErrorAction Stop"));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestUpdater)
#include "tst_updater.moc"
