#include "calls/AudioDeviceSnapshot.h"

#include "calls/AlsaConfiguration.h"

#include <QAudioSystemFactoryInterface>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QPluginLoader>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

// What changes with a file's identity or content. A socket made anew may take the inode number
// of the one before it: its times tell them apart. Links are followed: a drop-in that links to a
// packaged file changes with it.
void addStatus(QDataStream &out, int directory, const char *path)
{
    struct stat info;
    if (::fstatat(directory, path, &info, 0) != 0) {
        out << qint32(-1);
        return;
    }
    out << quint32(info.st_mode) << quint64(info.st_dev) << quint64(info.st_ino)
        << quint64(info.st_rdev) << qint64(info.st_size) << qint64(info.st_mtim.tv_sec)
        << qint64(info.st_mtim.tv_nsec) << qint64(info.st_ctim.tv_sec)
        << qint64(info.st_ctim.tv_nsec);
}

void addStatus(QDataStream &out, const char *path)
{
    addStatus(out, AT_FDCWD, path);
}

// A file edited in place leaves its folder's status as it was: every entry's own counts.
void addDirectory(QDataStream &out, const QByteArray &path)
{
    addStatus(out, path.constData());
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return;
    std::vector<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    // The order of readdir is the file system's.
    std::sort(names.begin(), names.end());
    for (const QByteArray &name : names) {
        out << name;
        addStatus(out, ::dirfd(dir), name.constData());
    }
    ::closedir(dir);
}

void addContent(QDataStream &out, const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        out << qint32(-1);
        return;
    }
    // Kernel lists have no size to stat: read until the end.
    char chunk[4096];
    QByteArray content;
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0 && content.size() < (1 << 20);)
        content.append(chunk, int(got));
    ::close(fd);
    out << content;
}

// The audio plug-ins whose own listing is cheap: every one but ALSA's, which the places above
// stand for. Found once, as Qt finds them; a plug-in is one shared instance per process, so
// these are the very objects Qt lists through.
struct Plugins {
    QMutex lock;
    bool found = false;
    QList<QAudioSystemFactoryInterface *> listers;
    QList<QPluginLoader *> loaders; // kept for the life of the process, as Qt keeps its own

    QList<QAudioSystemFactoryInterface *> get()
    {
        QMutexLocker locker(&lock);
        if (found)
            return listers;
        found = true;
        QSet<QString> keys;
        for (const QString &path : QCoreApplication::libraryPaths()) {
            const QDir dir(path + QStringLiteral("/audio"));
            for (const QString &file : dir.entryList(QDir::Files)) {
                auto *loader = new QPluginLoader(dir.filePath(file));
                // Not tied to the thread that happens to ask first, which may end.
                if (QCoreApplication::instance())
                    loader->moveToThread(QCoreApplication::instance()->thread());
                const QJsonObject meta = loader->metaData();
                if (meta.value(QStringLiteral("IID")).toString() !=
                    QLatin1String(QAudioSystemFactoryInterface_iid)) {
                    delete loader;
                    continue;
                }
                const QJsonArray pluginKeys = meta.value(QStringLiteral("MetaData"))
                                                  .toObject()
                                                  .value(QStringLiteral("Keys"))
                                                  .toArray();
                bool known = pluginKeys.isEmpty();
                for (const QJsonValue &key : pluginKeys)
                    known = known || key.toString() == QLatin1String("alsa") ||
                            keys.contains(key.toString());
                auto *lister =
                    known ? nullptr
                          : qobject_cast<QAudioSystemFactoryInterface *>(loader->instance());
                if (!lister) {
                    delete loader;
                    continue;
                }
                for (const QJsonValue &key : pluginKeys)
                    keys.insert(key.toString());
                listers << lister;
                loaders << loader;
            }
        }
        return listers;
    }
};

Plugins &plugins()
{
    static auto *instance = new Plugins; // plug-ins are never unloaded either
    return *instance;
}

QString environment(const char *name, const QString &otherwise = QString())
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? otherwise : value;
}

} // namespace

// What the ALSA configuration was found to read, with the status of all of it taken before it
// was read: any change since shows as another status.
struct AudioDeviceSnapshot::Alsa {
    QMutex lock;
    AlsaConfiguration found;
    QByteArray status;
    quint64 readings = 0;
    QByteArray snapshot; // the status, told apart from any other reading's

    QByteArray current(const Places &places);
};

namespace {
QByteArray statusOf(const AlsaConfiguration &found)
{
    QByteArray status;
    QDataStream out(&status, QIODevice::WriteOnly);
    for (const QString &file : found.files)
        addStatus(out, QFile::encodeName(file).constData());
    for (const QString &directory : found.directories)
        addDirectory(out, QFile::encodeName(directory));
    for (const QString &content : found.contents)
        addContent(out, QFile::encodeName(content).constData());
    return status;
}
} // namespace

QByteArray AudioDeviceSnapshot::Alsa::current(const Places &places)
{
    QMutexLocker locker(&lock);
    if (readings > 0 && statusOf(found) == status)
        return snapshot;
    // Read until a reading finds what the one before it found, the status taken between the
    // two: a file changed while it was read then shows as changed at the next check.
    AlsaConfiguration read = AlsaConfiguration::read(places.alsa, places.alsaCards);
    status.clear();
    for (int round = 0; round < 4; ++round) {
        const QByteArray before = statusOf(read);
        AlsaConfiguration again = AlsaConfiguration::read(places.alsa, places.alsaCards);
        const bool settled = again == read;
        read = std::move(again);
        if (settled) {
            status = before;
            break;
        }
    }
    found = std::move(read);
    ++readings;
    // Every reading is a change: what it found may differ where the status cannot tell.
    snapshot.clear();
    QDataStream(&snapshot, QIODevice::WriteOnly) << readings << status;
    return snapshot;
}

AudioDeviceSnapshot::Places AudioDeviceSnapshot::Places::ofThisSystem()
{
    Places places;
    const QString home = environment("HOME", QDir::homePath());
    const QString config = environment("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));

    // The cards: their device nodes and the kernel's list of them.
    places.directories << QStringLiteral("/dev/snd");
    places.contents << QStringLiteral("/proc/asound/cards");

    // ALSA's configuration, read for what it loads and includes, per card as well.
    places.alsa = AlsaConfiguration::tops();
    places.alsaCards = QStringLiteral("/proc/asound/cards");

    // The sound server, which ALSA's default device is routed to while it runs: its sockets
    // (a new server makes a new one) and what tells clients where it is.
    for (const QString &server :
         environment("PULSE_SERVER").split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString path = server.startsWith(QLatin1String("unix:")) ? server.mid(5) : server;
        if (path.startsWith(QLatin1Char('/')))
            places.files << path;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        places.files << runtime + QStringLiteral("/pulse/native");
    const QString pulseRuntime = qEnvironmentVariable("PULSE_RUNTIME_PATH");
    if (!pulseRuntime.isEmpty())
        places.files << pulseRuntime + QStringLiteral("/native");
    places.files << QStringLiteral("/run/pulse/native");
    const QString clientConfig = qEnvironmentVariable("PULSE_CLIENTCONFIG");
    if (!clientConfig.isEmpty())
        places.files << clientConfig;
    places.files << config + QStringLiteral("/pulse/client.conf")
                 << home + QStringLiteral("/.pulse/client.conf")
                 << QStringLiteral("/etc/pulse/client.conf");
    places.directories << QStringLiteral("/etc/pulse/client.conf.d");
    return places;
}

AudioDeviceSnapshot::AudioDeviceSnapshot(Places places, bool plugins)
    : places(std::move(places))
    , plugins(plugins)
    , alsa(new Alsa)
{
}

AudioDeviceSnapshot::~AudioDeviceSnapshot() = default;

QByteArray AudioDeviceSnapshot::take(QAudio::Mode mode) const
{
    QByteArray snapshot;
    QDataStream out(&snapshot, QIODevice::WriteOnly);
    for (const QString &file : places.files)
        addStatus(out, QFile::encodeName(file).constData());
    for (const QString &directory : places.directories)
        addDirectory(out, QFile::encodeName(directory));
    for (const QString &content : places.contents)
        addContent(out, QFile::encodeName(content).constData());
    if (!places.alsa.isEmpty())
        out << alsa->current(places);
    if (plugins) {
        for (QAudioSystemFactoryInterface *lister : ::plugins().get())
            out << lister->availableDevices(mode);
    }
    return snapshot;
}
