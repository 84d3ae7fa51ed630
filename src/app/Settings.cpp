/*
 * Reads and writes the client's persistent settings on top of QSettings, in three kinds of keys:
 * global names, keys derived from the current server, and keys prefixed with the logged-in user's
 * id. Getters look the value up on each call and supply a default when nothing is stored. Changes
 * end in persist(), which first restricts the file to its owner and then syncs it, either through
 * write() for one value or after several setValue() calls that belong together. The server and
 * user keys are computed at the moment of the call, so the current server and the own user id must
 * be set before the values that depend on them are touched.
 */
#include "app/Settings.h"

#include "app/BuiltIns.h"
#include "app/ServerParameters.h"
#include "core/crypto/ZD_Crypt.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QWidget>

#include <limits>

namespace {

Q_LOGGING_CATEGORY(lcSettings, "korvain.settings")

const QString ServersKey = QStringLiteral("servers");
// Records lie under "files/<md5 of the path>/hash", "/modified" and "/size"; the common group lets
// clearFiles() drop them in one call.
const QString FilesGroup = QStringLiteral("files");

} // namespace

namespace KorvainSettings {

Settings *Settings::instance()
{
    // Never deleted: pages, the connection and the calls keep the pointer until the process ends.
    static Settings *settings = new Settings();
    return settings;
}

// Both pointers are borrowed singletons, so the destructor has nothing to release.
Settings::Settings()
    : crypt(ZD_Crypt::instance())
    , params(ServerParameters::instance())
{
    // Lookups stay within this one store: a system-wide or organisation-wide entry can neither
    // replace a default nor make contains() true in servers().
    setFallbacksEnabled(false);
}

Settings::~Settings() = default;

QString Settings::serverKey() const
{
    // Hashing also keeps the slashes of an address out of the key, where QSettings would take them
    // for group separators. After setCurrentServer() the same call gives another key, so session
    // values written too early land under the previous server.
    return crypt->toHex(crypt->sha256Salted(currentServer().toLocal8Bit()));
}

// While the own id is 0, as before log-in, values go under keys such as "0autoCollapse" and are
// not seen once the real id is set.
QString Settings::userKey(const QString &name) const
{
    // Key names never begin with a digit, so the ids 12 and 123 cannot produce the same key.
    return QString::number(params->myUserId()) + name;
}

QString Settings::fileKey(const QFileInfo &file) const
{
    // The path itself is hashed, not the content: a moved file, or one reached through another
    // path, gets a record of its own.
    return FilesGroup + QLatin1Char('/') +
           crypt->toHex(crypt->md5(file.absoluteFilePath().toLocal8Bit()));
}

void Settings::write(const QString &key, const QVariant &value)
{
    setValue(key, value);
    persist();
}

// The INI file is written lazily and this object is never destroyed, so nothing would flush
// the last writes; and the file holds the session id and one-time code.
void Settings::persist()
{
    protectFile();
    sync();
}

// Makes the file owner-only before any content lands in it: QSettings rewrites it through
// QSaveFile, which keeps the permissions of an existing file.
void Settings::protectFile() const
{
#ifdef Q_OS_UNIX
    const QFileInfo info(fileName());
    const QString dir = info.absolutePath();
    QDir().mkpath(dir);
    // The execute bit is what lets the owner enter the directory; without it the file inside could
    // not be opened.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile file(info.absoluteFilePath());
    // NewOnly makes the open fail if the file has appeared since the check, so existing settings
    // are never truncated here.
    if (!file.exists())
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly); // empty until sync() writes it
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
#endif
}

QStringList Settings::servers() const
{
    qCInfo(lcSettings) << "QStringList KorvainSettings::Settings::servers() const";
    // A stored empty list is the user's choice and stays empty.
    if (contains(ServersKey))
        return value(ServersKey).toStringList();
    return BuiltIns::defaultServers();
}

void Settings::addServer(const QString &server)
{
    qCInfo(lcSettings) << "void KorvainSettings::Settings::addServer(const QString&)" << server;
    // On a store without a list this starts from the built-in defaults, so the first edit saves
    // them along with the new entry.
    QStringList list = servers();
    if (!list.contains(server))
        list << server;
    write(ServersKey, list);
}

void Settings::removeServer(const QString &server)
{
    qCInfo(lcSettings) << "void KorvainSettings::Settings::removeServer(const QString&)" << server;
    QStringList list = servers();
    // An unknown server leaves the list as it was, but the write still stores it, after which the
    // built-in defaults no longer apply.
    list.removeOne(server);
    write(ServersKey, list);
}

void Settings::updateServer(const QString &oldServer, const QString &newServer)
{
    qCInfo(lcSettings)
        << "void KorvainSettings::Settings::updateServer(const QString&, const QString&)"
        << oldServer << newServer;
    QStringList list = servers();
    const int at = list.indexOf(oldServer);
    if (at < 0) {
        list << newServer;
    } else if (newServer != oldServer) { // an edit confirmed unchanged keeps its entry
        // With the list A, B, C, changing B to D gives A, D, C, while changing B to C gives A, C.
        if (list.contains(newServer))
            list.removeAt(at); // no duplicate arises
        else
            list[at] = newServer;
    }
    write(ServersKey, list);
}

QString Settings::currentServer() const
{
    return value(QStringLiteral("currentServer"), QString()).toString();
}

void Settings::setCurrentServer(const QString &server)
{
    write(QStringLiteral("currentServer"), server);
}

QString Settings::lastConnectedServer() const
{
    return value(QStringLiteral("lastConnectedServer"), QString()).toString();
}

void Settings::setLastConnectedServer(const QString &server)
{
    write(QStringLiteral("lastConnectedServer"), server);
}

QString Settings::language() const
{
    return value(QStringLiteral("language"), QStringLiteral("English")).toString();
}

void Settings::setLanguage(const QString &language)
{
    write(QStringLiteral("language"), language);
}

bool Settings::isUpdate() const
{
    return value(QStringLiteral("isUpdate"), true).toBool();
}

void Settings::setIsUpdate(bool update)
{
    write(QStringLiteral("isUpdate"), update);
}

QString Settings::preferredAudioInput() const
{
    // The spelling of this key is part of the stored data: getter and setter must agree, and
    // altering it would lose saved choices.
    return value(QStringLiteral("prefferedAudioInput"), QString()).toString();
}

void Settings::setPreferredAudioInput(const QString &name)
{
    write(QStringLiteral("prefferedAudioInput"), name);
    // Emitted after the write, so a slot that reads the setting back gets the new name; it also
    // fires when the name is unchanged.
    emit preferredAudioInputChanged(name);
}

QString Settings::preferredAudioOutput() const
{
    return value(QStringLiteral("prefferedAudioOutput"), QString()).toString();
}

void Settings::setPreferredAudioOutput(const QString &name)
{
    write(QStringLiteral("prefferedAudioOutput"), name);
    emit preferredAudioOutputChanged(name);
}

int Settings::sdpSemantics() const
{
    return value(QStringLiteral("sdpSemantics"), 2).toInt();
}

void Settings::setSdpSemantics(int semantics)
{
    write(QStringLiteral("sdpSemantics"), semantics);
}

void Settings::saveGeometry(QWidget *widget)
{
    Q_ASSERT(widget);
    // QSettings refuses an empty key; a nameless widget has no place in the store.
    if (widget->objectName().isEmpty())
        return;
    // The object name is a top-level key: widgets sharing a name share one geometry, and a name
    // such as "language" would overwrite that setting.
    write(widget->objectName(), widget->saveGeometry());
}

void Settings::restoreGeometry(QWidget *widget) const
{
    Q_ASSERT(widget);
    QByteArray geometry;
    if (!widget->objectName().isEmpty())
        geometry = value(widget->objectName()).toByteArray();
    // With nothing stored the array is empty, which Qt rejects, leaving the widget's geometry
    // alone.
    widget->restoreGeometry(geometry);
}

QString Settings::sessionId() const
{
    return value(serverKey(), QString()).toString();
}

void Settings::setSessionId(const QString &id)
{
    write(serverKey(), id);
}

QString Settings::sessionOtc() const
{
    return value(serverKey() + QLatin1String("otc"), QString()).toString();
}

void Settings::setSessionOtc(const QString &otc)
{
    write(serverKey() + QLatin1String("otc"), otc);
}

void Settings::clearSession()
{
    // Both values are emptied before a single persist(), so the file is synced once; an empty
    // value reads back like a missing one.
    const QString key = serverKey();
    setValue(key, QString());
    setValue(key + QLatin1String("otc"), QString());
    persist();
}

bool Settings::collapseType() const
{
    // Only a stored 1 gives true; 0, 2 or text give false.
    return value(userKey(QStringLiteral("collapseType")), 0).toInt() == 1;
}

void Settings::setCollapseType(int type)
{
    write(userKey(QStringLiteral("collapseType")), type);
}

bool Settings::autoCollapse() const
{
    return value(userKey(QStringLiteral("autoCollapse")), false).toBool();
}

void Settings::setAutoCollapse(bool on)
{
    write(userKey(QStringLiteral("autoCollapse")), on);
}

int Settings::collapseTimeout() const
{
    // The flag tells a missing or non-numeric value, which gives 30000, from a stored 0, which is
    // returned as 0.
    bool ok = false;
    const int milliseconds = value(userKey(QStringLiteral("collapseTimeout"))).toInt(&ok);
    return ok ? milliseconds : 30000;
}

// Takes seconds but stores milliseconds: 30 becomes 30000, and 3000000 would be 3000000000, so
// 2147483647 is stored.
void Settings::setCollapseTimeout(int seconds)
{
    // Clamped rather than overflowing; the settings page offers 5 to 300 seconds.
    const qint64 milliseconds = qBound<qint64>(
        std::numeric_limits<int>::min(), qint64(seconds) * 1000, std::numeric_limits<int>::max());
    write(userKey(QStringLiteral("collapseTimeout")), int(milliseconds));
}

bool Settings::passwordRequestOnMinimizing() const
{
    return value(userKey(QStringLiteral("passwordRequestOnMinimizing")), true).toBool();
}

void Settings::setPasswordRequestOnMinimizing(bool on)
{
    write(userKey(QStringLiteral("passwordRequestOnMinimizing")), on);
}

bool Settings::isUsedStreamer() const
{
    return value(userKey(QStringLiteral("isUsedStreamer")), false).toBool();
}

void Settings::setIsUsedStreamer(bool used)
{
    write(userKey(QStringLiteral("isUsedStreamer")), used);
}

QString Settings::streamerSharedDirPath() const
{
    return value(userKey(QStringLiteral("streamerSharedDirPath")), QString()).toString();
}

void Settings::setStreamerSharedDirPath(const QString &path)
{
    write(userKey(QStringLiteral("streamerSharedDirPath")), path);
}

// A file without a record gives empty strings and size 0; an empty hash is the sign that nothing
// was noted.
Settings::FileRecord Settings::fileRecord(const QFileInfo &file) const
{
    const QString key = fileKey(file);
    FileRecord record;
    record.hash = value(key + QLatin1String("/hash"), QString()).toString();
    record.modified = value(key + QLatin1String("/modified"), QString()).toString();
    record.size = value(key + QLatin1String("/size"), 0).toLongLong();
    return record;
}

void Settings::rememberFile(const QFileInfo &file)
{
    const QString key = fileKey(file);
    if (!value(key + QLatin1String("/hash"), QString()).toString().isEmpty())
        return;
    QFile content(file.absoluteFilePath());
    if (!content.open(QIODevice::ReadOnly))
        return;
    // Streamed, so that a large file is never held in memory whole.
    QCryptographicHash md5(QCryptographicHash::Md5);
    // A read error leaves before the first setValue(), so no partial hash is ever recorded and a
    // later call tries again.
    if (!md5.addData(&content))
        return;
    const QFileInfo now(file.absoluteFilePath()); // the caller's copy may hold older data
    setValue(key + QLatin1String("/hash"), crypt->toHex(md5.result()));
    setValue(key + QLatin1String("/modified"), now.lastModified().toString(Qt::TextDate));
    setValue(key + QLatin1String("/size"), now.size());
    persist();
}

void Settings::clearFiles()
{
    remove(FilesGroup);
    persist();
}

} // namespace KorvainSettings
