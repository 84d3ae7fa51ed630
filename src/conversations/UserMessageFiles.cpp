// The dialog's files: sending from the file dialog or a drop, the upload placeholders and their
// failures, and saving what a file message downloaded.
#include "conversations/UserMessageWidget.h"

#include "app/ServerParameters.h"
#include "app/Settings.h"
#include "chat/ChatModel.h"
#include "chat/ChatView.h"
#include "common/Helpers.h"
#include "contacts/ZD_User.h"
#include "conversations/DownloadSaving.h"
#include "conversations/Logging.h"
#include "conversations/UploadPlaceholder.h"
#include "files/FileLoader.h"
#include "files/FileSaving.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>

// The chosen file goes on to sendFileByPath, as a dropped one does, so both ways in share the same
// checks.
void UserMessageWidget::sendFile()
{
    qCInfo(lcUserMessageWidget) << "void UserMessageWidget::sendFile()";
    const QString caption = tr("Выберете файл для загрузки");
    namespace Saving = FileSystem::FileSaving;
    // Never the working directory, which is the program's own.
    const QString startFolder = Saving::startFolder(Saving::Kind::Open);
    // Empty also when the page went while it was open (a key hand-over, a log-out).
    const QString path =
        Saving::askOpenPath({this, caption, startFolder, QStringLiteral("*"),
                             [this](QFileDialog *dialog) { emit newWatchedWidget(dialog); }});
    // Covers a cancelled dialog too. The page itself may be gone here, so nothing of it may be
    // touched before this return.
    if (path.isEmpty())
        return;
    Saving::rememberChoice(Saving::Kind::Open, path);
    sendFileByPath(path);
}

// Takes one path from sendFile or from a timer set in dropEvent. An empty path, a folder or a file
// that has gone since is passed over without a word; a file over the limit is told in a box.
void UserMessageWidget::sendFileByPath(const QString &path)
{
    qCInfo(lcUserMessageWidget) << "void UserMessageWidget::sendFileByPath(const QString&)";
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (!info.isFile())
        return;
    const qint64 limit = ServerParameters::instance()->maxFileSize();
    // A file of exactly the limit still goes; one byte more is refused, before a message or a
    // loader is made for it.
    if (info.size() > limit) {
        warn(tr("Внимание"), tr("Максимальный размер файла составляет %1").arg(fileSizeText(limit)));
        return;
    }
    // Checks the connection again: files of one drop come here in separate event-loop turns, and
    // it may have been lost between two of them.
    conversation::sendFileMessage(this, view, model, user, favourites, ownId, path,
                                  dropNoticeLabel);
}

// A messageId of 0 means there is no placeholder to take away. The row goes at once, not in a
// later turn as in UploadPlaceholder.cpp, so a placeholder's own loader must not lead here from
// inside its signal.
void UserMessageWidget::uploadFailed(int messageId, const QString &name, int error)
{
    if (messageId != 0)
        model->removeMessage(messageId);
    conversation::tellUploadFailed(this, dropNoticeLabel, name, error);
}

// Returns while the box is still open. The box deletes itself when closed, or goes with the page,
// its parent.
void UserMessageWidget::warn(const QString &title, const QString &text)
{
    // Not a nested event loop: uploads end inside network handlers.
    auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Looks at the format alone; whether the dialog may take files is decided in dropEvent.
void UserMessageWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void UserMessageWidget::dropEvent(QDropEvent *event)
{
    event->acceptProposedAction();
    const QMimeData *data = event->mimeData();
    if (!data->hasUrls())
        return;
    // The disabled footer of an unauthorised dialog stops its file button, but a drop lands on the
    // page itself, so it is refused here.
    if (!favourites && user->authType() != CLDeclarations::Authed)
        return;
    const QList<QUrl> urls = data->urls();
    // Cut to DropLimit first, so that a lost connection is told for the files that would have
    // gone. On false the notice it wrote must stay, hence the return before the label is changed
    // below.
    if (!conversation::canSendDropped(dropNoticeLabel, urls.mid(0, DropLimit)))
        return;
    if (urls.size() > DropLimit) {
        dropNoticeLabel->setText(tr("Отправлены первые %1 файла из %2").arg(DropLimit).arg(urls.size()));
        dropNoticeLabel->show();
    } else {
        dropNoticeLabel->hide();
    }
    // With DropLimit + 2 urls the last two get no timer. A url that is no local file gives an
    // empty path, which sendFileByPath passes over, yet it takes up one of the places.
    for (int i = 0; i < urls.size() && i < DropLimit; ++i) {
        const QString path = urls.at(i).toLocalFile();
        // One file per event-loop turn; the page is the context, so a gone page sends nothing.
        QTimer::singleShot(1, this, [this, path] { sendFileByPath(path); });
    }
}

// Second half of sending a file: the upload is done, and the message about it goes out now.
// Without a connection, announceable has the placeholder removed and the message is not sent.
void UserMessageWidget::fileUploadComplete(QJsonObject obj, int fileUploadMsgId)
{
    qCInfo(lcUserMessageWidget) << "void UserMessageWidget::fileUploadComplete(QJsonObject, int)";
    if (!conversation::announceable(this, model, dropNoticeLabel, fileUploadMsgId,
                                    jsonToString(obj.value(QLatin1String("name")))))
        return;
    // Announced under the key the file was encrypted with, not whichever came since.
    const int keyVersion = jsonNumberToInt(obj.take(QLatin1String("key_version")));
    // Noted before the signal, so that fileReceive can find the placeholder by the file's key and
    // replace it with the real record. By now key_version has been taken out of obj and travels as
    // its own argument.
    finishedUploadIds.insert(obj.value(QLatin1String("key")).toString(), fileUploadMsgId);
    emit newSendFile(contactId, obj, keyVersion);
}

void UserMessageWidget::fileUploadStart(const ZDBaseChat *baseChat, QString fileName,
                                        QByteArray fileSendID)
{
    if (baseChat)
        emit sgFileUploadStart(baseChat->id(), fileName, fileSendID);
}

// Starts fileLoader on an announced upload. An announcement is dropped while the loader's state is
// not 0, or when it comes from another account.
void UserMessageWidget::fileUploadStarted(QJsonObject *json)
{
    if (!json || fileLoader->state() != 0)
        return;
    if (jsonToInt(json->value(QLatin1String("from"))) != ownId)
        return;
    // Stored before sendFile, so the pair is in place for whatever the loader signals as it
    // starts.
    announcedUploads.insert(jsonToString(json->value(QLatin1String("filesend_id"))),
                            jsonToInt(json->value(QLatin1String("msg_id"))));
    fileLoader->sendFile();
}

// The shared pointer, taken by value, keeps the temporary file in being for the whole call, even
// if the message that downloaded it goes.
void UserMessageWidget::fileDownloadCompleted(QString fileName,
                                              QSharedPointer<QTemporaryFile> tmpFile)
{
    qCInfo(lcUserMessageWidget)
        << "void UserMessageWidget::fileDownloadCompleted(QString, QSharedPointer<QTemporaryFile>)";
    conversation::saveDownload(this, fileName, tmpFile,
                               [this](QFileDialog *dialog) { emit newWatchedWidget(dialog); });
}
