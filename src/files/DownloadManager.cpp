/*
 * Takes a file record and a target path, has a loader of its own fetch and decrypt the file, and
 * saves the result at that path. addFile() enters path and loader under the file's server key and
 * goes on to startDownload(), at once or after a key request; the loader's end comes back through
 * downloadComplete() to saveFile(), or through loaderFailed(). The downloads map ties these steps
 * together: a result is saved only while its loader is still the one entered for the key. The
 * loader pointers in it are weak and may be null by the time they are used.
 */
#include "files/DownloadManager.h"

#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "core/crypto/ZD_Crypt.h"
#include "files/FileItemModel.h"
#include "files/FileLoader.h"
#include "files/Logging.h"

#include <QFile>
#include <QSaveFile>

namespace FileSystem {

DownloadManager::DownloadManager(QObject *parent)
    : QObject(parent)
{
}

// Loaders still running go with the manager: nobody would take their results.
DownloadManager::~DownloadManager()
{
    for (const auto &entry : qAsConst(downloads)) {
        if (entry.second)
            entry.second->deleteLater();
    }
}

// True from addFile() on, the wait for a key included, until the entry is taken out for saving, on
// failure or by clear().
bool DownloadManager::hasDownload(const QString &fileKey) const
{
    return downloads.contains(fileKey);
}

void DownloadManager::addFile(QString filePath, FileItemPtr file)
{
    qCInfo(lcDownloadManager) << "void FileSystem::DownloadManager::addFile(QString, FileItemPtr)";
    if (!file)
        return;
    // The loader gets no parent, so whatever ends a download has to call deleteLater() on it.
    auto *loader = new FileLoader(file->owner, file->accountId, QString());
    // A second download of the same key takes over the entry; the first one's loader is ended
    // so that it does not run on unnoticed.
    const auto previous = downloads.constFind(file->fileKey);
    if (previous != downloads.cend() && previous->second)
        previous->second->deleteLater();
    downloads.insert(file->fileKey, {filePath, QPointer<FileLoader>(loader)});

    FileItemModel *record = file.data();
    connect(loader, &FileLoader::sgLoadProgress, record, &FileItemModel::setLoadProgress);
    // Connected before the manager's own slot, so the row has left its downloading state by the
    // time the file is saved and the outcome is announced.
    connect(loader, &FileLoader::sgDownloadCompleted, record, &FileItemModel::downoadFinish);
    connect(loader, &FileLoader::sgDownloadCompleted, this, &DownloadManager::downloadComplete);
    // The captured shared pointer keeps the record alive as long as this connection; the
    // connections to the record above do not.
    connect(loader, &FileLoader::sgInternalError, this, [this, loader, file] {
        loaderFailed(loader, file);
    });

    ZDBaseChat *owner = file->owner;
    if (!owner) {
        reportMissingKey(file);
        return;
    }
    const QHash<int, CLDeclarations::GKData> keys = owner->keys();
    const QPointer<FileLoader> guarded(loader);
    if (!keys.isEmpty() && keys.contains(file->keyVersion)) {
        startDownload(file, guarded);
        return;
    }
    const QPointer<DownloadManager> self(this);
    // The key may arrive when the manager or the loader is gone, so both are held weakly; only the
    // record is kept alive.
    auto then = [self, file, guarded] {
        if (self)
            self->startDownload(file, guarded);
    };
    if (file->isChat) {
        ZD_Chat *chat = ContactList::instance()->findChat(file->chatId);
        if (!chat) {
            // No chat object to ask the keys of.
            reportMissingKey(file);
            return;
        }
        ZD_Crypt::instance()->requestChatKey(chat, then, file->keyVersion);
    } else {
        ZD_User *user = ContactList::instance()->findUser(file->userId);
        if (!user) {
            reportMissingKey(file);
            return;
        }
        ZD_Crypt::instance()->requestGroupKey(user, then, file->keyVersion);
    }
}

void DownloadManager::startDownload(const FileItemPtr &file, const QPointer<FileLoader> &loader)
{
    qCInfo(lcDownloadManager) << "void FileSystem::DownloadManager::startDownload()";
    // A key reply after clear() or after a newer download of the same file finds no loader.
    if (!loader)
        return;
    ZDBaseChat *owner = file->owner;
    const CLDeclarations::GKData entry =
        owner ? owner->keys().value(file->keyVersion) : CLDeclarations::GKData();
    // addFile() only asks whether an entry for the version exists. It must also be marked valid,
    // and after a key request it may still be missing.
    if (!entry.valid) {
        reportMissingKey(file);
        return;
    }
    // The size limits what the loader writes to disk: 100 bytes announced allow a container of 100
    // + 22 - 104 % 16 = 114 bytes, while 0 leaves just the limit for the largest file the service
    // takes.
    loader->downloadFile(file->fileKey, true, file->keyVersion, file->size);
}

void DownloadManager::reportMissingKey(FileItemPtr file)
{
    // The owner shows the message and waits for the user, and may go meanwhile.
    const QPointer<DownloadManager> self(this);
    emit sgErrorMsg(tr("Отсутствует ключ шифрования"),
                    tr("Для данного файла отсутствует ключ шифрования.\nBосстановите ключ у "
                       "собеседника и попробуйте еще раз."));
    file->downoadFinish();
    if (!self)
        return;
    const auto it = downloads.find(file->fileKey);
    if (it != downloads.end()) {
        if (it->second)
            it->second->deleteLater();
        downloads.erase(it);
    }
}

void DownloadManager::loaderFailed(FileLoader *loader, const FileItemPtr &file)
{
    qCWarning(lcDownloadManager) << "download failed:" << loader->error();
    // The row leaves its downloading state; the entry goes only when it is this loader's.
    file->downoadFinish();
    const auto it = downloads.find(file->fileKey);
    if (it != downloads.end() && it->second == loader)
        downloads.erase(it);
    loader->deleteLater();
    emit sgErrorMsg(tr("Ошибка загрузки"), tr("Не удалось загрузить файл."));
}

// Needs a direct connection: sender() names the loader, and the loader clears its key and removes
// the temporary file as soon as the signal returns.
void DownloadManager::downloadComplete(QSharedPointer<QTemporaryFile> tmpFile)
{
    qCInfo(lcDownloadManager)
        << "void FileSystem::DownloadManager::downloadComplete(QSharedPointer<QTemporaryFile>)";
    auto *loader = qobject_cast<FileLoader *>(sender());
    if (!loader)
        return;
    const QString key = loader->fileKey();
    loader->deleteLater();
    if (loader->hasError())
        return;
    QString path;
    const auto it = downloads.find(key);
    // A loader replaced by a newer download, or dropped by clear(), finds no entry of its own; the
    // path stays empty and saveFile() writes nothing.
    if (it != downloads.end() && it->second == loader) {
        path = it->first;
        downloads.erase(it);
    }
    saveFile(path, tmpFile);
}

void DownloadManager::saveFile(QString filePath, QSharedPointer<QTemporaryFile> tmpFile)
{
    qCInfo(lcDownloadManager)
        << "void FileSystem::DownloadManager::saveFile(QString, QSharedPointer<QTemporaryFile>)";
    if (filePath.isEmpty()) {
        qCritical() << "filePath is empty";
        return;
    }
    if (!tmpFile || !QFile::exists(tmpFile->fileName())) {
        qCritical() << "Downloaded file doesn't exist:"
                    << (tmpFile ? tmpFile->fileName() : QString());
        emit sgErrorMsg(tr("Ошибка сохранения"), tr("Не удалось сохранить файл."));
        return;
    }
    if (!copyAtomically(tmpFile->fileName(), filePath)) {
        qCritical() << "Failed to copy file";
        emit sgErrorMsg(tr("Ошибка сохранения"), tr("Не удалось сохранить файл."));
        return;
    }
    emit sgOpenFile(filePath);
}

bool DownloadManager::copyAtomically(const QString &from, const QString &to)
{
    QFile in(from);
    QSaveFile out(to);
    bool copied = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly);
    QByteArray chunk;
    // An empty read means the end or an error, which is why in.error() is asked before the commit.
    // An empty source skips the loop and is committed as an empty file.
    while (copied && !(chunk = in.read(ZD_Crypt::FilePieceSize)).isEmpty())
        copied = out.write(chunk) == chunk.size();
    copied = copied && in.error() == QFileDevice::NoError && out.commit();
    if (!copied)
        out.cancelWriting();
    return copied;
}

void DownloadManager::clear()
{
    qCInfo(lcDownloadManager) << "void FileSystem::DownloadManager::clear()";
    for (const auto &entry : qAsConst(downloads)) {
        if (entry.second)
            entry.second->deleteLater();
    }
    downloads.clear();
}

} // namespace FileSystem
