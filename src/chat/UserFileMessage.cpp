/*
 * Keeps a file message together with the loader that moves its file, whether or not a bubble is on
 * screen. A message made from a FileInfo waits for startDownload(); one made from a local path
 * starts its upload in the constructor. Loader signals update the transfer state kept in the
 * message, and showState() copies it to the bubble. Results go out through the bubble's signals,
 * or through the downloaded and uploaded callbacks when there is no bubble.
 */
#include "chat/UserFileMessage.h"

#include "app/ServerParameters.h"
#include "chat/MessageWidget.h"
#include "chat/TimeLabel.h"
#include "common/Helpers.h"
#include "contacts/ZDBaseChat.h"
#include "files/FileLoader.h"
#include "ui/widgets/ZDClickableFrame.h"
#include "ui/widgets/ZDElidedLabel.h"
#include "ui/widgets/ZDKorvainProgressBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

const char *const RingSheet =
    "qproperty-colorProgress: rgb(55, 97, 171);qproperty-colorContour: rgb(231, 233, 234);";

} // namespace

UserFileMessage::UserFileMessage(ZDBaseChat *conversation, const QDateTime &time, bool isFavorites,
                                 int senderId, const QString &senderName, const FileInfo &info,
                                 int id, const QPixmap &avatar)
    : BaseUserMessage(File, id, time, isFavorites, 0, senderId, senderName, avatar,
                      QVariant::fromValue(info))
    , conversation(conversation)
    , loader(new FileLoader(conversation, ServerParameters::instance()->myUserId(), QString()))
{
    followLoader();
}

UserFileMessage::UserFileMessage(ZDBaseChat *conversation, const QDateTime &time, bool isFavorites,
                                 int senderId, const QString &senderName, const QString &localPath,
                                 const QPixmap &avatar)
    : BaseUserMessage(File, nextTemporaryId(), time, isFavorites, 0, senderId, senderName, avatar,
                      QVariant::fromValue(FileInfo()))
    , conversation(conversation)
    , loader(new FileLoader(conversation, ServerParameters::instance()->myUserId(), QString()))
{
    // Connected before sending, because sendFileByPath may report an error before it returns and
    // that signal would otherwise be missed.
    followLoader();
    loader->sendFileByPath(localPath);
    transferring = true;
    // The base was built with an empty FileInfo; the name is taken from the loader once it has
    // been given the path.
    FileInfo info;
    info.name = loader->fileName();
    payload = QVariant::fromValue(info);
    // A refusal reported inside sendFileByPath has already ended the transfer.
    if (loader->hasError())
        transferring = false;
}

UserFileMessage::~UserFileMessage()
{
    // Later, not now: the message may go while its loader is still inside one of its own
    // signals (a save question open on a delivered download). Nothing more reaches this message.
    QObject::disconnect(loader, nullptr, nullptr, nullptr);
    loader->deleteLater();
}

int UserFileMessage::nextTemporaryId()
{
    // Counts down from zero, giving -1, then -2, so temporary ids never equal a non-negative one.
    // The counter is shared by all file messages and has no lock, so calls belong on one thread.
    static int last = 0;
    return --last;
}

void UserFileMessage::followLoader()
{
    // The loader is the context: the connections live exactly as long as the message.
    QObject::connect(loader, &FileLoader::sgLoadProgress, loader,
                     [this](qlonglong done, qlonglong total) {
                         // A total the network layer does not know is 0 or -1 (no length).
                         if (total > 0)
                             progress = percentOf(done, total);
                         // With an unknown total the ring is drawn full, while the stored progress
                         // keeps its last value.
                         if (bubble) {
                             if (auto *ring = bubble->findChild<ZDKorvainProgressBar *>())
                                 ring->setValue(total <= 0 ? 100 : progress);
                         }
                     });
    QObject::connect(loader, &FileLoader::sgDownloadCompleted, loader,
                     [this](QSharedPointer<QTemporaryFile> file) {
                         // Cleared before the file is handed over, because the message may no
                         // longer exist after the delivery.
                         transferring = false;
                         showState();
                         const QString name = fileInfo().name;
                         // Whoever saves the file may ask the user meanwhile, and the message
                         // may go while they answer: nothing of it is touched afterwards.
                         if (bubble) {
                             emit bubble->fileDownloadCompleted(name, file);
                         } else if (downloaded) {
                             // The copy keeps the callback alive while it runs, even if the
                             // message holding the original is destroyed by it.
                             const auto deliver = downloaded;
                             deliver(name, file);
                         }
                     });
    QObject::connect(loader, &FileLoader::sgUploadComplete, loader,
                     [this](const QJsonObject &response) {
                         // The id goes along so the receiver can match the response to this
                         // message; for a file being sent it began as a temporary one.
                         if (bubble)
                             emit bubble->uploadComplete(response, id);
                         else if (uploaded)
                             uploaded(response, id);
                     });
    // A failed transfer may be tried again: the bubble returns to its icon.
    QObject::connect(loader, &FileLoader::sgInternalError, loader, [this] {
        // Both are reset before showState(), which reads them; with transferring cleared,
        // startDownload() accepts a new attempt.
        transferring = false;
        progress = 0;
        showState();
    });
}

// Shows either the icon or the ring, never both, according to transferring. It may be called at
// any time: without a bubble, or without either child, it does nothing, and the state waits in the
// message for the next row.
void UserFileMessage::showState()
{
    if (!bubble)
        return;
    auto *ring = bubble->findChild<ZDKorvainProgressBar *>();
    QLabel *icon = bubble->findChild<QLabel *>(QStringLiteral("fileIcon"));
    if (!ring || !icon)
        return;
    icon->setVisible(!transferring);
    ring->setVisible(transferring);
    if (transferring)
        ring->setValue(progress);
}

void UserFileMessage::startDownload()
{
    // A second double-click during a transfer is ignored, and so is one on a file still being
    // uploaded.
    if (transferring)
        return;
    // Set before the loader is called: an error signalled from inside downloadFile then clears the
    // flag last. Set afterwards, it would leave the ring showing and block every retry.
    transferring = true;
    progress = 0;
    showState();
    const FileInfo info = fileInfo();
    loader->downloadFile(info.key, true, info.keyVersion, info.size);
}

QWidget *UserFileMessage::createWidget()
{
    const FileInfo info = fileInfo();
    auto *widget = new MessageWidget;
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(0);

    auto *frame = new ZDClickableFrame(widget);
    layout->addWidget(frame);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);

    auto *row = new QHBoxLayout();
    auto *icon = new QLabel(frame);
    // showState() finds the icon by this name, so the two must change together.
    icon->setObjectName(QStringLiteral("fileIcon"));
    icon->setMinimumSize(48, 48);
    icon->setPixmap(QPixmap(QStringLiteral(":/style/newStyle/pics/file-system/file_icon.png")));
    row->addWidget(icon);
    auto *ring = new ZDKorvainProgressBar(nullptr, true);
    ring->setStyleSheet(QString::fromLatin1(RingSheet));
    ring->setMinimumSize(48, 48);
    row->addWidget(ring);

    auto *column = new QVBoxLayout();
    auto *name = new ZDElidedLabel(info.name, frame);
    name->setObjectName(QStringLiteral("fileName"));
    name->setMinimumWidth(100);
    // Tool tips read anything that looks like markup: the name goes in escaped, as markup.
    name->setToolTip(Qt::convertFromPlainText(info.name, Qt::WhiteSpaceNormal));
    column->addWidget(name);
    // A size of 0 gets no label at all.
    if (info.size != 0) {
        auto *size = new QLabel(fileSizeText(info.size), frame);
        size->setObjectName(QStringLiteral("fileSize"));
        column->addWidget(size);
    }
    row->addLayout(column);
    // Adding the row to the frame's layout gives the ring, created without a parent, its place
    // under the frame. Without that, findChild would not reach it from the bubble.
    frameLayout->addLayout(row);
    frameLayout->addWidget(new TimeLabel(time));

    // Set only once the children are in place, because showState() searches them through bubble. A
    // row built again in mid-transfer, say with progress at 40, opens with its ring at 40, and
    // later loader signals go to this newest widget.
    bubble = widget;
    showState();
    QObject::connect(frame, &ZDClickableFrame::dblclicked, widget,
                     [held = MessageGuard<UserFileMessage>(this)] {
                         // The connection lives as long as the widget, which may outlast the
                         // message, so the guard is checked on each double-click.
                         if (held)
                             held->startDownload();
                     });
    return widget;
}
