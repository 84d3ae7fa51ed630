#pragma once

#include "chat/BaseUserMessage.h"

#include <QMetaType>
#include <QPointer>

class ZDBaseChat;

// A file in a conversation: a stored file the server reported, or one the user is sending now.
class UserFileMessage : public BaseUserMessage {
public:
    struct FileInfo {
        QString name;
        int size = 0;
        QString key;        // the server's key of the stored file, passed on as it came
        int keyVersion = 0; // of the conversation key that encrypted the file
    };

    // A stored file.
    UserFileMessage(ZDBaseChat *conversation, const QDateTime &time, bool isFavorites, int senderId,
                    const QString &senderName, const FileInfo &info, int id, const QPixmap &avatar);
    // A file being sent: it gets the next temporary id, by which the upload's answer finds it.
    UserFileMessage(ZDBaseChat *conversation, const QDateTime &time, bool isFavorites, int senderId,
                    const QString &senderName, const QString &localPath, const QPixmap &avatar);

    FileInfo fileInfo() const { return payloadRecord<FileInfo>(payload); }

    QWidget *createWidget() override;

    QPointer<ZDBaseChat> conversation;
    bool transferring = false;
    int progress = 0; // percent, for widgets built while a transfer runs

private:
    // -1, -2, ... for the life of the process, across all conversations.
    static int nextTemporaryId();
};

Q_DECLARE_TYPEINFO(UserFileMessage::FileInfo, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(UserFileMessage::FileInfo)
