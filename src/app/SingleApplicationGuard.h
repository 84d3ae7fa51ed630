#pragma once

#include <QObject>
#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>

class QTimer;

// Lets one client process run at a time. The running instance holds a one-byte shared segment;
// a later start sets the byte and ends, and the running instance, polling the byte, comes to the
// front.
class SingleApplicationGuard : public QObject {
    Q_OBJECT
public:
    explicit SingleApplicationGuard(const QString &key, QObject *parent = nullptr);
    ~SingleApplicationGuard() override;

    // Lowercase hex SHA-1 over the UTF-8 of key and suffix.
    static QString keyHash(const QString &key, const QString &suffix);

    // True when another process holds the segment; that process has then been asked to come to
    // the front.
    bool isAnotherRunning();
    // True when this process is the running instance from now on.
    bool tryToRun();
    void release();

signals:
    void raiseAndShine();

public slots:
    void checkSharedMemory();

private:
    const QString key;
    const QString lockKey;
    const QString memoryKey;
    QSharedMemory sharedMemory;
    QSystemSemaphore lock;
    QTimer *pollTimer;
};
