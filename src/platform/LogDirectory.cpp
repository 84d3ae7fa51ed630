/*
 * Finds the per-user data directory, making it on demand, and builds file paths in it; failure
 * comes back as an empty string.
 */
#include "platform/LogDirectory.h"

#include "platform/Logging.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString LogDirectory::path()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (path.isEmpty())
        return QString();
    if (!QDir(path).exists()) {
        if (!QDir().mkpath(path)) {
            qCCritical(lcPlatform) << "LogDirectory: cannot create" << path;
            return QString();
        }
        // Only a directory made here gets mode 0700; an existing one keeps its permissions.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return path;
}

QString LogDirectory::filePath(const QString &fileName)
{
    const QString directory = path();
    return directory.isEmpty() ? QString() : QDir(directory).filePath(fileName);
}
