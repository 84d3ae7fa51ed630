/*
 * Lets one process hold the claim to a name and lets later starts signal it. Claiming takes the
 * lock first and only then replaces the socket, so holding the lock is what gives the right to
 * touch the socket's path. A later start tries the socket first and looks at the lock only when
 * nobody answers, which tells a holder still starting up from no holder at all. The lock's
 * descriptor is opened on first need, shared by probing and claiming, and kept until destruction.
 */
#include "platform/InstanceChannel.h"

#include "platform/Logging.h"
#include "platform/RuntimeDirectory.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/file.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {
// Both ends rely on this value: sendRequest writes it and readRequest looks for it.
constexpr char Request = 1;
// Bounds on talking to a running instance of our own; never reached when it is alive.
constexpr int SocketTimeout = 2000;
// A holder of the lock that does not listen yet is between the two steps of its claim.
constexpr int StartupRetries = 50;
// In milliseconds. Up to 51 attempts have 50 sleeps between them: 50 × 20 = 1000 ms, plus the time
// the attempts take.
constexpr unsigned long StartupRetryInterval = 20;

// Reads errno, so it has to be called before another call can overwrite the failure.
QString systemError(const char *what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(errno));
}

#ifdef Q_OS_UNIX
// The array must also hold the terminating null: with 108 bytes, as on Linux, the longest path
// that fits is 107.
constexpr int SocketPathLimit = sizeof(sockaddr_un{}.sun_path);

// 0, or errno.
int lockNow(int fd)
{
    // LOCK_NB makes a held lock an immediate EWOULDBLOCK instead of a wait. The lock belongs to
    // the open file, so closing its last descriptor drops it too.
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

void unlock(int fd)
{
    ::flock(fd, LOCK_UN);
}

void closeFile(int fd)
{
    ::close(fd);
}
#else
// Never reached: there is no runtime directory to open there.
constexpr int SocketPathLimit = 0;
int lockNow(int)
{
    return EBADF;
}
void unlock(int) {}
void closeFile(int) {}
#endif
} // namespace

std::unique_ptr<InstanceChannel> InstanceChannel::open(const QString &name, QObject *parent)
{
    auto directory = std::make_unique<RuntimeDirectory>();
    if (!directory->isUsable())
        return nullptr;
    // Encoded first because the limit counts bytes, not characters.
    const QByteArray socketPath = QFile::encodeName(directory->filePath(socketName(name)));
    if (socketPath.size() >= SocketPathLimit) {
        qCWarning(lcPlatform) << "InstanceChannel: the runtime directory's path is too long for a "
                                 "local socket";
        return nullptr;
    }
    // The constructor is private, out of reach for std::make_unique.
    return std::unique_ptr<InstanceChannel>(
        new InstanceChannel(std::move(directory), name, parent));
}

// socketPath reads the member `directory`, as `runtime` has been moved from by then; `directory`
// must stay declared before it.
InstanceChannel::InstanceChannel(std::unique_ptr<RuntimeDirectory> runtime, const QString &name,
                                 QObject *parent)
    : QObject(parent)
    , directory(std::move(runtime))
    , lockFile(lockFileName(name))
    , socketPath(directory->filePath(socketName(name)))
{
}

InstanceChannel::~InstanceChannel()
{
    // The socket's path runs through the open directory: remove it while that is still open.
    release();
    if (lockDescriptor != -1)
        closeFile(lockDescriptor);
}

QString InstanceChannel::lockFileName(const QString &name)
{
    return QStringLiteral("korvain-%1.lock").arg(name);
}

QString InstanceChannel::socketName(const QString &name)
{
    return QStringLiteral("korvain-%1.socket").arg(name);
}

// A server exists only between a successful claim and release(); a failed claim removes it again.
bool InstanceChannel::isRunningInstance() const
{
    return server != nullptr;
}

// False means that no holder was found or the lock could not be examined, and the caller may go on
// to claim().
bool InstanceChannel::askRunningInstance()
{
    for (int attempt = 0;; ++attempt) {
        if (sendRequest())
            return true;
        if (probeLock() != LockState::Held)
            return false;
        // The lock is still held, so another instance exists even if it is silent. The answer
        // stays true.
        if (attempt == StartupRetries) {
            qCWarning(lcPlatform) << "InstanceChannel: the running instance does not answer";
            return true;
        }
        QThread::msleep(StartupRetryInterval);
    }
}

// `error` must point to a string; it is written only on Failed. Calling again after HeldElsewhere
// reuses the open descriptor.
InstanceChannel::Claim InstanceChannel::claim(QString *error)
{
    if (isRunningInstance())
        return Claim::Taken;
    if (lockDescriptor == -1)
        lockDescriptor = directory->openFile(lockFile);
    if (lockDescriptor == -1) {
        *error = systemError("cannot open the lock file");
        return Claim::Failed;
    }
    const int refused = lockNow(lockDescriptor);
    if (refused == EWOULDBLOCK)
        return Claim::HeldElsewhere;
    if (refused != 0) {
        // systemError reads errno, so the saved code goes back there first.
        errno = refused;
        *error = systemError("cannot lock the lock file");
        return Claim::Failed;
    }
    // Set before listening, so that release() also gives the lock back when listen() fails.
    locked = true;

    // Whatever socket is there was left by an instance that no longer holds the lock.
    QLocalServer::removeServer(socketPath);
    server = new QLocalServer(this);
    connect(server, &QLocalServer::newConnection, this, &InstanceChannel::acceptRequests);
    if (!server->listen(socketPath)) {
        *error = server->errorString();
        // Only after the error text is copied: this deletes the server it comes from.
        release();
        return Claim::Failed;
    }
    return Claim::Taken;
}

// The socket goes before the lock. In the other order a new instance could claim and listen in
// between, and closing our server would then remove its socket file. The lock file stays on disk
// and its descriptor open, ready for another claim.
void InstanceChannel::release()
{
    if (server) {
        server->close();
        delete server;
        server = nullptr;
    }
    if (locked) {
        unlock(lockDescriptor);
        locked = false;
    }
}

// Tests by taking the lock and giving it straight back. Not to be called while we hold the claim:
// locking our own descriptor again succeeds, and the unlock would then drop it.
InstanceChannel::LockState InstanceChannel::probeLock()
{
    if (lockDescriptor == -1)
        lockDescriptor = directory->openFile(lockFile);
    if (lockDescriptor == -1)
        return LockState::Failed;
    const int refused = lockNow(lockDescriptor);
    if (refused == 0) {
        unlock(lockDescriptor);
        return LockState::Free;
    }
    return refused == EWOULDBLOCK ? LockState::Held : LockState::Failed;
}

// True once connected, whatever becomes of the write. The waits let the byte leave before the
// local socket object is destroyed.
bool InstanceChannel::sendRequest()
{
    QLocalSocket socket;
    socket.connectToServer(socketPath, QIODevice::WriteOnly);
    if (!socket.waitForConnected(SocketTimeout))
        return false;
    socket.write(&Request, 1);
    socket.waitForBytesWritten(SocketTimeout);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(SocketTimeout);
    return true;
}

void InstanceChannel::acceptRequests()
{
    // One signal may stand for several waiting connections, so take them until none is left.
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // The sockets are the server's children; without this, closed ones would pile up until the
        // server goes.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The byte may have arrived before readyRead was connected, and no further signal need
        // come for it.
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

// Several request bytes in one read give a single signal; other bytes are ignored.
void InstanceChannel::readRequest(QLocalSocket *socket)
{
    if (socket->readAll().contains(Request))
        emit requested();
}
