#pragma once

#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QTemporaryFile>

class FileLoader;

namespace FileSystem {

class FileItemModel;
using FileItemPtr = QSharedPointer<FileItemModel>;

// Runs the downloads the file lists start once the user chose where to save: one loader per
// download, the key version fetched first when the conversation lacks it, progress and end
// reported to the record, the result saved atomically at the chosen path.
class DownloadManager : public QObject {
    Q_OBJECT
public:
    explicit DownloadManager(QObject *parent = nullptr);
    ~DownloadManager() override;

    bool hasDownload(const QString &fileKey) const;
    // Written beside the target and renamed over it: on failure the old file stays.
    static bool copyAtomically(const QString &from, const QString &to);

signals:
    void sgOpenFile(QString filePath);
    void sgErrorMsg(QString title, QString message);

public slots:
    void addFile(QString filePath, FileSystem::FileItemPtr file);
    void clear();

private slots:
    void downloadComplete(QSharedPointer<QTemporaryFile> tmpFile);
    void saveFile(QString filePath, QSharedPointer<QTemporaryFile> tmpFile);

private:
    void startDownload(const FileItemPtr &file, const QPointer<FileLoader> &loader);
    void reportMissingKey(FileItemPtr file);
    void loaderFailed(FileLoader *loader, const FileItemPtr &file);

    // Server key of the stored file -> (target path, loader running for it).
    QMap<QString, QPair<QString, QPointer<FileLoader>>> downloads;
};

} // namespace FileSystem
