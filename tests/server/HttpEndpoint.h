#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>

class QTcpServer;
class QTcpSocket;
class TlsListener;

// One HTTP/1.1 request exactly as it arrived.
struct HttpRequest {
    QByteArray requestLine;
    QByteArray method;
    QByteArray target;                              // path and query, as sent
    QVector<QPair<QByteArray, QByteArray>> headers; // in order, names as spelt
    QByteArray body;                                // as long as Content-Length says
    QString path() const;                           // decoded, without the query
    QString query(const QString &key) const;        // decoded value of the query item
    bool has(const QByteArray &name) const;         // case-insensitive
    QByteArray header(const QByteArray &name) const; // case-insensitive, first one
};
Q_DECLARE_METATYPE(HttpRequest)

using HttpHeaders = QVector<QPair<QByteArray, QByteArray>>;

namespace http {

// Takes the first complete request off the front of `buffer`; false while it is still arriving.
bool takeRequest(QByteArray &buffer, HttpRequest *request);
// A whole answer with its length, kept alive for the next request.
QByteArray answer(int status, const QByteArray &body, const HttpHeaders &headers = {});

// An answer whose body is `piece` `times` over, its length told or sent in chunks.
struct Streamed {
    int status = 200;
    HttpHeaders headers;
    QByteArray piece;
    int times = 0;
    bool chunked = false;
    qint64 size() const { return qint64(piece.size()) * times; }
};
// Writes the answer only as fast as the client takes it: a body far past what sockets hold is
// never held whole, and a client that stops reading stops it. `sent` counts how much of the body
// the socket got to send; it may be read from any thread.
void stream(QTcpSocket *socket, const Streamed &answer,
            const std::shared_ptr<std::atomic<qint64>> &sent);

} // namespace http

// The listening half the loopback HTTP services share: 127.0.0.1, plain or TLS with the
// development CA's certificate; each complete request is handed on with its socket.
class HttpEndpoint : public QObject {
    Q_OBJECT
public:
    explicit HttpEndpoint(bool tls, QObject *parent = nullptr);
    ~HttpEndpoint() override;

    // Before listen(): present another certificate, e.g. one of an untrusted CA.
    void setCertificate(const QList<QSslCertificate> &chain, const QSslKey &key);
    bool listen(quint16 port = 0);
    quint16 port() const;
    bool isSecure() const { return secure; }
    // "http(s)://127.0.0.1:<port>".
    QString origin() const;

signals:
    void requestArrived(QTcpSocket *socket, const HttpRequest &request);

private:
    void serve(QTcpSocket *socket);
    void read(QTcpSocket *socket);

    const bool secure;
    QTcpServer *plain = nullptr;
    TlsListener *listener = nullptr;
    QList<QSslCertificate> certificateChain;
    QSslKey privateKey;
    QMap<QTcpSocket *, QByteArray> buffers;
};
