#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class RuntimeDirectory;

// The single-instance guard's way through the per-user runtime directory. The running instance
// holds a lock file there (flock: the kernel lets it go when the process dies, however it dies)
// and listens on a local socket beside it; a later start that finds the lock held connects and
// sends one request byte, and the running instance emits `requested`.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    enum class Claim { Taken, HeldElsewhere, Failed };

    // Null when there is no usable runtime directory.
    static std::unique_ptr<InstanceChannel> open(const QString &name, QObject *parent = nullptr);
    ~InstanceChannel() override;

    // The entries' names in the runtime directory, for a guard called `name`.
    static QString lockFileName(const QString &name);
    static QString socketName(const QString &name);

    bool isRunningInstance() const;
    // True when another instance holds the lock; it has been asked to come to the front.
    bool askRunningInstance();
    // Takes the lock and listens. `error` says why on Failed.
    Claim claim(QString *error);
    // Stops listening and lets the lock go.
    void release();

signals:
    void requested();

private:
    InstanceChannel(std::unique_ptr<RuntimeDirectory> directory, const QString &name,
                    QObject *parent);

    enum class LockState { Free, Held, Failed };
    LockState probeLock();
    bool sendRequest();
    void acceptRequests();
    void readRequest(QLocalSocket *socket);

    std::unique_ptr<RuntimeDirectory> directory;
    const QString lockFile;
    const QString socketPath;
    int lockDescriptor = -1;
    bool locked = false;
    QLocalServer *server = nullptr;
};
