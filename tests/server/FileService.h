#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QVector>

#include "HttpEndpoint.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

// The file service behind FILES_URL: HTTPS on 127.0.0.1 with the development CA's certificate.
// Uploads must carry a known "session" and one multipart part holding an encrypted file
// container; only containers are stored. Answers are XML on success and {"error_code"} JSON
// otherwise. Every request is recorded exactly as it arrived, body included. The version list
// of the updater is answered as empty, so a client pointed here finds no update.
class FileService : public QObject {
    Q_OBJECT
public:
    using Request = HttpRequest;
    struct Stored {
        QByteArray container;
        QString name;
        int account = 0;
    };
    // Ways to misbehave, for the client's error paths.
    enum class Hostile {
        None,
        CutMidway,         // a download's answer stops half way and the connection closes
        HoldMidway,        // a download's answer stops half way until releaseHeld()
        WrongCrc,          // a download's container has one ciphertext byte flipped
        NotContainer,      // a download's body is not a container
        HoldUpload,        // an upload's file is stored, its answer held until releaseHeld()
        MalformedXml,      // an upload's answer is not well-formed
        ErrorCodeNumber,   // HTTP 400 with {"error_code": 120012}
        ErrorCodeZero,     // HTTP 400 with {"error_code": 0}
        ErrorCodeString,   // HTTP 400 with {"error_code": "120012"}
        ErrorCodeFraction, // HTTP 400 with {"error_code": 1.5}
        ErrorCodePastInt,  // HTTP 400 with {"error_code": 1e19}
        ErrorCodeNull,     // HTTP 400 with {"error_code": null}
        ErrorNotJson,      // HTTP 500 with a text body
    };

    explicit FileService(QObject *parent = nullptr);
    ~FileService() override;

    // Before listen(): present another certificate, e.g. one of an untrusted CA.
    void setCertificate(const QList<QSslCertificate> &chain, const QSslKey &key);
    bool listen(quint16 port = 0);
    quint16 port() const;
    // "https://127.0.0.1:<port>/files".
    QString filesUrl() const;

    // Sessions the service accepts, with the account each belongs to.
    void addSession(const QByteArray &session, int account);
    // Asked for sessions not added; returns the account or 0 to refuse.
    void setSessionLookup(std::function<int(const QByteArray &)> lookup);

    // Stores a container as if uploaded; returns its key.
    QString store(const QByteArray &container, const QString &name, int account = 0);
    // Stores a container under a key chosen by the caller, e.g. one a fixture's records name.
    void put(const QString &key, const QByteArray &container, const QString &name, int account);
    const Stored *file(const QString &key) const;
    // Keeps the files in `folder` across a restart: the ones an earlier run left there are
    // taken in, and every file stored from now on is written there. False when the folder
    // cannot be written.
    bool keepFilesIn(const QString &folder);
    int fileCount() const { return files.size(); }

    void setHostile(Hostile mode) { hostile = mode; }
    // The raw "Content-Disposition" value of download answers; null restores the stored name.
    void setDisposition(const QByteArray &value) { disposition = value; }
    // The "size" text of upload answers; null restores the stored container's size.
    void setSizeAnswer(const QByteArray &text) { sizeAnswer = text; }
    // Answers every download of a known session with this instead of a stored file; nullopt
    // restores the stored files.
    void setStreamedDownload(std::optional<http::Streamed> answer) { streamed = std::move(answer); }
    // How much of the last streamed body the socket got to send; may be read from any thread.
    qint64 streamedBytesSent() const { return *streamedSent; }
    // Sends the rest of the answers HoldMidway and HoldUpload held back.
    void releaseHeld();
    int heldCount() const { return held.size(); }
    // Held answers whose connection the client has not closed.
    int heldOpen() const;

    QVector<Request> requests() const { return received; }
    QVector<Request> requests(const QString &action) const;
    void clearRequests() { received.clear(); }

signals:
    void requestAnswered(const FileService::Request &request);

private:
    void arrived(QTcpSocket *socket, const Request &request);
    void answer(QTcpSocket *socket, const Request &request);
    void send(QTcpSocket *socket, int status, const QByteArray &body,
              const QVector<QPair<QByteArray, QByteArray>> &headers = {});
    int account(const Request &request) const;
    void upload(QTcpSocket *socket, const Request &request, int account);
    void download(QTcpSocket *socket, const Request &request);
    void refuse(QTcpSocket *socket, int code);
    bool writeFile(const QString &key);

    HttpEndpoint *endpoint;
    QMap<QByteArray, int> sessions;
    std::function<int(const QByteArray &)> sessionLookup;
    QMap<QString, Stored> files;
    QString storageFolder; // empty: the files live in memory only
    QVector<Request> received;
    Hostile hostile = Hostile::None;
    QByteArray disposition;
    QByteArray sizeAnswer;
    QVector<QPair<QPointer<QTcpSocket>, QByteArray>> held;
    std::optional<http::Streamed> streamed;
    std::shared_ptr<std::atomic<qint64>> streamedSent = std::make_shared<std::atomic<qint64>>(0);
};
Q_DECLARE_METATYPE(FileService::Hostile)
