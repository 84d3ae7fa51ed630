#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

class QIODevice;
class QNetworkReply;
class QUrl;
class ZDBaseChat;

namespace KorvainSettings {
class Settings;
}

// Moves one end-to-end encrypted file between the client and the file service: the upload
// writes the encrypted file container, the download reads it back with the conversation's key.
// Every user makes its own loader; results arrive by signal, and every request ends in exactly
// one of sgUploadComplete / sgDownloadCompleted / sgInternalError.
class FileLoader : public QObject {
    Q_OBJECT
public:
    enum Error : int {
        NONE = 0,
        EMPTY_FILE_PATH = 1,
        FILE_SIZE_EXCEEDED = 2,
        GROUP_KEY_MISSED = 3,
        NETWORK_ERROR = 4,
        IO_ERROR = 5,
    };
    Q_ENUM(Error)

    enum State : int { Idle = 0, Busy = 1 };

    FileLoader(ZDBaseChat *owner, int fromId, const QString &filePath, QObject *parent = nullptr);
    ~FileLoader() override;

    // Uploads one local file; while an upload runs the path waits its turn.
    void sendFileByPath(const QString &path);
    // Size check and bookkeeping of sendFileByPath.
    void setFilePath(const QString &path);
    // First step of an announced upload: checks the file and emits sgUploadStart with a fresh
    // file-send id; sendFile posts it once the server has taken the announcement.
    void prepareUpload(const QString &path);

    QString fileName() const { return m_fileName; }
    QString fileKey() const { return m_fileKey; }
    bool hasError() const { return m_errorFlag != 0; }
    int state() const { return m_idle ? Idle : Busy; }
    Error error() const { return m_error; }
    bool isNote() const { return m_note; }
    // Downloads are then decrypted with whichever held key version passes the check, the
    // given one first: a file kept for long may be older than the newest key.
    void setAnyHeldKey(bool on = true) { m_anyHeldKey = on; }

    // The default TLS configuration with the file service's CA added; verification stays on.
    static QSslConfiguration sslConfiguration();
    // The file name as it goes into the part head: `\` and `"` escaped, control characters "_".
    static QByteArray escapedPartName(const QString &fileName);
    // A peer-supplied name made safe to save under in a chosen folder.
    static QString safeFileName(const QString &name);
    // Bytes of the encrypted container of a file of plainSize bytes.
    static qint64 containerSize(qint64 plainSize);
    // The stored file's {"key", "name", "size"} from the file service's XML answer; accepted
    // only for a well-formed answer whose "response" is "success".
    static QJsonObject uploadAnswer(const QByteArray &body, bool *accepted);

public slots:
    void setIsNote(bool isNote = true);
    // announcedSize: the file's size as its record gave it; a body larger than its container,
    // or than the container of the largest file the service takes, is refused. A conversation
    // gone before the key is read ends the download with GROUP_KEY_MISSED.
    void downloadFile(const QString &key, bool isCrypted, int keyVersion,
                      qint64 announcedSize = -1);
    // Posts the upload prepared by prepareUpload; nothing when none is prepared.
    void sendFile();

signals:
    // The stored file's {"key", "name", "size"}, and "key_version": the version of the
    // conversation key the file was encrypted with, which is what the file must be announced
    // under (a newer key may have arrived while it was on its way). The announcement's "info"
    // takes the first three only, as the service gave them: others rely on its "size".
    void sgUploadComplete(QJsonObject response);
    void sgDownloadCompleted(QSharedPointer<QTemporaryFile> file);
    void sgLoadProgress(qlonglong bytesSent, qlonglong bytesTotal);
    void sgInternalError(FileLoader::Error err);
    void sgUploadStart(const ZDBaseChat *baseChat, QString fileName, QByteArray fileID);

private slots:
    void uploadComplete(QNetworkReply *reply);
    void downloadComplete(QNetworkReply *reply, QIODevice *replyData, bool isCrypted,
                          int keyVersion);

private:
    void reportError(Error err);
    // The size check; a path arriving while an upload runs waits in the queue.
    bool acceptPath(const QString &path);
    void takeNextFile();
    // An upload ended: told, and the next file taken up from the event loop.
    void uploadFailed(Error err);
    void goOnSoon();
    void startUpload();
    bool buildUploadString(const QString &boundary, QIODevice &out) const;
    QNetworkRequest buildUploadFileReq(const QUrl &url, quint64 size,
                                       const QString &boundary) const;
    QNetworkRequest buildDownloadFileReq(const QUrl &url) const;
    void setRawHeaders(QNetworkRequest &request) const;
    void showServerError(const QByteArray &body) const;

    QString m_fileName;
    QString m_currentPath;
    QStringList m_pendingPaths;
    QString m_fileKey;
    KorvainSettings::Settings *m_settings;
    bool m_idle = true;
    // The conversation's owner may delete it, or drop the user from it, while a file moves.
    QPointer<ZDBaseChat> m_owner;
    int m_fromId;
    int m_errorFlag = 0;
    Error m_error = NONE;
    QString m_filesUrl;
    bool m_note = false;
    bool m_anyHeldKey = false;
    // Version of the key the running upload's body was encrypted with.
    int m_uploadKeyVersion = 0;
    // File-send id of the announced upload waiting for sendFile.
    QByteArray m_preparedId;
};

Q_DECLARE_METATYPE(FileLoader::Error)
