#pragma once

#include "chat/BaseUserMessage.h"

#include <QJsonObject>
#include <QMetaType>
#include <QPointer>
#include <QSharedPointer>
#include <QTemporaryFile>

#include <functional>

class FileLoader;
class MessageWidget;
class ZDBaseChat;

// A file in a conversation: a stored file the server reported, or one the user is sending now.
// The message owns the loader that moves it, so a transfer outlives the bubbles that come and
// go as rows scroll.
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
    // The upload starts at once.
    UserFileMessage(ZDBaseChat *conversation, const QDateTime &time, bool isFavorites, int senderId,
                    const QString &senderName, const QString &localPath, const QPixmap &avatar);
    ~UserFileMessage() override;

    FileInfo fileInfo() const { return payloadRecord<FileInfo>(payload); }

    QWidget *createWidget() override;

    // Starts the download of a stored file; nothing while a transfer runs.
    void startDownload();

    QPointer<ZDBaseChat> conversation;
    FileLoader *loader;
    bool transferring = false;
    int progress = 0; // percent, for widgets built while a transfer runs

    // Where results go while no bubble shows the message (scrolled away); the view sets them.
    // The temporary file is only good inside the call.
    std::function<void(const QString &fileName, QSharedPointer<QTemporaryFile> file)> downloaded;
    std::function<void(const QJsonObject &data, int fileUploadMsgId)> uploaded;

private:
    void followLoader();
    void showState();

    // -1, -2, ... for the life of the process, across all conversations.
    static int nextTemporaryId();

    QPointer<MessageWidget> bubble; // the newest one built
};

Q_DECLARE_TYPEINFO(UserFileMessage::FileInfo, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(UserFileMessage::FileInfo)
