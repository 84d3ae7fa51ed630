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
#include <QStringList>
#include <QVector>

#include "HttpEndpoint.h"

class QTcpSocket;

// Stands in for the update service behind FILES_URL: answers the version-list and file requests
// over HTTP/1.1 on 127.0.0.1, plain or TLS with the development CA's certificate, and records
// every request exactly as it arrived.
class UpdateTestServer : public QObject {
    Q_OBJECT
public:
    using Request = HttpRequest;
    // One file of a release: listed with `crc` and served under `id` as `content`.
    struct File {
        QString fn;
        QString crc;
        QString id;
        QByteArray content;
        int status = 200;
        bool drop = false; // close the connection without an answer
        bool hold = false; // answered only by releaseHeld()
        QByteArray coding; // sent as its "Content-Encoding", the content as it is
    };

    explicit UpdateTestServer(bool tls, QObject *parent = nullptr);
    ~UpdateTestServer() override;

    // Before listen(): present another certificate, e.g. one of an untrusted CA.
    void setCertificate(const QList<QSslCertificate> &chain, const QSslKey &key);
    bool listen();
    quint16 port() const;
    // "http(s)://127.0.0.1:<port>/files": what "server_info" announces as FILES_URL.
    QString filesUrl() const;

    // Adds a file to the release of `target`; its crc is the MD5 of the content and its id
    // "f<n>". Returns the id.
    QString addFile(const QString &target, const QString &fn, const QByteArray &content);
    File *file(const QString &id);
    // Replaces the whole version-list reply of a target with these bytes.
    void setVersionList(const QString &target, const QByteArray &body);
    void setVersionListStatus(int status) { listStatus = status; }
    // Sent as the version list's "Content-Encoding", the list as it is.
    void setVersionListCoding(const QByteArray &coding) { listCoding = coding; }
    QByteArray versionList(const QString &target) const;

    // Answers the requests of held files that are still waiting; returns how many.
    int releaseHeld();

    QVector<Request> requests() const { return received; }
    QVector<Request> requests(const QString &action) const;
    void clearRequests() { received.clear(); }

signals:
    void requestAnswered(const UpdateTestServer::Request &request);

private:
    void answer(QTcpSocket *socket, const Request &request, bool release = false);

    HttpEndpoint *endpoint;
    QMap<QString, QStringList> releases; // target -> ids in list order
    QMap<QString, QByteArray> rawLists;
    QMap<QString, File> files;
    int listStatus = 200;
    QByteArray listCoding;
    int nextId = 1;
    QVector<Request> received;
    QList<QPair<QPointer<QTcpSocket>, Request>> held;
};
