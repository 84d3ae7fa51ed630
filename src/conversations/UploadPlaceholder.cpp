#include "conversations/UploadPlaceholder.h"

#include "app/ServerParameters.h"
#include "chat/ChatModel.h"
#include "chat/ChatView.h"
#include "chat/UserFileMessage.h"
#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"
#include "files/FileLoader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>

#include <memory>

namespace conversation {

namespace {

// The dialog page's texts, shared by the chat page.
QString text(const char *source)
{
    return QCoreApplication::translate("UserMessageWidget", source);
}

} // namespace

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
    notice->setText(text("Файл «%1» не отправлен").arg(fileName));
    notice->show();
}

void sendFileMessage(QWidget *page, ChatView *view, ChatModel *model, ZDBaseChat *conversation,
                     bool favourites, int ownId, const QString &path, QLabel *notice)
{
    ZD_User *own = ContactList::currentUser();
    auto *message = new UserFileMessage(conversation, QDateTime::currentDateTime(), favourites,
                                        ownId, own ? own->name() : QString(), path, QPixmap());
    const QString name = QFileInfo(path).fileName();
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
            // The loader is still inside its own emission and the placeholder owns it; a page
            // that is gone by then is told nothing.
            QMetaObject::invokeMethod(
                page,
                [page, history, line, name, placeholder, error] {
                    if (history)
                        history->removeMessage(placeholder);
                    tellUploadFailed(page, line, name, error);
                },
                Qt::QueuedConnection);
        });
    QObject::connect(message->loader, &FileLoader::sgUploadComplete, message->loader,
                     [failure] { QObject::disconnect(*failure); });
    view->addMessage(message);
}

} // namespace conversation
