#include "conversations/DownloadSaving.h"

#include "files/DownloadManager.h"
#include "files/FileSaving.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryFile>
#include <QWidget>

namespace conversation {

namespace {

// The dialog page's texts, shared by the chat page.
QString text(const char *source)
{
    return QCoreApplication::translate("UserMessageWidget", source);
}

} // namespace

void saveDownload(QWidget *page, const QString &fileName,
                  const QSharedPointer<QTemporaryFile> &file,
                  const std::function<void(QFileDialog *)> &announce)
{
    // The page may go while the user answers (its tab closed, a log-out): its dialogs go with
    // it, and afterwards only the guard is looked at.
    const QPointer<QWidget> guard(page);
    FileSystem::FileSaving::SaveQuestion question;
    question.parent = page;
    question.caption = text("Сохранение файла");
    question.proposed = FileSystem::FileSaving::proposedPath(fileName);
    question.acceptLabel = text("save");
    question.suffix = FileSystem::FileSaving::suffixOf(fileName);
    question.created = announce;
    const QString path = FileSystem::FileSaving::askSavePath(question);
    if (path.isEmpty() || !guard)
        return;
    if (!file || !QFile::exists(file->fileName())) {
        qCritical() << "Downloaded file doesn't exist:" << (file ? file->fileName() : QString());
        return;
    }
    if (!FileSystem::DownloadManager::copyAtomically(file->fileName(), path)) {
        qCritical() << "Failed to copy file";
        // Not a nested event loop: downloads end inside network handlers.
        auto *box = new QMessageBox(QMessageBox::Warning, text("Ошибка сохранения"),
                                    text("Не удалось сохранить файл."), QMessageBox::Ok, page);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    FileSystem::FileSaving::offerToOpen(page, path, text("Открыть файл"),
                                        text("Открыть файл сейчас?"), text("No"), text("Да"));
}

} // namespace conversation
