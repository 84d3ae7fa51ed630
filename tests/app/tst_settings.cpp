/*
 * Checks the settings store through its public getters and setters, through raw QSettings keys and
 * through the file on disk. main() puts the configuration directory inside a temporary folder
 * before any store exists, then hands the test object to Qt Test. Most tests are table-driven: a
 * _data() function fills rows with small callables that write to or read from a store, and the
 * test of the same name runs once for each row. Before each run the store is emptied and the user
 * logged out, so a row starts from the defaults. The last test starts this same executable again
 * with --dump, and that child prints as JSON what it reads from the shared file.
 */
#include "app/BuiltIns.h"
#include "app/ServerParameters.h"
#include "app/Settings.h"

#include "LogCapture.h"

#include <QtTest>

#include <QApplication>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QWidget>

#include <functional>
#include <limits>
#include <memory>

#include <sys/stat.h>

using KorvainSettings::Settings;
using Operation = std::function<void(Settings &)>;
using Reader = std::function<QVariant(Settings &)>;
using AudioSignal = void (Settings::*)(const QString &);
// addColumn() and QFETCH pass their values through QVariant, so each non-built-in column type must
// be known to the metatype system. The macro specialises a template of Qt's global namespace and
// therefore stands outside the anonymous namespace.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Reader)
Q_DECLARE_METATYPE(AudioSignal)

namespace {

// Names both the directory entry and the application part of the store's identity: the file
// checked below is Korvain/Korvain.conf.
const QString Application = QStringLiteral("Korvain");

// Called by the test run and by the --dump child alike. QSettings derives its file from these two
// names, so both processes must set the same ones, before their first store is made, to meet in
// one file.
void setNames()
{
    QCoreApplication::setOrganizationName(QLatin1String(BuiltIns::OrganisationName));
    QCoreApplication::setApplicationName(Application);
}

// Turns a const getter without arguments into a callable for a table column. Getters returning
// bool, int, QString or QStringList all become QVariant here, so one column and one comparison
// serve them all. A getter that takes an argument needs a lambda of its own, as the file record
// row has.
template <typename T> Reader reader(T (Settings::*getter)() const)
{
    return [getter](Settings &s) { return QVariant::fromValue((s.*getter)()); };
}

// Placeholder for rows that need no action. An empty std::function would throw when called,
// whereas this one can be run unconditionally.
Operation nothing()
{
    return [](Settings &) {};
}

// Returns -1 when stat() fails, which equals no real mode, so a missing file fails the comparison
// instead of passing by accident.
int modeOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // st_mode also carries the file type; the mask drops it and keeps the permission, setuid,
    // setgid and sticky bits. A directory with st_mode 040700 gives 0700.
    return int(st.st_mode & 07777);
}

// Sets the umask for one scope. The umask belongs to the whole process, so without the restoring
// destructor one row's mask would shape the files created by later rows.
class UmaskGuard {
public:
    // umask() returns the mask it replaces, so setting the new one and saving the old one is a
    // single call.
    explicit UmaskGuard(mode_t mask)
        : previous(::umask(mask))
    {
    }
    ~UmaskGuard() { ::umask(previous); }

private:
    mode_t previous;
};

// MD5 of the absolute path, from Qt's own digest rather than the store's.
QString fileGroup(const QString &path)
{
    // The path is made absolute first, so a relative and an absolute name of one file give the
    // same group. The result is "files/" followed by 32 lowercase hex digits.
    const QByteArray digest = QCryptographicHash::hash(
        QFileInfo(path).absoluteFilePath().toLocal8Bit(), QCryptographicHash::Md5);
    return QStringLiteral("files/") + QString::fromLatin1(digest.toHex());
}

// Gives an empty array both for an empty file and for one that cannot be opened; callers that care
// about the difference must check existence themselves.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces any earlier content. The QFile is closed when the function returns, so the next step of
// a test finds the bytes in the file.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// 3 MiB + 7 bytes of i % 251: spans several read chunks and ends off a block boundary.
QByteArray largeContent()
{
    // Uninitialized skips a fill that would be wasted, because the loop below sets each of the
    // 3145735 bytes.
    QByteArray data(3 * 1024 * 1024 + 7, Qt::Uninitialized);
    // 251 is prime, so the pattern does not line up with power-of-two chunk sizes: a chunk read
    // twice, skipped or put in the wrong place changes the digest.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i % 251);
    // The bytes run from 0 to 250 and include zeros, so treating the content as C text would cut
    // it short at once.
    return data;
}

// What a later process reads from the store: the child side of valuesSurviveTheProcess.
int dumpSettings(int argc, char **argv)
{
    // Needs no widgets, hence the plain core application. argv[2] is the user id and argv[3] the
    // path of the remembered file, as valuesSurviveTheProcess() passes them.
    QCoreApplication app(argc, argv);
    setNames();
    // The per-user getters put the current user id in front of their keys, so it must be set
    // before they are called; otherwise the child would read the entries of user 0.
    ServerParameters::instance()->setMyUserId(QByteArray(argv[2]).toInt());
    Settings s;
    // Only looks the record up. Calling rememberFile() here could create the record and hide that
    // the parent's one had not reached the disk.
    const Settings::FileRecord record = s.fileRecord(QFileInfo(QString::fromLocal8Bit(argv[3])));
    // The names must match those in valuesSurviveTheProcess(), which compares entry by entry.
    // Geometry is binary and goes through Base64 because JSON holds only text; the size becomes a
    // double, exact for whole numbers up to 2^53.
    const QJsonObject dump{
        {"servers", QJsonArray::fromStringList(s.servers())},
        {"currentServer", s.currentServer()},
        {"lastConnectedServer", s.lastConnectedServer()},
        {"language", s.language()},
        {"isUpdate", s.isUpdate()},
        {"prefferedAudioInput", s.preferredAudioInput()},
        {"prefferedAudioOutput", s.preferredAudioOutput()},
        {"sdpSemantics", s.sdpSemantics()},
        {"geometry", QString::fromLatin1(s.value("probeWindow").toByteArray().toBase64())},
        {"sessionId", s.sessionId()},
        {"sessionOtc", s.sessionOtc()},
        {"collapseType", s.collapseType()},
        {"autoCollapse", s.autoCollapse()},
        {"collapseTimeout", s.collapseTimeout()},
        {"passwordRequestOnMinimizing", s.passwordRequestOnMinimizing()},
        {"isUsedStreamer", s.isUsedStreamer()},
        {"streamerSharedDirPath", s.streamerSharedDirPath()},
        {"fileHash", record.hash},
        {"fileModified", record.modified},
        {"fileSize", double(record.size)},
    };
    // The parent parses the whole standard output as one JSON document, so nothing else may be
    // printed there by this process.
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    out.write(QJsonDocument(dump).toJson(QJsonDocument::Compact));
    return 0;
}

} // namespace

// Qt Test calls init() and cleanup() around every data row, not just around every test function,
// so rows cannot see each other's settings. Files in the temporary directory do outlive a row.
class TestSettings : public QObject {
    Q_OBJECT
public:
    // Takes the sandbox directory made by main(), against which the store's file name is checked.
    explicit TestSettings(const QString &configHome)
        : configHome(configHome)
    {
    }

private slots:
    void init();
    void cleanup();

    void instanceIsTheOneStore();
    void fallbacksAreOff();
    void reads_data();
    void reads();
    void writes_data();
    void writes();
    void serverKey_data();
    void serverKey();
    void sessionFollowsCurrentServer();
    void perUserKeys_data();
    void perUserKeys();
    void serverList_data();
    void serverList();
    void serverListLogging();
    void audioDeviceSignals_data();
    void audioDeviceSignals();
    void geometry();
    void fileRecords_data();
    void fileRecords();
    void fileRecordIsNotRefreshed();
    void unreadableFileIsNotRecorded_data();
    void unreadableFileIsNotRecorded();
    void clearFilesRemovesOnlyTheRecords();
    void permissions_data();
    void permissions();
    void everyWriteIsOnDiskAndOwnerOnly_data();
    void everyWriteIsOnDiskAndOwnerOnly();
    void valuesSurviveTheProcess();

private:
    // Derived from the store's own file name, so the permission checks look at the directory
    // actually in use.
    QString storeDir() const { return QFileInfo(settings->fileName()).absolutePath(); }
    // Whole-key values in the file: what another process would read.
    QByteArray onDisk() const { return readAll(settings->fileName()); }

    // The value given to XDG_CONFIG_HOME; the store's file is expected beneath it.
    const QString configHome;
    // Held by pointer so that each row gets a newly constructed store. It is null outside the span
    // from init() to cleanup().
    std::unique_ptr<Settings> settings;
    // Lives as long as the test object, so files stay from one row to the next. Tests need names
    // of their own or must overwrite what they find; "missing" and "none", for instance, count on
    // not having been created before.
    QTemporaryDir files;
};

// Brings the store to the fresh state the tables assume: logged out and no keys. Constructing a
// new object is not enough, because it reads the file the previous row left behind.
void TestSettings::init()
{
    ServerParameters::instance()->clearMyUserId();
    settings.reset(new Settings);
    settings->clear();
    // Writes the emptied state out now, so that a later look at the file does not find entries of
    // the previous row.
    settings->sync();
}

// The user id lives in a process-wide object, so it is reset even after a test that stopped early
// at a failed check.
void TestSettings::cleanup()
{
    settings.reset();
    ServerParameters::instance()->clearMyUserId();
}

// Pins down the identity of the shared instance: one address on repeated calls and the exact file,
// names, format and scope. A change to any of these would make existing users' settings disappear
// from view.
void TestSettings::instanceIsTheOneStore()
{
    Settings *store = Settings::instance();
    QVERIFY(store);
    QCOMPARE(Settings::instance(), store);
    // On Unix, QSettings places a native user-scope file at
    // XDG_CONFIG_HOME/organisation/application.conf.
    QCOMPARE(store->fileName(), configHome + "/Korvain/Korvain.conf");
    QCOMPARE(store->organizationName(), QString("Korvain"));
    QCOMPARE(store->applicationName(), Application);
    QCOMPARE(store->format(), QSettings::NativeFormat);
    QCOMPARE(store->scope(), QSettings::UserScope);
    QVERIFY(!store->fallbacksEnabled());

    // It is the same store as every other object's.
    store->setLanguage("Russian");
    // No sync() is called in between: QSettings objects of one process that refer to the same file
    // see each other's changes at once.
    QCOMPARE(settings->language(), QString("Russian"));
}

// main() put "language" and "isUpdate" into the organisation-wide file.
void TestSettings::fallbacksAreOff()
{
    // init() cleared only the application's own file. With fallbacks on, QSettings would go on to
    // the organisation-wide file for the missing keys and return "Russian" and false, so the
    // defaults here prove that it was not consulted.
    QCOMPARE(settings->language(), QString("English"));
    QCOMPARE(settings->isUpdate(), true);
}

// Defaults of a fresh store, and stored values of other types converted as QVariant does.
// "<server>" stands for the per-server key; the user is logged out, so per-user keys begin with 0.
void TestSettings::reads_data()
{
    // Each row gives a raw key, an optional raw value, the getter and its result. Values are
    // stored without the setters, so the rows also cover what a hand-edited or older-style file
    // may hold.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<Reader>("read");
    QTest::addColumn<QVariant>("expected");

    // A default-constructed QVariant is invalid; reads() then stores nothing and the getter has to
    // supply its own default.
    const QVariant none;
    // The list servers() returns while no "servers" key exists. Its order matters, since string
    // lists are compared element by element.
    const QStringList builtIn{"chat.example.org", "chat.example.net"};
    QTest::newRow("servers fresh")
        << "servers" << none << reader(&Settings::servers) << QVariant(builtIn);
    // An empty list that was stored is a choice and must not be mistaken for a missing key, which
    // would bring the built-in entries back.
    QTest::newRow("servers empty list") << "servers" << QVariant(QStringList())
                                        << reader(&Settings::servers) << QVariant(QStringList());
    // QVariant converts a single string to a list of one element, so a plain text entry still
    // works as a server list.
    QTest::newRow("servers one text")
        << "servers" << QVariant("a.example.org") << reader(&Settings::servers)
        << QVariant(QStringList{"a.example.org"});
    QTest::newRow("currentServer fresh")
        << "currentServer" << none << reader(&Settings::currentServer) << QVariant(QString());
    QTest::newRow("currentServer number")
        << "currentServer" << QVariant(42) << reader(&Settings::currentServer) << QVariant("42");
    QTest::newRow("lastConnectedServer fresh")
        << "lastConnectedServer" << none << reader(&Settings::lastConnectedServer)
        << QVariant(QString());
    QTest::newRow("language fresh")
        << "language" << none << reader(&Settings::language) << QVariant("English");
    QTest::newRow("language stored")
        << "language" << QVariant("Russian") << reader(&Settings::language) << QVariant("Russian");
    QTest::newRow("isUpdate fresh")
        << "isUpdate" << none << reader(&Settings::isUpdate) << QVariant(true);
    // QVariant takes the texts "false" and "0" and the empty text as false and other text as true,
    // so the word is understood, not merely its presence.
    QTest::newRow("isUpdate text false")
        << "isUpdate" << QVariant("false") << reader(&Settings::isUpdate) << QVariant(false);
    QTest::newRow("isUpdate number 0")
        << "isUpdate" << QVariant(0) << reader(&Settings::isUpdate) << QVariant(false);
    QTest::newRow("input fresh") << "prefferedAudioInput" << none
                                 << reader(&Settings::preferredAudioInput) << QVariant(QString());
    QTest::newRow("input stored") << "prefferedAudioInput" << QVariant("Mic")
                                  << reader(&Settings::preferredAudioInput) << QVariant("Mic");
    QTest::newRow("output fresh") << "prefferedAudioOutput" << none
                                  << reader(&Settings::preferredAudioOutput) << QVariant(QString());
    QTest::newRow("output stored")
        << "prefferedAudioOutput" << QVariant("Speaker") << reader(&Settings::preferredAudioOutput)
        << QVariant("Speaker");
    QTest::newRow("sdpSemantics fresh")
        << "sdpSemantics" << none << reader(&Settings::sdpSemantics) << QVariant(2);
    QTest::newRow("sdpSemantics text")
        << "sdpSemantics" << QVariant("1") << reader(&Settings::sdpSemantics) << QVariant(1);
    // The default of 2 applies only to an absent key. Text that is no number converts to 0, and
    // that 0 is returned.
    QTest::newRow("sdpSemantics not a number")
        << "sdpSemantics" << QVariant("abc") << reader(&Settings::sdpSemantics) << QVariant(0);
    QTest::newRow("sessionId fresh")
        << "<server>" << none << reader(&Settings::sessionId) << QVariant(QString());
    QTest::newRow("sessionId stored")
        << "<server>" << QVariant("id-1") << reader(&Settings::sessionId) << QVariant("id-1");
    QTest::newRow("sessionOtc fresh")
        << "<server>otc" << none << reader(&Settings::sessionOtc) << QVariant(QString());
    QTest::newRow("sessionOtc stored")
        << "<server>otc" << QVariant("otc-1") << reader(&Settings::sessionOtc) << QVariant("otc-1");
    // The stored number is reduced to a bool: only 1 reads as true in these rows, while 2 and an
    // absent key read as false.
    QTest::newRow("collapseType fresh")
        << "0collapseType" << none << reader(&Settings::collapseType) << QVariant(false);
    QTest::newRow("collapseType 1")
        << "0collapseType" << QVariant(1) << reader(&Settings::collapseType) << QVariant(true);
    QTest::newRow("collapseType 2")
        << "0collapseType" << QVariant(2) << reader(&Settings::collapseType) << QVariant(false);
    QTest::newRow("collapseType text 1")
        << "0collapseType" << QVariant("1") << reader(&Settings::collapseType) << QVariant(true);
    // Shows that the value is read as a number and not as a bool: "true" converts to 0, which is
    // not 1.
    QTest::newRow("collapseType text true") << "0collapseType" << QVariant("true")
                                            << reader(&Settings::collapseType) << QVariant(false);
    QTest::newRow("autoCollapse fresh")
        << "0autoCollapse" << none << reader(&Settings::autoCollapse) << QVariant(false);
    QTest::newRow("autoCollapse text true")
        << "0autoCollapse" << QVariant("true") << reader(&Settings::autoCollapse) << QVariant(true);
    // The timeout is kept in milliseconds, so the default of 30000 is 30 seconds.
    QTest::newRow("collapseTimeout fresh")
        << "0collapseTimeout" << none << reader(&Settings::collapseTimeout) << QVariant(30000);
    QTest::newRow("collapseTimeout stored")
        << "0collapseTimeout" << QVariant(45000) << reader(&Settings::collapseTimeout)
        << QVariant(45000);
    QTest::newRow("collapseTimeout text") << "0collapseTimeout" << QVariant("60000")
                                          << reader(&Settings::collapseTimeout) << QVariant(60000);
    // Unlike sdpSemantics, text that is no number falls back to the default here instead of
    // becoming 0.
    QTest::newRow("collapseTimeout not a number")
        << "0collapseTimeout" << QVariant("abc") << reader(&Settings::collapseTimeout)
        << QVariant(30000);
    QTest::newRow("collapseTimeout empty text")
        << "0collapseTimeout" << QVariant("") << reader(&Settings::collapseTimeout)
        << QVariant(30000);
    // Zero is a proper number and is kept, so the fallback must depend on whether the conversion
    // succeeded and not on the result being 0.
    QTest::newRow("collapseTimeout zero")
        << "0collapseTimeout" << QVariant(0) << reader(&Settings::collapseTimeout) << QVariant(0);
    // The default is true, unlike that of the other per-user switches.
    QTest::newRow("passwordRequest fresh")
        << "0passwordRequestOnMinimizing" << none << reader(&Settings::passwordRequestOnMinimizing)
        << QVariant(true);
    QTest::newRow("passwordRequest text false")
        << "0passwordRequestOnMinimizing" << QVariant("false")
        << reader(&Settings::passwordRequestOnMinimizing) << QVariant(false);
    QTest::newRow("isUsedStreamer fresh")
        << "0isUsedStreamer" << none << reader(&Settings::isUsedStreamer) << QVariant(false);
    QTest::newRow("isUsedStreamer number 1")
        << "0isUsedStreamer" << QVariant(1) << reader(&Settings::isUsedStreamer) << QVariant(true);
    QTest::newRow("streamer dir fresh")
        << "0streamerSharedDirPath" << none << reader(&Settings::streamerSharedDirPath)
        << QVariant(QString());
    QTest::newRow("streamer dir stored")
        << "0streamerSharedDirPath" << QVariant("/srv/share")
        << reader(&Settings::streamerSharedDirPath) << QVariant("/srv/share");
    // fileRecord() takes an argument, so reader() does not fit. The three fields travel in one
    // list and are compared together; for an unknown file they are two empty strings and 0. The
    // key is a dummy, as nothing is stored for this row.
    QTest::newRow("file record fresh") << "unused" << none << Reader([this](Settings &s) {
        const Settings::FileRecord r = s.fileRecord(QFileInfo(files.filePath("none")));
        return QVariant(QVariantList{r.hash, r.modified, r.size});
    }) << QVariant(QVariantList{QString(), QString(), qint64(0)});
}

void TestSettings::reads()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(Reader, read);
    QFETCH(QVariant, expected);
    // The per-server key is a digest that depends on the store's current server, so the table
    // holds a placeholder and the real key is put in here. "<server>otc" becomes the digest
    // followed by "otc".
    key.replace("<server>", settings->serverKey());
    // Skipping the call matters: storing an invalid QVariant would still create the key, and the
    // row would no longer test an absent one.
    if (stored.isValid())
        settings->setValue(key, stored);
    QCOMPARE(read(*settings), expected);
}

// Each setter writes its key with the value the getter reads back.
void TestSettings::writes_data()
{
    // "stored" is the raw value under the key and "expected" what the getter makes of it. They
    // differ where a getter converts: collapse type 1 is stored as the number 1 and read as true.
    QTest::addColumn<Operation>("write");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<Reader>("read");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("currentServer")
        << Operation([](Settings &s) { s.setCurrentServer("wss://a.example.org"); })
        << "currentServer" << QVariant("wss://a.example.org") << reader(&Settings::currentServer)
        << QVariant("wss://a.example.org");
    QTest::newRow("lastConnectedServer")
        << Operation([](Settings &s) { s.setLastConnectedServer("wss://a.example.org"); })
        << "lastConnectedServer" << QVariant("wss://a.example.org")
        << reader(&Settings::lastConnectedServer) << QVariant("wss://a.example.org");
    QTest::newRow("language") << Operation([](Settings &s) { s.setLanguage("Russian"); })
                              << "language" << QVariant("Russian") << reader(&Settings::language)
                              << QVariant("Russian");
    // Written as false because the default is true; a setter that did nothing would otherwise pass
    // the getter check. Other rows choose values on the same ground, such as 0 for sdpSemantics,
    // whose default is 2.
    QTest::newRow("isUpdate") << Operation([](Settings &s) { s.setIsUpdate(false); }) << "isUpdate"
                              << QVariant(false) << reader(&Settings::isUpdate) << QVariant(false);
    QTest::newRow("audio input") << Operation([](Settings &s) { s.setPreferredAudioInput("Mic"); })
                                 << "prefferedAudioInput" << QVariant("Mic")
                                 << reader(&Settings::preferredAudioInput) << QVariant("Mic");
    QTest::newRow("audio output") << Operation([](Settings &s) {
        s.setPreferredAudioOutput("Speaker");
    }) << "prefferedAudioOutput" << QVariant("Speaker")
                                  << reader(&Settings::preferredAudioOutput) << QVariant("Speaker");
    QTest::newRow("sdpSemantics") << Operation([](Settings &s) { s.setSdpSemantics(0); })
                                  << "sdpSemantics" << QVariant(0)
                                  << reader(&Settings::sdpSemantics) << QVariant(0);
    QTest::newRow("sessionId") << Operation([](Settings &s) { s.setSessionId("id-1"); })
                               << "<server>" << QVariant("id-1") << reader(&Settings::sessionId)
                               << QVariant("id-1");
    QTest::newRow("sessionOtc") << Operation([](Settings &s) { s.setSessionOtc("otc-1"); })
                                << "<server>otc" << QVariant("otc-1")
                                << reader(&Settings::sessionOtc) << QVariant("otc-1");
    QTest::newRow("collapseType 1")
        << Operation([](Settings &s) { s.setCollapseType(1); }) << "0collapseType" << QVariant(1)
        << reader(&Settings::collapseType) << QVariant(true);
    QTest::newRow("collapseType 2 hides")
        << Operation([](Settings &s) { s.setCollapseType(2); }) << "0collapseType" << QVariant(2)
        << reader(&Settings::collapseType) << QVariant(false);
    QTest::newRow("autoCollapse") << Operation([](Settings &s) { s.setAutoCollapse(true); })
                                  << "0autoCollapse" << QVariant(true)
                                  << reader(&Settings::autoCollapse) << QVariant(true);
    // The setter takes seconds and stores milliseconds, 45 becoming 45000. In the row after this
    // one the product does not fit an int, and the expected result is the largest int, 2147483647,
    // instead of a wrapped number.
    QTest::newRow("collapseTimeout 45 s")
        << Operation([](Settings &s) { s.setCollapseTimeout(45); }) << "0collapseTimeout"
        << QVariant(45000) << reader(&Settings::collapseTimeout) << QVariant(45000);
    // Would overflow int as seconds × 1000 (UBSan catches that in the sanitised build).
    QTest::newRow("collapseTimeout huge")
        << Operation([](Settings &s) { s.setCollapseTimeout(std::numeric_limits<int>::max()); })
        << "0collapseTimeout" << QVariant(std::numeric_limits<int>::max())
        << reader(&Settings::collapseTimeout) << QVariant(std::numeric_limits<int>::max());
    QTest::newRow("passwordRequest")
        << Operation([](Settings &s) { s.setPasswordRequestOnMinimizing(false); })
        << "0passwordRequestOnMinimizing" << QVariant(false)
        << reader(&Settings::passwordRequestOnMinimizing) << QVariant(false);
    QTest::newRow("isUsedStreamer")
        << Operation([](Settings &s) { s.setIsUsedStreamer(true); }) << "0isUsedStreamer"
        << QVariant(true) << reader(&Settings::isUsedStreamer) << QVariant(true);
    QTest::newRow("streamer dir") << Operation([](Settings &s) {
        s.setStreamerSharedDirPath("/srv/share");
    }) << "0streamerSharedDirPath" << QVariant("/srv/share")
                                  << reader(&Settings::streamerSharedDirPath)
                                  << QVariant("/srv/share");
}

void TestSettings::writes()
{
    QFETCH(Operation, write);
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(Reader, read);
    QFETCH(QVariant, expected);
    // The write comes before the placeholder is filled in, so the key is worked out from the state
    // the setter leaves behind.
    write(*settings);
    key.replace("<server>", settings->serverKey());
    // The store was empty, so this proves that the setter wrote the expected key and touched no
    // other.
    QCOMPARE(settings->allKeys(), QStringList{key});
    // Reads past the getter, so a setter and getter that agree on a wrong key or unit do not
    // cancel each other out.
    QCOMPARE(settings->value(key), stored);
    QCOMPARE(read(*settings), expected);
}

// Expected keys: hex(SHA-256(server ‖ "tnb62ue9rhzxwv5yjg")) from Python's hashlib over UTF-8.
void TestSettings::serverKey_data()
{
    // Fixed vectors keep the key stable: if the derivation changed, sessions already stored would
    // no longer be found. The whole server text counts, scheme and port included.
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("key");
    QTest::newRow("none") << ""
                          << "022f859332a6e90e00ba56337c022f47caf62992cb44fcb206a372fddd283d97";
    QTest::newRow("host") << "wss://chat.example.org"
                          << "8e85b9e1bc11fccf96252f4ca2b6801efdfd810dc2a813dbaf00a62b56c849fb";
    QTest::newRow("host and port")
        << "wss://chat.example.net:443"
        << "963fa0566c2c749fb6dc0d175fe0874a6e0dceff94a0635b8517beb8351043ca";
    // A name outside ASCII has different bytes in different encodings, so this row shows which
    // encoding the digest was taken over.
    QTest::newRow("cyrillic") << "wss://сервер.example:443"
                              << "f7b0c491626eb4dc9b41d879d74f995c576f515a5d707f16f91d2135db892e58";
}

void TestSettings::serverKey()
{
    QFETCH(QString, server);
    QFETCH(QString, key);
    // The check stands in the test body, so under another locale every row is skipped, the pure
    // ASCII ones too.
    if (QTextCodec::codecForLocale()->name() != "UTF-8")
        QSKIP("the vectors are over UTF-8; run with LANG=C.UTF-8");
    settings->setCurrentServer(server);
    QCOMPARE(settings->serverKey(), key);
    settings->setSessionId("id");
    settings->setSessionOtc("otc");
    // The raw lookups tie the setters to the vector: the id sits directly under the key and the
    // second value under the key with "otc" appended.
    QCOMPARE(settings->value(key).toString(), QString("id"));
    QCOMPARE(settings->value(key + "otc").toString(), QString("otc"));
}

// Walks between two servers to show that each has a session of its own, chosen by the current
// server at the time of the call.
void TestSettings::sessionFollowsCurrentServer()
{
    Settings &s = *settings;
    s.setCurrentServer("wss://a.example.org");
    s.setSessionId("a-id");
    s.setSessionOtc("a-otc");
    // Kept so that the first server's entries can still be looked up directly, whatever the
    // current server is.
    const QString keyA = s.serverKey();
    s.setCurrentServer("wss://b.example.org");
    QVERIFY(s.serverKey() != keyA);
    // The second server has no entries yet, so it must read as empty and not show the first one's
    // session.
    QCOMPARE(s.sessionId(), QString());
    QCOMPARE(s.sessionOtc(), QString());
    s.setSessionId("b-id");
    s.setSessionOtc("b-otc");

    s.setCurrentServer("wss://a.example.org");
    QCOMPARE(s.sessionId(), QString("a-id"));
    QCOMPARE(s.sessionOtc(), QString("a-otc"));

    // Only the current server's session is emptied; its entries stay.
    s.clearSession();
    // The getters give empty strings while the keys still exist: clearing overwrites the two
    // values and does not remove the entries.
    QCOMPARE(s.sessionId(), QString());
    QCOMPARE(s.sessionOtc(), QString());
    QVERIFY(s.contains(keyA));
    QVERIFY(s.contains(keyA + "otc"));
    s.setCurrentServer("wss://b.example.org");
    QCOMPARE(s.sessionId(), QString("b-id"));
    QCOMPARE(s.sessionOtc(), QString("b-otc"));
}

void TestSettings::perUserKeys_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<int>("other");
    // 0 is the id in force while nobody is logged in, so that state has a set of keys like any
    // user.
    QTest::newRow("logged out") << 0 << 1234;
    QTest::newRow("user 1234") << 1234 << 0;
    // One id is the beginning of the other. "12collapseType" and "123collapseType" must stay
    // apart, which a lookup by prefix would not ensure. The next row checks the opposite
    // direction.
    QTest::newRow("user 12 beside 123") << 12 << 123;
    QTest::newRow("user 123 beside 12") << 123 << 12;
}

// Writes six values as one user, reads as another and then as the first again. Each value differs
// from its default, so a value leaking to the other user would show.
void TestSettings::perUserKeys()
{
    QFETCH(int, user);
    QFETCH(int, other);
    ServerParameters *params = ServerParameters::instance();
    Settings &s = *settings;

    params->setMyUserId(user);
    s.setCollapseType(1);
    s.setAutoCollapse(true);
    s.setCollapseTimeout(45);
    s.setPasswordRequestOnMinimizing(false);
    s.setIsUsedStreamer(true);
    s.setStreamerSharedDirPath("/srv/share");
    const QString id = QString::number(user);
    // Listed in sorted order, to match the sorted key list below; a new per-user key has to be
    // inserted at its sorted place.
    QStringList expected{id + "autoCollapse",
                         id + "collapseTimeout",
                         id + "collapseType",
                         id + "isUsedStreamer",
                         id + "passwordRequestOnMinimizing",
                         id + "streamerSharedDirPath"};
    // Sorted here so that the comparison does not hang on the order in which the store returns its
    // keys.
    QStringList keys = s.allKeys();
    keys.sort();
    QCOMPARE(keys, expected);
    QCOMPARE(s.value(id + "collapseTimeout").toInt(), 45000);

    // The user is looked up at each call, so the same store object must give the defaults at once,
    // with no reopening.
    params->setMyUserId(other);
    QCOMPARE(s.collapseType(), false);
    QCOMPARE(s.autoCollapse(), false);
    QCOMPARE(s.collapseTimeout(), 30000);
    QCOMPARE(s.passwordRequestOnMinimizing(), true);
    QCOMPARE(s.isUsedStreamer(), false);
    QCOMPARE(s.streamerSharedDirPath(), QString());

    params->setMyUserId(user);
    QCOMPARE(s.collapseType(), true);
    QCOMPARE(s.autoCollapse(), true);
    QCOMPARE(s.collapseTimeout(), 45000);
    QCOMPARE(s.passwordRequestOnMinimizing(), false);
    QCOMPARE(s.isUsedStreamer(), true);
    QCOMPARE(s.streamerSharedDirPath(), QString("/srv/share"));
}

void TestSettings::serverList_data()
{
    // "stored" tells whether a "servers" key exists after the operation. It separates a list that
    // was really written from the built-in one that servers() supplies for an absent key.
    QTest::addColumn<QVariant>("initial"); // invalid: no "servers" key
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("stored");

    const QString d1 = "chat.example.org", d2 = "chat.example.net";
    const QString a = "a.example.org", b = "b.example.org", c = "c.example.org";
    const QVariant none;
    // The text is captured by value because the operation runs later, when this function and its
    // local strings are gone.
    const auto add = [](const QString &x) {
        return Operation([x](Settings &s) { s.addServer(x); });
    };
    const auto remove = [](const QString &x) {
        return Operation([x](Settings &s) { s.removeServer(x); });
    };
    const auto update = [](const QString &x, const QString &y) {
        return Operation([x, y](Settings &s) { s.updateServer(x, y); });
    };

    // Reading must not write: the list is returned but the key stays absent, so the store goes on
    // following the built-in entries.
    QTest::newRow("fresh: built-in list") << none << nothing() << QStringList{d1, d2} << false;
    QTest::newRow("stored empty list stays empty")
        << QVariant(QStringList()) << nothing() << QStringList() << true;
    QTest::newRow("add to fresh store") << none << add(a) << QStringList{d1, d2, a} << true;
    // The list looks the same afterwards, yet the key now exists and the built-in default no
    // longer applies to this store.
    QTest::newRow("add built-in entry writes the list")
        << none << add(d1) << QStringList{d1, d2} << true;
    QTest::newRow("add present") << QVariant(QStringList{a, b}) << add(a) << QStringList{a, b}
                                 << true;
    // Comparison is case-sensitive, so the second spelling counts as another server and is
    // appended.
    QTest::newRow("add differs in case") << QVariant(QStringList{a}) << add("A.example.org")
                                         << QStringList{a, "A.example.org"} << true;
    QTest::newRow("add to empty list")
        << QVariant(QStringList()) << add(a) << QStringList{a} << true;
    // The operation starts from the built-in list and stores the remainder, here the second entry
    // alone.
    QTest::newRow("remove from fresh store") << none << remove(d1) << QStringList{d2} << true;
    QTest::newRow("remove absent")
        << QVariant(QStringList{a, b}) << remove(c) << QStringList{a, b} << true;
    QTest::newRow("remove differs in case")
        << QVariant(QStringList{a}) << remove("A.example.org") << QStringList{a} << true;
    QTest::newRow("remove only entry leaves empty list")
        << QVariant(QStringList{a}) << remove(a) << QStringList() << true;
    QTest::newRow("remove first occurrence")
        << QVariant(QStringList{a, b, a}) << remove(a) << QStringList{b, a} << true;
    // The new text takes the old one's place in the list: a, c becomes b, c.
    QTest::newRow("update A, C") << QVariant(QStringList{a, c}) << update(a, b) << QStringList{b, c}
                                 << true;
    // When the new text is already listed, the old entry is only dropped, so a, b becomes b and no
    // duplicate arises.
    QTest::newRow("update A, B") << QVariant(QStringList{a, b}) << update(a, b) << QStringList{b}
                                 << true;
    // When the old text is not listed, the new one is appended: c becomes c, b.
    QTest::newRow("update C") << QVariant(QStringList{c}) << update(a, b) << QStringList{c, b}
                              << true;
    // Old and new are equal here, so the new text is already present. Handled like the "update A,
    // B" row, it would be removed and the server lost; the entry must stay.
    QTest::newRow("update unchanged keeps entry")
        << QVariant(QStringList{a, c}) << update(a, a) << QStringList{a, c} << true;
    QTest::newRow("update on fresh store") << none << update(d1, a) << QStringList{a, d2} << true;
    QTest::newRow("update first occurrence")
        << QVariant(QStringList{a, c, a}) << update(a, b) << QStringList{b, c, a} << true;
    // With c present, only the first a is removed: a, c, a becomes c, a.
    QTest::newRow("update onto present removes first old")
        << QVariant(QStringList{a, c, a}) << update(a, c) << QStringList{c, a} << true;
}

void TestSettings::serverList()
{
    QFETCH(QVariant, initial);
    QFETCH(Operation, operation);
    QFETCH(QStringList, expected);
    QFETCH(bool, stored);
    if (initial.isValid())
        settings->setValue("servers", initial);
    operation(*settings);
    QCOMPARE(settings->servers(), expected);
    QCOMPARE(settings->contains("servers"), stored);
    // Compares the raw entry too, so the getter's result cannot come from somewhere other than the
    // file's key.
    if (stored)
        QCOMPARE(settings->value("servers").toStringList(), expected);
}

void TestSettings::serverListLogging()
{
    // Must exist before the calls below, since their messages are what it has to collect.
    LogCapture log;
    settings->servers();
    settings->addServer("a.example.org");
    settings->removeServer("b.example.org");
    settings->updateServer("a.example.org", "c.example.org");
    const QStringList lines = log.lines();
    // The expected lines hold full signatures in the spelling GCC uses, with no space before the
    // ampersand. Renaming a method or changing its parameters means changing the text here as
    // well. On failure all collected lines are printed.
    QVERIFY2(lines.contains("QStringList KorvainSettings::Settings::servers() const"),
             qPrintable(lines.join('\n')));
    // The argument appears in quotes, as QDebug prints a QString.
    QVERIFY(lines.contains(
        "void KorvainSettings::Settings::addServer(const QString&) \"a.example.org\""));
    QVERIFY(lines.contains(
        "void KorvainSettings::Settings::removeServer(const QString&) \"b.example.org\""));
    QVERIFY(lines.contains("void KorvainSettings::Settings::updateServer(const QString&, const "
                           "QString&) \"a.example.org\" \"c.example.org\""));
}

void TestSettings::audioDeviceSignals_data()
{
    QTest::addColumn<AudioSignal>("changed");
    QTest::addColumn<Operation>("set");
    QTest::addColumn<Reader>("read");
    // Both rows use the same device name, so the test body can hold one set of expected values.
    QTest::newRow("input") << &Settings::preferredAudioInputChanged
                           << Operation([](Settings &s) { s.setPreferredAudioInput("Mic A"); })
                           << reader(&Settings::preferredAudioInput);
    QTest::newRow("output") << &Settings::preferredAudioOutputChanged
                            << Operation([](Settings &s) { s.setPreferredAudioOutput("Mic A"); })
                            << reader(&Settings::preferredAudioOutput);
}

// Written first, then announced; also when the value did not change.
void TestSettings::audioDeviceSignals()
{
    QFETCH(AudioSignal, changed);
    QFETCH(Operation, set);
    QFETCH(Reader, read);
    QStringList announced;
    QStringList storedThen;
    // Sender and receiver share a thread, so the lambda runs inside the setter call. It refers to
    // local variables, and the connection lasts until cleanup() destroys the store, so the setter
    // must not be called after this function returns.
    connect(settings.get(), changed, this, [&](const QString &name) {
        announced << name;
        // Reading the store during the signal captures the order of events: if the signal came
        // before the write, the first entry would be empty.
        storedThen << read(*settings).toString();
    });
    set(*settings);
    set(*settings);
    // Two calls with one value must give two announcements, so listeners are told even when the
    // device stays the same.
    QCOMPARE(announced, QStringList({"Mic A", "Mic A"}));
    QCOMPARE(storedThen, QStringList({"Mic A", "Mic A"}));
}

// The widget's object name is the key, and the value is the byte array of QWidget::saveGeometry().
// The widgets are not shown; their geometry is set directly.
void TestSettings::geometry()
{
    Settings &s = *settings;
    QWidget saved;
    saved.setObjectName("mainWindow");
    saved.setGeometry(40, 50, 320, 200);
    s.saveGeometry(&saved);
    QCOMPARE(s.allKeys(), QStringList{"mainWindow"});
    QCOMPARE(s.value("mainWindow").toByteArray(), saved.saveGeometry());

    QWidget restored;
    restored.setObjectName("mainWindow");
    // Starts from another rectangle, so the comparison can only succeed if the stored one was
    // applied.
    restored.setGeometry(0, 0, 100, 100);
    s.restoreGeometry(&restored);
    QCOMPARE(restored.geometry(), QRect(40, 50, 320, 200));

    // Nothing stored under its name: the widget keeps its geometry.
    QWidget other;
    other.setObjectName("dialog");
    other.setGeometry(10, 20, 90, 80);
    s.restoreGeometry(&other);
    QCOMPARE(other.geometry(), QRect(10, 20, 90, 80));

    // A nameless widget has no key: nothing is stored or restored.
    QWidget nameless;
    nameless.setGeometry(10, 20, 90, 80);
    s.saveGeometry(&nameless);
    // The key list is unchanged from before, so the nameless widget did not create an entry under
    // an empty or made-up name.
    QCOMPARE(s.allKeys(), QStringList{"mainWindow"});
    s.restoreGeometry(&nameless);
    QCOMPARE(nameless.geometry(), QRect(10, 20, 90, 80));
}

// Expected digests from Python's hashlib.md5 over the same bytes.
void TestSettings::fileRecords_data()
{
    // The row names also serve as file names in the temporary directory, so they must not contain
    // a slash and must differ from the names other tests use.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("hash");
    QTest::newRow("hello") << QByteArray("hello") << "5d41402abc4b2a76b9719d911017c592";
    // An empty file can be read and so gets a full record with a digest and size 0, unlike a
    // missing file, which gets none.
    QTest::newRow("empty") << QByteArray() << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("3 MiB + 7") << largeContent() << "62a22cb245a4cfdb1a8a8ba579b2f38a";
}

void TestSettings::fileRecords()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, hash);
    const QString path = files.filePath(QTest::currentDataTag());
    QVERIFY(writeFile(path, content));
    // Made after the file is written, because QFileInfo may cache what it first learns about a
    // file.
    QFileInfo info(path);
    settings->rememberFile(info);

    const QString group = fileGroup(path);
    // Checks the raw entries first: each file has its own group with "hash", "modified" and
    // "size", and these names are part of the file format.
    QCOMPARE(settings->value(group + "/hash").toString(), hash);
    QCOMPARE(settings->value(group + "/modified").toString(),
             QFileInfo(path).lastModified().toString(Qt::TextDate));
    QCOMPARE(settings->value(group + "/size").toLongLong(), qint64(content.size()));

    const Settings::FileRecord record = settings->fileRecord(info);
    QCOMPARE(record.hash, hash);
    QCOMPARE(record.modified, QFileInfo(path).lastModified().toString(Qt::TextDate));
    QCOMPARE(record.size, qint64(content.size()));

    // The key is the absolute path: a relative name of the same file finds the record.
    const QString previous = QDir::currentPath();
    // The working directory is process-wide. It is put back before the comparison, because a
    // failing QCOMPARE returns at once and would leave later tests in the wrong directory.
    QDir::setCurrent(files.path());
    const Settings::FileRecord relative =
        settings->fileRecord(QFileInfo(QString(QTest::currentDataTag())));
    QDir::setCurrent(previous);
    QCOMPARE(relative.hash, hash);
}

// A record is made once: rememberFile() on a file that has one leaves all three fields as they
// were, even though content, size and time have changed.
void TestSettings::fileRecordIsNotRefreshed()
{
    const QString path = files.filePath("changing");
    QVERIFY(writeFile(path, "hello"));
    settings->rememberFile(QFileInfo(path));
    const Settings::FileRecord first = settings->fileRecord(QFileInfo(path));
    QVERIFY(writeFile(path, "a longer content"));
    QFile changed(path);
    QVERIFY(changed.open(QIODevice::ReadWrite));
    // The text date has a resolution of one second, and both writes may fall within the same
    // second. Moving the time back three days makes sure a refreshed record would show a different
    // date.
    QVERIFY(changed.setFileTime(QDateTime::currentDateTime().addDays(-3),
                                QFileDevice::FileModificationTime));
    changed.close();
    settings->rememberFile(QFileInfo(path));
    const Settings::FileRecord second = settings->fileRecord(QFileInfo(path));
    QCOMPARE(second.hash, first.hash);
    QCOMPARE(second.modified, first.modified);
    // 5 is the length of "hello"; the new content has 16 bytes.
    QCOMPARE(second.size, qint64(5));
}

void TestSettings::unreadableFileIsNotRecorded_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("directory");
    // A missing path and a directory fail to be read in different ways, and neither may leave a
    // record.
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("directory") << "directory" << true;
}

// Nothing is noted for what cannot be read; the file is noted once it can be.
void TestSettings::unreadableFileIsNotRecorded()
{
    QFETCH(QString, name);
    QFETCH(bool, directory);
    const QString path = files.filePath(name);
    if (directory)
        QVERIFY(QDir(files.path()).mkdir(name));
    settings->rememberFile(QFileInfo(path));
    QCOMPARE(settings->fileRecord(QFileInfo(path)).hash, QString());
    // Looks at all keys, so a half-written record, such as a date without a digest, is caught too.
    QVERIFY(settings->allKeys().isEmpty());

    // The directory has to make way before a file of the same name can be created.
    if (directory)
        QVERIFY(QDir(path).removeRecursively());
    QVERIFY(writeFile(path, "hello"));
    settings->rememberFile(QFileInfo(path));
    // Since an existing record is not refreshed, a trace left by the failed attempt would have
    // blocked this one; the digest shows that it did not.
    QCOMPARE(settings->fileRecord(QFileInfo(path)).hash,
             QString("5d41402abc4b2a76b9719d911017c592"));
}

void TestSettings::clearFilesRemovesOnlyTheRecords()
{
    const QString one = files.filePath("one"), two = files.filePath("two");
    QVERIFY(writeFile(one, "1"));
    QVERIFY(writeFile(two, "2"));
    // An unrelated setting that must outlive the clearing.
    settings->setLanguage("Russian");
    settings->rememberFile(QFileInfo(one));
    settings->rememberFile(QFileInfo(two));
    QCOMPARE(settings->childGroups(), QStringList{"files"});

    settings->clearFiles();
    QVERIFY(settings->childGroups().isEmpty());
    // childGroups() covers the groups and allKeys() the entries, so nothing of the records remains
    // while the language does.
    QCOMPARE(settings->allKeys(), QStringList{"language"});
    QCOMPARE(settings->fileRecord(QFileInfo(one)).hash, QString());
    QCOMPARE(settings->fileRecord(QFileInfo(two)).size, qint64(0));

    // A cleared file is noted afresh.
    settings->rememberFile(QFileInfo(one));
    // Clearing is the way to get a changed file recorded again, as an existing record would be
    // kept.
    QVERIFY(!settings->fileRecord(QFileInfo(one)).hash.isEmpty());
}

// The file holds the session id: owner-only whatever the umask and whatever was there before.
void TestSettings::permissions_data()
{
    // The values are octal modes. A new file asked for with 0666 under umask 022 comes out as
    // 0644, readable by all, so owner-only access has to be set by the store itself.
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("dirBefore");  // -1: no directory yet
    QTest::addColumn<int>("fileBefore"); // -1: no file yet
    QTest::newRow("umask 022, nothing yet") << 0022 << -1 << -1;
    QTest::newRow("umask 000, nothing yet") << 0000 << -1 << -1;
    QTest::newRow("umask 077, nothing yet") << 0077 << -1 << -1;
    QTest::newRow("umask 022, directory only") << 0022 << 0755 << -1;
    // The widest case: both file and directory already exist, are open to everyone, and the umask
    // takes nothing away.
    QTest::newRow("umask 000, open file and directory") << 0000 << 0777 << 0666;
    QTest::newRow("umask 077, open file and directory") << 0077 << 0755 << 0644;
}

void TestSettings::permissions()
{
    QFETCH(int, mask);
    QFETCH(int, dirBefore);
    QFETCH(int, fileBefore);
    const QString dir = storeDir();
    const QString file = settings->fileName();
    // Removes the directory the store uses, so the write below must be able to create it anew with
    // the right mode.
    QVERIFY(QDir(dir).removeRecursively());
    if (dirBefore >= 0) {
        QVERIFY(QDir().mkpath(dir));
        // chmod() sets the exact mode, whereas the mode given by mkpath() passes through the
        // current umask.
        QCOMPARE(::chmod(QFile::encodeName(dir).constData(), mode_t(dirBefore)), 0);
    }
    if (fileBefore >= 0) {
        // [General] is where QSettings keeps keys without a group. The language entry lets the
        // test tell later whether this file was kept or replaced.
        QVERIFY(writeFile(file, "[General]\nlanguage=Russian\n"));
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(fileBefore)), 0);
    }
    {
        // The guard covers only the write under test, so the preparations and checks around it run
        // with the normal umask.
        UmaskGuard guard{mode_t(mask)};
        settings->setSessionId("secret-session");
    }
    QCOMPARE(modeOf(dir), 0700);
    QCOMPARE(modeOf(file), 0600);
    QVERIFY(onDisk().contains("secret-session"));
    // An existing file is made private, not replaced.
    if (fileBefore >= 0)
        QCOMPARE(settings->language(), QString("Russian"));
    // Nothing else is left beside it (lock and temporary files are gone).
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"Korvain.conf"});
}

// Every write path puts its value into the file before control returns to the event loop, and
// leaves the file and its directory owner-only.
void TestSettings::everyWriteIsOnDiskAndOwnerOnly_data()
{
    // Some writes need something to act on. "prepare" runs first and its effect is in the file
    // before the comparison starts.
    QTest::addColumn<Operation>("prepare");
    QTest::addColumn<Operation>("write");
    // Only the path is settled here; the test body creates the file for each row. The lambdas copy
    // the path, as they run after this function has ended.
    const QString file = files.filePath("remembered");
    // Takes the write first so that the preparation can be left out, but streams them in column
    // order, preparation before write.
    const auto row = [](const char *name, Operation write, Operation prepare = nothing()) {
        QTest::newRow(name) << prepare << write;
    };
    row("setCurrentServer", [](Settings &s) { s.setCurrentServer("wss://a.example.org"); });
    row("setLastConnectedServer", [](Settings &s) { s.setLastConnectedServer("wss://a"); });
    row("setLanguage", [](Settings &s) { s.setLanguage("Russian"); });
    row("setIsUpdate", [](Settings &s) { s.setIsUpdate(false); });
    row("setPreferredAudioInput", [](Settings &s) { s.setPreferredAudioInput("Mic"); });
    row("setPreferredAudioOutput", [](Settings &s) { s.setPreferredAudioOutput("Speaker"); });
    row("setSdpSemantics", [](Settings &s) { s.setSdpSemantics(1); });
    row("saveGeometry", [](Settings &s) {
        QWidget w;
        w.setObjectName("probeWindow");
        s.saveGeometry(&w);
    });
    row("setSessionId", [](Settings &s) { s.setSessionId("id"); });
    row("setSessionOtc", [](Settings &s) { s.setSessionOtc("otc"); });
    // Without a stored session the clearing would have nothing to empty, so an id is put there
    // first.
    row(
        "clearSession", [](Settings &s) { s.clearSession(); },
        [](Settings &s) { s.setSessionId("id"); });
    row("setCollapseType", [](Settings &s) { s.setCollapseType(1); });
    row("setAutoCollapse", [](Settings &s) { s.setAutoCollapse(true); });
    row("setCollapseTimeout", [](Settings &s) { s.setCollapseTimeout(60); });
    row("setPasswordRequestOnMinimizing",
        [](Settings &s) { s.setPasswordRequestOnMinimizing(false); });
    row("setIsUsedStreamer", [](Settings &s) { s.setIsUsedStreamer(true); });
    row("setStreamerSharedDirPath", [](Settings &s) { s.setStreamerSharedDirPath("/srv"); });
    row("addServer", [](Settings &s) { s.addServer("a.example.org"); });
    // Names a built-in entry: removing it changes the list, which is then stored although no
    // "servers" key existed.
    row("removeServer", [](Settings &s) { s.removeServer("chat.example.org"); });
    row("updateServer", [](Settings &s) { s.updateServer("chat.example.org", "a.example.org"); });
    row("rememberFile", [file](Settings &s) { s.rememberFile(QFileInfo(file)); });
    // Needs a record in place, because clearing an empty store would leave the file unchanged and
    // fail the comparison.
    row(
        "clearFiles", [](Settings &s) { s.clearFiles(); },
        [file](Settings &s) { s.rememberFile(QFileInfo(file)); });
}

void TestSettings::everyWriteIsOnDiskAndOwnerOnly()
{
    QFETCH(Operation, prepare);
    QFETCH(Operation, write);
    QVERIFY(writeFile(files.filePath("remembered"), "content"));
    prepare(*settings);
    // Puts the prepared values on disk before the snapshot. Otherwise the difference found later
    // might come from the preparation and not from the write.
    settings->sync();
    const QString dir = storeDir();
    const QString file = settings->fileName();
    QVERIFY(QDir().mkpath(dir));
    // A row without preparation may have no file yet, and chmod() needs one.
    if (!QFile::exists(file))
        QVERIFY(writeFile(file, QByteArray()));
    // Opened up on purpose: the modes checked at the end can then only come from the write itself.
    QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    const QByteArray before = onDisk();

    write(*settings);
    // Neither sync() nor the event loop runs in between. QSettings by itself may put off writing
    // until the event loop runs, so a changed file proves that the method flushed its value.
    QVERIFY2(onDisk() != before, onDisk().constData());
    QCOMPARE(modeOf(dir), 0700);
    QCOMPARE(modeOf(file), 0600);
}

// What was written is what the next process reads, though this one never returned to its
// event loop and never destroyed the store.
void TestSettings::valuesSurviveTheProcess()
{
    // Writes a value other than the default for each entry where it can, then lets a second
    // process read the file. The store object stays alive meanwhile, so no destructor can do the
    // writing.
    const QString file = files.filePath("survivor");
    QVERIFY(writeFile(file, "hello"));
    QWidget window;
    // Must be the key that dumpSettings() looks up.
    window.setObjectName("probeWindow");
    window.setGeometry(30, 40, 200, 150);

    // Must be the id passed to the child below, or the child would look under other per-user keys.
    ServerParameters::instance()->setMyUserId(1234);
    Settings &s = *settings;
    s.setCurrentServer("wss://chat.example.org");
    s.setSessionId("S0123456789");
    s.setSessionOtc("otc-1");
    s.setLastConnectedServer("wss://chat.example.org");
    s.setLanguage("Russian");
    s.setIsUpdate(false);
    s.setPreferredAudioInput("Mic");
    s.setPreferredAudioOutput("Speaker");
    s.setSdpSemantics(0);
    s.removeServer("chat.example.org");
    s.removeServer("chat.example.net"); // an empty list must come back empty, not built-in
    s.saveGeometry(&window);
    s.setCollapseType(1);
    s.setAutoCollapse(true);
    s.setCollapseTimeout(45);
    s.setPasswordRequestOnMinimizing(false);
    s.setIsUsedStreamer(true);
    // A letter outside ASCII has to survive both the settings file and the JSON on the way back.
    s.setStreamerSharedDirPath("/srv/ш");
    s.rememberFile(QFileInfo(file));

    QProcess child;
    // The child is this same executable. It inherits XDG_CONFIG_HOME from the environment and so
    // opens the parent's sandbox file.
    child.start(QCoreApplication::applicationFilePath(), {"--dump", "1234", file});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    const QByteArray output = child.readAllStandardOutput();
    // Output that is no JSON gives an empty object, and the check below then prints the raw text.
    const QJsonObject dump = QJsonDocument::fromJson(output).object();
    QVERIFY2(!dump.isEmpty(), output.constData());

    // Holds what the getters return, not the raw values: type 1 is true, 45 seconds are 45000.
    const QJsonObject expected{
        {"servers", QJsonArray()},
        {"currentServer", "wss://chat.example.org"},
        {"lastConnectedServer", "wss://chat.example.org"},
        {"language", "Russian"},
        {"isUpdate", false},
        {"prefferedAudioInput", "Mic"},
        {"prefferedAudioOutput", "Speaker"},
        {"sdpSemantics", 0},
        {"geometry", QString::fromLatin1(window.saveGeometry().toBase64())},
        {"sessionId", "S0123456789"},
        {"sessionOtc", "otc-1"},
        {"collapseType", true},
        {"autoCollapse", true},
        {"collapseTimeout", 45000},
        {"passwordRequestOnMinimizing", false},
        {"isUsedStreamer", true},
        {"streamerSharedDirPath", "/srv/ш"},
        {"fileHash", "5d41402abc4b2a76b9719d911017c592"},
        {"fileModified", QFileInfo(file).lastModified().toString(Qt::TextDate)},
        {"fileSize", 5},
    };
    // Goes through the expected entries only, so a value added to dumpSettings() is not checked
    // until it is listed above too. A failure names the key and prints the whole dump.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QVERIFY2(dump.value(it.key()) == it.value(),
                 qPrintable(it.key() + ": " + QJsonDocument(dump).toJson()));
}

int main(int argc, char **argv)
{
    // Decided before the sandbox is made: the child must keep the directory it inherited and not
    // get a new, empty one.
    if (argc == 4 && qstrcmp(argv[1], "--dump") == 0)
        return dumpSettings(argc, argv);

    // QSettings fixes its directories at first use: the sandbox goes in before anything.
    QTemporaryDir configHome;
    // Without a sandbox the tests would clear the real settings of whoever runs them, so the run
    // ends here.
    if (!configHome.isValid())
        return 1;
    // Besides steering QSettings in this process, the variable is passed on to the --dump child.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    // The organisation-wide file, which a store with fallbacks would consult.
    writeFile(configHome.filePath("Korvain.conf"), "[General]\nlanguage=Russian\nisUpdate=false\n");

    // The geometry tests create widgets, which need a QApplication and not just a core one.
    QApplication app(argc, argv);
    setNames();
    // Declared after the temporary directory and so destroyed before it; the store's directory
    // exists for as long as the tests do.
    TestSettings test(configHome.path());
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings.moc"
