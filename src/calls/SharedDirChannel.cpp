#include "calls/SharedDirChannel.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>

namespace {

// Removes whatever entry has that name; a dangling link counts too (QFile::exists follows it).
void removeEntry(const QString &path)
{
    const QFileInfo entry(path);
    if (entry.exists() || entry.isSymLink())
        QFile::remove(path);
}

} // namespace

namespace Calls {

SharedDirChannel::SharedDirChannel(QObject *parent, const QString &sharedDirPath,
                                   const QString &sendName, const QString &receiveName)
    : QObject(parent)
    , dirPath(sharedDirPath)
    , sendName(sendName)
    , receiveName(receiveName)
    , watcher(new QFileSystemWatcher(this))
{
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, &SharedDirChannel::dirChanged);
    if (!dirPath.isEmpty())
        watcher->addPath(dirPath);
}

void SharedDirChannel::setSharedDirPath(QString sharedDirPath)
{
    if (!watcher->directories().isEmpty())
        watcher->removePaths(watcher->directories());
    dirPath = sharedDirPath;
    if (!dirPath.isEmpty())
        watcher->addPath(dirPath);
}

void SharedDirChannel::send(QJsonObject request)
{
    const QString target = dirPath + QStringLiteral("/%1.json").arg(sendName);
    removeEntry(target);
    const QString temporary = dirPath + QStringLiteral("/tmp") + sendName;
    removeEntry(temporary);

    // Created here and now, never an entry someone else put under that name in between: the
    // directory is shared with another program.
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        emit failSend();
        return;
    }
    const QByteArray bytes = QJsonDocument(request).toJson(QJsonDocument::Compact);
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError || !file.rename(target)) {
        QFile::remove(temporary);
        emit failSend();
    }
}

void SharedDirChannel::dirChanged(QString path)
{
    QFile reply(QStringLiteral("%1/%2.json").arg(path, receiveName));
    if (!reply.exists() || !reply.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = reply.readAll();
    reply.close();
    reply.remove();
    emit receive(QJsonDocument::fromJson(bytes).object());
}

} // namespace Calls
