#pragma once

#include <QObject>
#include <QString>

#include <memory>

class InstanceChannel;
class QSharedMemory;
class QSystemSemaphore;
class QTimer;

// Lets one client process run at a time; a later start asks the running instance to come to the
// front and ends. Where the user has a runtime directory of their own, the running instance holds
// a lock file there and listens on a local socket beside it (nobody else can plant or hold
// either). Elsewhere it holds a one-byte shared segment whose byte a later start sets and the
// running instance polls.
class SingleApplicationGuard : public QObject {
    Q_OBJECT
public:
    explicit SingleApplicationGuard(const QString &key, QObject *parent = nullptr);
    ~SingleApplicationGuard() override;

    // Lowercase hex SHA-1 over the UTF-8 of key and suffix.
    static QString keyHash(const QString &key, const QString &suffix);

    // True when another process is the running instance; it has then been asked to come to the
    // front.
    bool isAnotherRunning();
    // True when this process is the running instance from now on.
    bool tryToRun();
    void release();

signals:
    void raiseAndShine();

public slots:
    void checkSharedMemory();

private:
    bool tryToRunInRuntimeDirectory();

    const QString key;
    const QString lockKey;
    const QString memoryKey;
    // Null where the runtime directory serves; the segment and its lock are made only without it.
    std::unique_ptr<InstanceChannel> channel;
    std::unique_ptr<QSharedMemory> sharedMemory;
    std::unique_ptr<QSystemSemaphore> lock;
    QTimer *pollTimer;
};
