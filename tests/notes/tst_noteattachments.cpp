// File entries of the notes vault against the loopback file service: the upload, the entry it
// adds and where, its failures, and saving a download into a chosen directory.
#include "FileService.h"
#include "NotesGate.h"
#include "SandboxTestMain.h"
#include "VaultFixture.h"

#include "app/Settings.h"
#include "core/crypto/ZD_Crypt.h"
#include "core/web/WSClient.h"
#include "notes/Director.h"
#include "notes/File.h"
#include "notes/Folder.h"
#include "notes/NodeKey.h"
#include "notes/NodeModel.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace logic::note;

namespace {

// init() registers this id with the service under user 1001 and puts the same id into the
// settings, so both sides of a transfer name the same session.
const QByteArray Session = "N0t3sN0t3sN0t3sN0t3sN0t3sN0t3sN0t3sN0t3sN0t3sN0t3sN0t3sN0t3sN0AB";

// Makes repeatable test data: equal n and seed give equal bytes, so a failure comes back on the
// next run. The arithmetic is on quint32, where overflow wraps and is well defined.
QByteArray bytes(int n, int seed)
{
    QByteArray data(n, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 11;
    for (int i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        // The top eight bits are taken because the low bits of a generator modulo 2^32 repeat
        // after short cycles.
        data[i] = char(x >> 24);
    }
    return data;
}

QByteArray sha256(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

// A file that cannot be opened gives an empty array, just like an empty file. The tests compare
// the result with content that is not empty, so a missing file still fails the comparison.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces what the file held and reports a short write as false. The file is closed when f goes
// out of scope, so the content is on disk before the caller goes on.
bool writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A file container as an upload would carry it, under the given key.
QByteArray container(const QByteArray &plain, const QByteArray &key)
{
    // QBuffer works directly on the arrays it points to, so the input is copied into a non-const
    // one, and both arrays are declared before the buffers that use them. A failed encryption
    // gives an empty result.
    QByteArray in = plain, out;
    QBuffer source(&in), target(&out);
    source.open(QIODevice::ReadOnly);
    target.open(QIODevice::ReadWrite);
    return ZD_Crypt::encrypt(&source, &target, key) ? out : QByteArray();
}

// Every file below `root`, relative to it.
QStringList filesBelow(const QString &root)
{
    QStringList found;
    // Hidden and system files are listed too, so a leftover temporary file shows up in the
    // comparison. Directories are walked through but not listed themselves.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    // A directory is read in no fixed order; without the sort, comparing with a fixed list would
    // depend on the file system.
    found.sort();
    return found;
}

// Decrypts the folder blob in the first item of the frame's "update" array and lists the names of
// its file entries, in stored order. Entries of another type are left out, and a text that does
// not parse to a JSON array gives an empty list.
QStringList namesIn(const QJsonObject &frame)
{
    QStringList names;
    const QJsonArray update = frame.value("update").toArray();
    const QJsonArray content =
        QJsonDocument::fromJson(decryptValue(update.first().toObject().value("value").toString()))
            .array();
    for (const QJsonValue &v : content) {
        if (v.toObject().value("type") == "file")
            names << v.toObject().value("name").toString();
    }
    return names;
}

// Closes message boxes that a test left open, so that none reaches the next test.
void closeBoxes()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget))
            box->close();
    }
    // A box that deletes itself on closing does so through a posted event, which is delivered here
    // at once instead of waiting for an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestNoteAttachments : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void uploadThenDownloadGivesTheSameBytes_data();
    void uploadThenDownloadGivesTheSameBytes();
    void uploadLandsInItsStartingFolder();
    void uploadEndingAfterAReloadIsDropped();
    void failedUploadsAreReported_data();
    void failedUploadsAreReported();
    void attachmentsUnderAnOlderKey();
    void savedNamesStayInTheDirectory_data();
    void savedNamesStayInTheDirectory();
    void failedSavesKeepTheOldFile_data();
    void failedSavesKeepTheOldFile();

private:
    bool activate();
    // Starts the upload of `path` into a new entry of the shown folder.
    File *startUpload(const QString &path);
    bool changeSentOrError() const;
    // A stored attachment the user's newest key opens, as an entry of the root.
    File *storedEntry(const QByteArray &plain, const QString &name, const QString &type);
    int changeFrames() const;

    std::unique_ptr<NotesGate> gate;
    std::unique_ptr<FileService> service;
    std::unique_ptr<QTemporaryDir> work;
    // The director and its two spies are created in init() and deleted by hand in cleanup().
    Director *director = nullptr;
    QSignalSpy *ok = nullptr;
    QSignalSpy *errors = nullptr;
    // Collects the URLs the director hands to its opener. Once it is not empty, a save has
    // succeeded, and the tests wait on that.
    QList<QUrl> opened;
};

// Builds a new service, gate, directory and director for each test, and leaves the director with a
// loaded, empty root.
void TestNoteAttachments::init()
{
    // What is sent here goes to the tap alone: the client counts as logged in on a connection.
    WSClient::instance()->overrideOnline(true);
    // User 1001 now holds key versions 1 and 2. The same id owns the session below and is the
    // sender the upload test expects in the request.
    holdVectorKeys();
    gate = std::make_unique<NotesGate>();
    service = std::make_unique<FileService>();
    service->addSession(Session, 1001);
    QVERIFY(service->listen());
    // The address is read after listen() and set for each test, because each test has a service of
    // its own.
    ServerParameters::instance()->fromJson(QJsonObject{{"FILES_URL", service->filesUrl()}});
    KorvainSettings::Settings::instance()->setSessionId(QString::fromLatin1(Session));
    work = std::make_unique<QTemporaryDir>();
    QVERIFY(work->isValid());
    director = new Director;
    opened.clear();
    // Records the URL instead of opening it on the desktop.
    director->setOpener([this](const QUrl &url) { opened << url; });
    ok = new QSignalSpy(director, &Director::okMessage);
    errors = new QSignalSpy(director, &Director::errorMessage);
    QVERIFY(activate());
    // A new vault: nothing under the root's name of either key held; empty and writable.
    gate->answer({{"value", ""}});
    // answer() takes the last frame sent, so this call replies to the request that followed the
    // first empty answer, the one for the root's name under the other key.
    gate->answer({{"value", ""}});
    QVERIFY(director->storage()->root()->isLoaded());
}

// Takes things down in the order of their use: the director goes first and its deferred deletions
// are run while the service and the gate still exist. The temporary directory goes last.
void TestNoteAttachments::cleanup()
{
    // The client is a singleton, so the override would otherwise last into later tests.
    WSClient::instance()->overrideOnline(std::nullopt);
    closeBoxes();
    delete ok;
    delete errors;
    delete director;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    service.reset();
    gate.reset();
    work.reset();
}

// Shows the notes section: starts the director, plays the part of the key reply it waits for, and
// checks that exactly one frame, a getNode, came of it. That request is left for the caller to
// answer.
bool TestNoteAttachments::activate()
{
    // The spy has to exist before director->init(), because the key request is expected during
    // that call. If none was made by the time it returns, the result is false.
    QSignalSpy keyRequests(ZD_Crypt::instance(), &ZD_Crypt::sgGetGroupKey);
    const int before = gate->sent.size();
    director->init();
    if (keyRequests.isEmpty())
        return false;
    // The second argument of the signal is the number of the waiting callback. Running it lets the
    // director continue without a real key exchange.
    ZD_Crypt::instance()->runCallback(keyRequests.takeLast().at(1).toInt());
    return gate->sent.size() == before + 1 && gate->sent.last().first == "getNode";
}

// Returns while the upload is still under way; it moves on only when the caller lets events run.
// The folder is the one shown at the moment of the call, which matters to the test that opens
// another one right afterwards.
File *TestNoteAttachments::startUpload(const QString &path)
{
    auto *file = new File(director->nodeModel()->currentFolder());
    const QUrl url = QUrl::fromLocalFile(path);
    file->create(url);
    director->loadFile(file, url);
    return file;
}

// Counts over the whole life of the gate, so a test that has already caused a write must compare
// with an earlier count instead of with zero.
int TestNoteAttachments::changeFrames() const
{
    int n = 0;
    for (const auto &frame : gate->sent)
        n += frame.first == "changeNode";
    return n;
}

// The condition for the end of an upload. It also accepts an error, so that a failed upload ends
// the wait at once instead of using up the full minute.
bool TestNoteAttachments::changeSentOrError() const
{
    return changeFrames() > 0 || !errors->isEmpty();
}

// Puts the encrypted content straight into the service and gives the entry the key it returns, so
// a test of saving needs no upload and causes no vault frame.
File *TestNoteAttachments::storedEntry(const QByteArray &plain, const QString &name,
                                       const QString &type)
{
    auto *file = new File(director->storage()->root());
    file->setName(name);
    file->setType(type);
    file->setKeyFile(service->store(container(plain, userKey()), name + "." + type, 1001));
    return file;
}

void TestNoteAttachments::uploadThenDownloadGivesTheSameBytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("saved"); // the name written into the chosen directory
    QTest::newRow("a few bytes") << "report.txt" << 5 << "report.txt";
    // The size is 1048576 + 17 = 1048593 bytes, so the content does not end on a round boundary.
    // The saved name loses its two spaces, while the entry itself keeps them.
    QTest::newRow("one piece and a bit, Cyrillic, spaces")
        << "Отчёт за май.bin" << (1 << 20) + 17 << "Отчётзамай.bin";
}

// Follows one file all the way round: upload, entry in the folder blob, confirmation by the
// server, download, and comparison with the source.
void TestNoteAttachments::uploadThenDownloadGivesTheSameBytes()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(QString, saved);
    const QByteArray plain = bytes(size, 3);
    const QString source = work->filePath(name);
    QVERIFY(writeAll(source, plain));

    File *file = startUpload(source);
    QTRY_VERIFY_WITH_TIMEOUT(changeSentOrError(), 60000);
    QVERIFY2(errors->isEmpty(), qPrintable(errors->value(0).value(0).toString()));
    QCOMPARE(service->fileCount(), 1);
    const FileService::Request upload = service->requests("file_upload").first();
    QCOMPARE(upload.header("Note"), QByteArray("true"));
    QCOMPARE(upload.query("from"), QStringLiteral("1001"));

    // The entry goes into the folder's blob with the service's key of the stored file.
    QCOMPARE(file->name(), name);
    QVERIFY(service->file(file->keyFile()));
    QCOMPARE(namesIn(gate->sent.last().second), QStringList{name});
    // The success message is checked only after this reply, since the transfer alone does not make
    // the entry part of the vault.
    gate->answer({{"status", "ok"}});
    QCOMPARE(ok->value(0).value(0).toString(), QStringLiteral("Заметка успешно создана"));
    QCOMPARE(director->storage()->root()->indexOf(file), 0);

    // The source lies in the working directory itself and can have the same name as the saved
    // copy, so the download gets a directory of its own.
    const QString target = work->filePath("saved");
    QVERIFY(QDir().mkpath(target));
    director->saveFile(file, QUrl::fromLocalFile(target));
    QTRY_VERIFY_WITH_TIMEOUT(!opened.isEmpty() || errors->size() > 0, 60000);
    QVERIFY2(errors->isEmpty(), qPrintable(errors->value(0).value(0).toString()));
    QCOMPARE(service->requests("file_download").first().header("Note"), QByteArray("true"));
    QCOMPARE(filesBelow(target), QStringList{saved});
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(target + "/" + saved)});
    QCOMPARE(sha256(readAll(target + "/" + saved)), sha256(plain));
}

// An upload belongs to the folder that was shown when it began, even if another one is open when
// it ends.
void TestNoteAttachments::uploadLandsInItsStartingFolder()
{
    Folder *root = director->storage()->root();
    auto *other = new Folder(root);
    other->setName("elsewhere");
    director->createOldFolder(root, other);
    gate->answer({{"status", "ok"}});
    // Creating the folder has already sent a changeNode, so changeSentOrError() would be true at
    // once; the wait below looks for one frame more than this.
    const int writesBefore = changeFrames();

    const QString source = work->filePath("plan.txt");
    QVERIFY(writeAll(source, "plan"));
    File *file = startUpload(source);
    // The user moves on before the service has answered.
    director->openFolder(other);
    QCOMPARE(director->nodeModel()->currentFolder(), other);
    QTRY_VERIFY_WITH_TIMEOUT(changeFrames() > writesBefore || !errors->isEmpty(), 60000);
    QVERIFY(errors->isEmpty());

    QCOMPARE(file->folder(), root);
    QVERIFY(root->indexOf(file) >= 0);
    QCOMPARE(other->indexOf(file), -1);
    // The folder written is known by the key of the first update item, which must be the root's
    // and not that of the folder now shown.
    const QJsonObject written = gate->sent.last().second.value("update").toArray().first().toObject();
    QCOMPARE(written.value("key").toString(), root->key());
    QCOMPARE(namesIn(gate->sent.last().second), QStringList{"plan.txt"});
    QCOMPARE(director->nodeModel()->rowCount(), 0); // the folder shown is untouched
}

// The service stores the file, but the folder it was meant for is gone, so neither a frame nor an
// error may follow.
void TestNoteAttachments::uploadEndingAfterAReloadIsDropped()
{
    const QString source = work->filePath("late.txt");
    QVERIFY(writeAll(source, "late"));
    startUpload(source);
    QVERIFY(activate()); // the section is shown again: the old tree goes
    // Taken after activate(), whose own getNode must not be counted as a result of the upload.
    const int sent = gate->sent.size();
    QTRY_COMPARE_WITH_TIMEOUT(service->fileCount(), 1, 60000);
    // The service can have the file before the client has handled the answer; this gives events
    // already waiting a turn before the checks.
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(gate->sent.size(), sent);
    QVERIFY(errors->isEmpty());
}

void TestNoteAttachments::failedUploadsAreReported_data()
{
    QTest::addColumn<FileService::Hostile>("hostile");
    QTest::addColumn<int>("maxFileSize"); // 0: the default
    QTest::addColumn<bool>("missing");    // the chosen file is gone by the time it is read
    QTest::addColumn<QString>("error");
    // Only the size limit has a message of its own; the other four rows expect this text, whatever
    // the cause.
    const QString failed = QStringLiteral("Не удалось загрузить файл");
    QTest::newRow("too big") << FileService::Hostile::None << 10 << false
                             << QStringLiteral("Файл слишком большой");
    QTest::newRow("refused") << FileService::Hostile::ErrorCodeNumber << 0 << false << failed;
    QTest::newRow("server error") << FileService::Hostile::ErrorNotJson << 0 << false << failed;
    QTest::newRow("answer cut") << FileService::Hostile::MalformedXml << 0 << false << failed;
    QTest::newRow("file gone") << FileService::Hostile::None << 0 << true << failed;
}

void TestNoteAttachments::failedUploadsAreReported()
{
    QFETCH(FileService::Hostile, hostile);
    QFETCH(int, maxFileSize);
    QFETCH(bool, missing);
    QFETCH(QString, error);
    service->setHostile(hostile);
    // The configuration is loaded a second time, with the service address repeated beside the
    // optional limit. In the first row 100 bytes of source meet a limit of 10.
    QJsonObject config{{"FILES_URL", service->filesUrl()}};
    if (maxFileSize > 0)
        config.insert("MAX_FILE_SIZE", maxFileSize);
    ServerParameters::instance()->fromJson(config);
    const QString source = work->filePath("big.txt");
    QVERIFY(writeAll(source, bytes(100, 1)));

    // The steps of startUpload() are written out here because the source has to disappear between
    // create() and loadFile().
    auto *file = new File(director->storage()->root());
    const QUrl url = QUrl::fromLocalFile(source);
    file->create(url);
    if (missing)
        QVERIFY(QFile::remove(source));
    director->loadFile(file, url);
    QTRY_VERIFY_WITH_TIMEOUT(changeSentOrError(), 60000);
    // Exactly one message, no changeNode and no entry in the root: a failed upload leaves the
    // vault as it was.
    QCOMPARE(errors->size(), 1);
    QCOMPARE(errors->first().first().toString(), error);
    QCOMPARE(changeFrames(), 0);
    QCOMPARE(director->storage()->root()->indexOf(file), -1);
    QVERIFY(ok->isEmpty());
}

void TestNoteAttachments::attachmentsUnderAnOlderKey()
{
    // Stored while version 1 was the newest; the user has had a newer key since.
    const QByteArray plain = bytes(3000, 7);
    auto *file = new File(director->storage()->root());
    file->setName("old");
    file->setType("txt");
    file->setKeyFile(service->store(container(plain, vectorKey(1)), "old.txt", 1001));
    // Makes sure that version 2 is the newest, so the file, encrypted with version 1, can be
    // opened only if the older key is tried as well.
    QCOMPARE(ContactList::currentUser()->lastKeyVersion(), 2);

    director->saveFile(file, QUrl::fromLocalFile(work->path()));
    QTRY_VERIFY_WITH_TIMEOUT(!opened.isEmpty() || !errors->isEmpty(), 60000);
    QVERIFY2(errors->isEmpty(), qPrintable(errors->value(0).value(0).toString()));
    QCOMPARE(sha256(readAll(work->filePath("old.txt"))), sha256(plain));
}

// The saved name is built from name and type, and only its last path part counts: "a" with
// "/../../b" ends in "b". Backslashes turn into dashes, spaces go, a name of dots alone becomes
// "file", and a type the name already ends with is not added twice.
void TestNoteAttachments::savedNamesStayInTheDirectory_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("saved");
    QTest::newRow("parent steps") << "../../escape" << "txt" << "escape.txt";
    QTest::newRow("absolute path") << "/tmp/abs" << "" << "abs";
    QTest::newRow("path in the type") << "a" << "/../../b" << "b";
    QTest::newRow("backslashes") << "..\\..\\evil" << "bat" << "..-..-evil.bat";
    QTest::newRow("only dots") << ".." << "" << "file";
    QTest::newRow("spaces removed") << "my report" << "pdf" << "myreport.pdf";
    QTest::newRow("type already there") << "report.pdf" << "pdf" << "report.pdf";
}

void TestNoteAttachments::savedNamesStayInTheDirectory()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QString, saved);
    // The chosen directory lies three levels down, so a name that climbed out would still land
    // where the check can see it: "../../escape" from here would be a/escape.
    const QString chosen = work->filePath("a/b/chosen");
    QVERIFY(QDir().mkpath(chosen));
    File *file = storedEntry("secret", name, type);

    director->saveFile(file, QUrl::fromLocalFile(chosen));
    QTRY_VERIFY_WITH_TIMEOUT(!opened.isEmpty() || !errors->isEmpty(), 60000);
    QVERIFY(errors->isEmpty());
    // The whole working directory is searched, not just the chosen one, so a file written beside
    // or above it fails the test.
    QCOMPARE(filesBelow(work->path()), QStringList{"a/b/chosen/" + saved});
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(chosen + "/" + saved)});
}

void TestNoteAttachments::failedSavesKeepTheOldFile_data()
{
    QTest::addColumn<FileService::Hostile>("hostile");
    QTest::addColumn<bool>("known"); // the service holds the file
    QTest::newRow("wrong check") << FileService::Hostile::WrongCrc << true;
    QTest::newRow("cut midway") << FileService::Hostile::CutMidway << true;
    QTest::newRow("not a container") << FileService::Hostile::NotContainer << true;
    QTest::newRow("unknown key") << FileService::Hostile::None << false;
}

// A save that fails must leave an existing file of the same name untouched, whether the download
// is damaged, cut off or refused.
void TestNoteAttachments::failedSavesKeepTheOldFile()
{
    QFETCH(FileService::Hostile, hostile);
    QFETCH(bool, known);
    File *file = storedEntry(bytes(5000, 2), "kept", "txt");
    // Replaces the valid key with one the service has never handed out.
    if (!known)
        file->setKeyFile("nothing-stored-here");
    service->setHostile(hostile);
    // This is the name the save would use, "kept" with type "txt", so a download written directly
    // to its target would destroy this content.
    const QString target = work->filePath("kept.txt");
    QVERIFY(writeAll(target, "the old one"));

    director->saveFile(file, QUrl::fromLocalFile(work->path()));
    QTRY_VERIFY_WITH_TIMEOUT(!errors->isEmpty() || !opened.isEmpty(), 60000);
    QCOMPARE(errors->size(), 1);
    QCOMPARE(errors->first().first().toString(), QStringLiteral("Не удалось скачать файл"));
    QVERIFY(opened.isEmpty());
    QCOMPARE(readAll(target), QByteArray("the old one"));
    // No partial or temporary file may stay behind either; filesBelow() would list hidden ones
    // too.
    QCOMPARE(filesBelow(work->path()), QStringList{"kept.txt"});
}

KORVAIN_SANDBOXED_TEST_MAIN(TestNoteAttachments)
#include "tst_noteattachments.moc"
