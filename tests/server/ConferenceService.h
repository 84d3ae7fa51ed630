#pragma once

#include "HttpEndpoint.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>
#include <optional>

// Stands in for the video-conference service behind BBB_URL on 127.0.0.1, plain or TLS with the
// development CA's certificate: a form POST to "<BBB_URL>room/" with "id" and "name" is answered
// with a link to that room. Every request is recorded exactly as it arrived.
class ConferenceService : public QObject {
    Q_OBJECT
public:
    explicit ConferenceService(bool tls, QObject *parent = nullptr);

    // Before listen(): present another certificate, e.g. one of an untrusted CA.
    void setCertificate(const QList<QSslCertificate> &chain, const QSslKey &key)
    {
        endpoint->setCertificate(chain, key);
    }
    bool listen(quint16 port = 0);
    // What the server announces as BBB_URL: "http(s)://127.0.0.1:<port>/bbb/".
    QString baseUrl() const;
    // The link a room's request is answered with.
    QString roomLink(const QString &id) const;

    // Answers every room request with this status and body instead of the room's link; a null
    // body with status 0 closes the connection without an answer.
    void setReply(int status, const QByteArray &body);
    void restoreReply()
    {
        fixed = false;
        streamed.reset();
    }
    // Answers every room request with this status, `headers` and a body of `piece` `times` over,
    // its length told or sent in chunks, written only as fast as the client takes it: a body far
    // past what sockets hold is never held whole, and a client that stops reading stops it.
    void setStreamedReply(int status, const HttpHeaders &headers, const QByteArray &piece,
                          int times, bool chunked);
    // How much of the last streamed body the socket got to send before the client closed; may be
    // read from any thread.
    qint64 streamedBytesSent() const { return *streamedSent; }

    QVector<HttpRequest> requests() const { return received; }
    void clearRequests() { received.clear(); }

signals:
    void requestAnswered(const HttpRequest &request);

private:
    void answer(QTcpSocket *socket, const HttpRequest &request);

    HttpEndpoint *endpoint;
    bool fixed = false;
    int fixedStatus = 200;
    QByteArray fixedBody;
    std::optional<http::Streamed> streamed;
    std::shared_ptr<std::atomic<qint64>> streamedSent = std::make_shared<std::atomic<qint64>>(0);
    QVector<HttpRequest> received;
};
