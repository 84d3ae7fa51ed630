/*
 * Opens the per-user runtime directory once, checks the open directory itself, and reaches its
 * entries through that descriptor. The constructor walks the path, checks owner and mode, then
 * picks a textual anchor for callers that need a path, such as a local socket. If a check fails it
 * returns early and the object is unusable: filePath() then gives an empty string and openFile()
 * gives -1. The checks are done only on Linux.
 */
#include "platform/RuntimeDirectory.h"

#include "platform/Logging.h"

#include <QFile>
#include <QList>
#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_LINUX
namespace {

// The kernel's own limit on symlinks in one lookup.
constexpr int MaxSymlinks = 40;

// Owns one file descriptor and closes it on every way out of a scope; -1 means none. Copying is
// deleted because two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : fd(fd)
    {
    }
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    void reset(int next = -1)
    {
        if (fd != -1)
            ::close(fd);
        fd = next;
    }
    // Hands the descriptor to the caller, who must close it from then on.
    int release()
    {
        const int kept = fd;
        fd = -1;
        return kept;
    }
    int fd;
};

// Empty names and "." are dropped, so "/run//user/./7" gives run, user, 7. ".." is kept, since
// after a symlink only the directory really reached can tell its parent.
QList<QByteArray> components(const QByteArray &path)
{
    QList<QByteArray> names;
    for (const QByteArray &name : path.split('/')) {
        if (!name.isEmpty() && name != ".")
            names.append(name);
    }
    return names;
}

int openRoot()
{
    return ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Walks the path one name at a time. A symlink is followed only when root or we own it: another
// user's could lead us into a directory of their choosing.
int openWithoutForeignSymlinks(const QByteArray &path)
{
    // A relative path would depend on the working directory, so it is refused.
    if (!path.startsWith('/'))
        return -1;
    Descriptor directory(openRoot());
    QList<QByteArray> pending = components(path);
    int followed = 0;
    while (directory.fd != -1 && !pending.isEmpty()) {
        const QByteArray name = pending.takeFirst();
        // O_NOFOLLOW makes this fail on a symlink, but a missing name or a plain file fails too;
        // the checks below let only a symlink go on.
        const int next = ::openat(directory.fd, name.constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next != -1) {
            directory.reset(next);
            continue;
        }
        // The link itself, so that its owner and its target are read from the same one.
        Descriptor link(::openat(directory.fd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (link.fd == -1 || ::fstat(link.fd, &status) != 0 || !S_ISLNK(status.st_mode))
            return -1;
        // The count also ends loops of links: the 41st is refused.
        if ((status.st_uid != 0 && status.st_uid != ::geteuid()) || ++followed > MaxSymlinks)
            return -1;
        char target[PATH_MAX];
        // The empty name reads the link that is already open. readlinkat adds no null and cuts a
        // long target silently, so a completely filled buffer counts as too long.
        const ssize_t length = ::readlinkat(link.fd, "", target, sizeof target);
        if (length <= 0 || length >= static_cast<ssize_t>(sizeof target))
            return -1;
        const QByteArray to(target, static_cast<int>(length));
        // The target's names go before those still to walk. With /var/run pointing to "/run", the
        // path /var/run/user leaves "user" pending, which becomes run, user, starting again from
        // the root. A relative target carries on from the directory holding the link.
        pending = components(to) + pending;
        if (to.startsWith('/'))
            directory.reset(openRoot());
    }
    return directory.release();
}

// Device and inode together identify a file; an inode number alone can recur on another
// filesystem.
bool sameFile(const struct stat &one, const struct stat &other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

} // namespace
#endif

RuntimeDirectory::RuntimeDirectory()
    : RuntimeDirectory(qgetenv("XDG_RUNTIME_DIR"))
{
}

RuntimeDirectory::RuntimeDirectory(const QByteArray &path)
{
#ifdef Q_OS_LINUX
    if (path.isEmpty())
        return;
    Descriptor directory(openWithoutForeignSymlinks(path));
    struct stat status {};
    if (directory.fd == -1 || ::fstat(directory.fd, &status) != 0 || !S_ISDIR(status.st_mode)) {
        qCWarning(lcPlatform) << "RuntimeDirectory: not a directory reached safely:"
                              << QFile::decodeName(path);
        return;
    }
    // The mask leaves out the file type and special bits. The match is exact, so 0750 is refused
    // and so is 0500.
    if (status.st_uid != ::geteuid() || (status.st_mode & 0777) != 0700) {
        qCWarning(lcPlatform) << "RuntimeDirectory: not ours alone (owner and mode 0700):"
                              << QFile::decodeName(path);
        return;
    }
    // Paths through the open directory stay on it; without /proc the checked path has to do.
    struct stat named {};
    const QString throughDescriptor = QStringLiteral("/proc/self/fd/%1").arg(directory.fd);
    // Comparing with the open directory shows that the /proc entry exists and really leads there.
    if (::stat(QFile::encodeName(throughDescriptor).constData(), &named) == 0 &&
        sameFile(named, status)) {
        // This text contains the descriptor's number, so it holds only in this process and while
        // the descriptor stays open.
        anchor = throughDescriptor;
    } else if (::stat(path.constData(), &named) == 0 && sameFile(named, status)) {
        anchor = QFile::decodeName(path);
    } else {
        return;
    }
    // From here the destructor closes it; on the early returns the local Descriptor does.
    descriptor = directory.release();
#else
    Q_UNUSED(path)
#endif
}

RuntimeDirectory::~RuntimeDirectory()
{
#ifdef Q_OS_LINUX
    if (descriptor != -1)
        ::close(descriptor);
#endif
}

QString RuntimeDirectory::filePath(const QString &name) const
{
    Q_ASSERT(!name.contains(QLatin1Char('/')));
    return isUsable() ? anchor + QLatin1Char('/') + name : QString();
}

int RuntimeDirectory::openFile(const QString &name) const
{
    Q_ASSERT(!name.contains(QLatin1Char('/')));
#ifdef Q_OS_LINUX
    if (!isUsable())
        return -1;
    // Without O_EXCL an existing file is opened as it is, and 0600 applies only to a new one.
    // O_CLOEXEC matters for locking: a program we start would otherwise inherit the descriptor and
    // could keep a flock alive after we exit.
    Descriptor file(::openat(descriptor, QFile::encodeName(name).constData(),
                             O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat status {};
    // A FIFO or device under that name is refused as well.
    if (file.fd == -1 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode))
        return -1;
    return file.release();
#else
    Q_UNUSED(name)
    return -1;
#endif
}
