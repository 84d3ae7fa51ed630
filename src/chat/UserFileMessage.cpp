#include "chat/UserFileMessage.h"

#include "contacts/ZDBaseChat.h"

#include <QFileInfo>
#include <QLabel>

UserFileMessage::UserFileMessage(ZDBaseChat *conversation, const QDateTime &time, bool isFavorites,
                                 int senderId, const QString &senderName, const FileInfo &info,
                                 int id, const QPixmap &avatar)
    : BaseUserMessage(File, id, time, isFavorites, 0, senderId, senderName, avatar,
                      QVariant::fromValue(info))
    , conversation(conversation)
{
}

UserFileMessage::UserFileMessage(ZDBaseChat *conversation, const QDateTime &time, bool isFavorites,
                                 int senderId, const QString &senderName, const QString &localPath,
                                 const QPixmap &avatar)
    : BaseUserMessage(File, nextTemporaryId(), time, isFavorites, 0, senderId, senderName, avatar,
                      QVariant())
    , conversation(conversation)
    , transferring(true)
{
    FileInfo info;
    info.name = QFileInfo(localPath).fileName();
    payload = QVariant::fromValue(info);
}

int UserFileMessage::nextTemporaryId()
{
    static int last = 0;
    return --last;
}

QWidget *UserFileMessage::createWidget()
{
    return plainLabel(fileInfo().name);
}
