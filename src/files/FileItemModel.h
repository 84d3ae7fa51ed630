#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include "contacts/ZDBaseChat.h"

namespace FileSystem {

// The list a stored file belongs to.
enum TypeFile : int { Unlisted = 0, Incomings = 1, Outgoings = 2, Favorites = 3 };

// One file the server stores for the account, as both file lists and the download manager see
// it. The download manager reports a download's progress and end here; the rows follow.
class FileItemModel : public QObject {
    Q_OBJECT
public:
    FileItemModel(const QJsonObject &json, QObject *parent = nullptr);

    // Run by the file page once it has connected the record's signals: a dialog file whose
    // contact is unknown asks for it, a chat file whose chat is unknown leaves every list.
    void requestOwner();
    // Looks the owner up again; true when one is known afterwards.
    bool resolveOwner();

    // What a record's size may say: no file comes near it, and what a download's limits add to
    // it stays far inside qint64.
    static constexpr qint64 MostSize = qint64(1) << 53;

    int fileId = 0;
    QString name;
    qint64 size = 0; // 0 .. MostSize
    TypeFile type = Unlisted;
    int accountId = 0;
    int userId = 0;
    int chatId = 0;
    bool isChat = false;
    QDateTime time;
    int keyVersion = 0;
    QString fileKey;
    // The conversation whose keys decrypt the file; the contact list owns it.
    QPointer<ZDBaseChat> owner;
    qint64 progress = 0; // percent of the running download

signals:
    void sgStartDownload(int fileId);
    void sgLoadProgress(qlonglong progress);
    void sgDownoadFinish();
    void sgGetContact(int contactID, int fileID);

public slots:
    void startDownload();
    void setLoadProgress(qlonglong bytesDone, qlonglong bytesTotal);
    void downoadFinish();

private:
    void readJson(const QJsonObject &json);
};

using FileItemPtr = QSharedPointer<FileItemModel>;

} // namespace FileSystem

Q_DECLARE_METATYPE(FileSystem::FileItemPtr)
Q_DECLARE_METATYPE(FileSystem::TypeFile)
