#include "conversations/UploadPlaceholder.h"

#include "app/ServerParameters.h"
#include "chat/ChatModel.h"
#include "chat/ChatView.h"
#include "chat/UserFileMessage.h"
#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"
#include "files/FileLoader.h"
#include "ui/widgets/UnsentNotice.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace conversation {

namespace {

// The dialog page's texts, shared by the chat page.
QString text(const char *source)
{
    return QCoreApplication::translate("UserMessageWidget", source);
}

// The placeholder leaves once its loader, still inside one of its own signals, has returned; a
// page that is gone by then is left as it is.
void removeLater(QWidget *page, ChatModel *model, int placeholder)
{
    QPointer<ChatModel> history(model);
    QMetaObject::invokeMethod(
        page,
        [history, placeholder] {
            if (history)
                history->removeMessage(placeholder);
        },
        Qt::QueuedConnection);
}

} // namespace

bool canSendFiles(QLabel *notice, const QStringList &names)
{
    const QString told =
        names.size() == 1
            ? text("Нет соединения с сервером: файл «%1» не отправлен. Отправьте его ещё раз, "
                   "когда соединение восстановится.")
                  .arg(names.first())
            : text("Нет соединения с сервером: файлы не отправлены. Отправьте их ещё раз, когда "
                   "соединение восстановится.");
    return UnsentNotice::canSend(notice, "file", told);
}

bool canSendDropped(QLabel *notice, const QList<QUrl> &urls)
{
    QStringList names;
    for (const QUrl &url : urls) {
        if (const QString name = QFileInfo(url.toLocalFile()).fileName(); !name.isEmpty())
            names << name;
    }
    // Told once for the whole drop, not file by file.
    return !names.isEmpty() && canSendFiles(notice, names);
}

bool announceable(QWidget *page, ChatModel *model, QLabel *notice, int placeholder,
                  const QString &fileName)
{
    if (!canSendFiles(notice, {fileName})) {
        removeLater(page, model, placeholder);
        return false;
    }
    UnsentNotice::sent(notice, "file");
    return true;
}

void tellUploadFailed(QWidget *page, QLabel *notice, const QString &fileName, int error)
{
    if (error == FileLoader::FILE_SIZE_EXCEEDED) {
        // Not a nested event loop: uploads end inside network handlers.
        auto *box =
            new QMessageBox(QMessageBox::Warning, text("Внимание"),
                            text("Максимальный размер файла составляет %1")
                                .arg(fileSizeText(ServerParameters::instance()->maxFileSize())),
                            QMessageBox::Ok, page);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    if (!notice || fileName.isEmpty())
        return;
    UnsentNotice::tell(notice, "file", text("Файл «%1» не отправлен").arg(fileName));
}

void sendFileMessage(QWidget *page, ChatView *view, ChatModel *model, ZDBaseChat *conversation,
                     bool favourites, int ownId, const QString &path, QLabel *notice)
{
    const QString name = QFileInfo(path).fileName();
    // Before anything is made or counted: an upload whose announcement can't go is not started.
    if (!canSendFiles(notice, {name}))
        return;
    ZD_User *own = ContactList::currentUser();
    auto *message = new UserFileMessage(conversation, QDateTime::currentDateTime(), favourites,
                                        ownId, own ? own->name() : QString(), path, QPixmap());
    // A refusal inside the constructor has already ended it: nothing to show in the history.
    if (message->loader->hasError()) {
        const int error = message->loader->error();
        delete message;
        tellUploadFailed(page, notice, name, error);
        return;
    }
    const int placeholder = message->id;
    QPointer<ChatModel> history(model);
    QPointer<QLabel> line(notice);
    // The loader is the context: nothing reaches a placeholder that is gone.
    auto failure = std::make_shared<QMetaObject::Connection>();
    *failure = QObject::connect(
        message->loader, &FileLoader::sgInternalError, message->loader,
        [failure, page, history, line, name, placeholder](FileLoader::Error error) {
            QObject::disconnect(*failure);
            removeLater(page, history, placeholder);
            // Told in the same later turn, so a page that is gone by then is told nothing.
            QMetaObject::invokeMethod(
                page, [page, line, name, error] { tellUploadFailed(page, line, name, error); },
                Qt::QueuedConnection);
        });
    QObject::connect(message->loader, &FileLoader::sgUploadComplete, message->loader,
                     [failure] { QObject::disconnect(*failure); });
    view->addMessage(message);
}

} // namespace conversation
