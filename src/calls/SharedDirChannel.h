#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class QFileSystemWatcher;

namespace Calls {

// JSON files in a directory shared with the streamer program: each request is written as
// "<send>.json" (through "tmp<send>", renamed), each reply or event is read from
// "<receive>.json" and deleted.
class SharedDirChannel : public QObject {
    Q_OBJECT
public:
    SharedDirChannel(QObject *parent, const QString &sharedDirPath, const QString &sendName,
                     const QString &receiveName);

    QString sharedDirPath() const { return dirPath; }

public slots:
    void setSharedDirPath(QString sharedDirPath);
    void send(QJsonObject request);

signals:
    void receive(QJsonObject reply);
    // The request did not reach the directory: no exclusive temporary file, a short write or a
    // failed rename.
    void failSend();

private slots:
    void dirChanged(QString path);

private:
    QString dirPath;
    QString sendName;
    QString receiveName;
    QFileSystemWatcher *watcher;
};

} // namespace Calls
