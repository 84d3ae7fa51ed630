/*
 * Cuts HTTP/1.1 requests out of a byte buffer, builds whole or paced answers, and runs the
 * loopback listener that feeds the parser. The bytes of a socket gather in a buffer keyed by that
 * socket; read() appends to it and takes complete requests off the front, emitting requestArrived
 * for each. The endpoint writes no answer itself: the receiver of the signal does, with
 * http::answer() or http::stream(). The certificate is read in listen(), so setCertificate() has
 * to come before it.
 */
#include "HttpEndpoint.h"

#include "KorvainTestServer.h"
#include "TlsListener.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

QString HttpRequest::path() const
{
    return QUrl(QString::fromLatin1(target), QUrl::TolerantMode).path(QUrl::FullyDecoded);
}

QString HttpRequest::query(const QString &key) const
{
    const QUrl url(QString::fromLatin1(target), QUrl::TolerantMode);
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

bool HttpRequest::has(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first.toLower() == name.toLower())
            return true;
    }
    return false;
}

QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first.toLower() == name.toLower())
            return header.second;
    }
    return QByteArray();
}

namespace http {

bool takeRequest(QByteArray &buffer, HttpRequest *request)
{
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    HttpRequest parsed;
    // Splitting at "\n" leaves the "\r" on each line; trimmed() takes it off.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    parsed.requestLine = lines.value(0).trimmed();
    const QList<QByteArray> parts = parsed.requestLine.split(' ');
    parsed.method = parts.value(0);
    parsed.target = parts.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon > 0)
            parsed.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    // A missing or non-numeric Content-Length converts to 0 and a negative one is raised to 0, so
    // such a request ends with its headers.
    const qint64 length = qMax<qint64>(0, parsed.header("Content-Length").toLongLong());
    // The 4 is the blank line that ends the headers. With `end` at 100 and a length of 50 the
    // buffer must hold 154 bytes; until then it stays untouched and the next call parses the
    // headers again.
    if (buffer.size() - end - 4 < length)
        return false; // the body is still arriving
    parsed.body = buffer.mid(end + 4, int(length));
    // What follows the body stays in the buffer as the start of the next request, so several
    // requests sent at once come out one by one.
    buffer.remove(0, end + 4 + int(length));
    *request = parsed;
    return true;
}

QByteArray answer(int status, const QByteArray &body, const HttpHeaders &headers)
{
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error") + "\r\n";
    for (const auto &header : headers)
        head += header.first + ": " + header.second + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: keep-alive\r\n\r\n";
    return head + body;
}

void stream(QTcpSocket *socket, const Streamed &answer,
            const std::shared_ptr<std::atomic<qint64>> &sent)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " OK\r\n";
    for (const auto &header : answer.headers)
        head += header.first + ": " + header.second + "\r\n";
    if (answer.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else
        head += "Content-Length: " + QByteArray::number(answer.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    // The kernel holds little on this side: what is sent is what the client's side took in.
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 64 << 10);
    *sent = -head.size();
    // The count starts at minus the head's size: once a head of 120 bytes is written it stands at
    // 0, and what is added after that belongs to the body, chunk framing included.
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket,
                     [sent](qint64 bytes) { *sent += bytes; });
    socket->write(head);

    // A few pieces ahead of what the socket has sent, never the whole body.
    auto left = std::make_shared<int>(answer.times);
    const QPointer<QTcpSocket> alive(socket);
    // The lambda is copied into two connections, so the number of pieces left is shared through a
    // pointer; a plain captured int would be counted down separately in each copy.
    const auto pump = [alive, left, answer] {
        auto *tls = qobject_cast<QSslSocket *>(alive.data());
        const auto pending = [&] {
            return alive->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
        };
        // Stops once four pieces wait: with pieces of 64 KiB, at 256 KiB. For TLS the encrypted
        // bytes count too, since text leaves bytesToWrite() as soon as it is encrypted.
        while (alive && *left > 0 && pending() < 4 * answer.piece.size()) {
            --*left;
            // A chunk's size goes out in hexadecimal, so a piece of 16 bytes is announced as "10".
            // The last piece carries the zero chunk that ends the body.
            if (answer.chunked)
                alive->write(QByteArray::number(answer.piece.size(), 16) + "\r\n" + answer.piece +
                             "\r\n" + (*left == 0 ? "0\r\n\r\n" : ""));
            else
                alive->write(answer.piece);
        }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    // Over TLS, bytesWritten tells of text taken in for encryption, not of the socket draining:
    // that is told apart.
    if (auto *tls = qobject_cast<QSslSocket *>(socket))
        QObject::connect(tls, &QSslSocket::encryptedBytesWritten, tls, pump);
    pump();
}

} // namespace http

HttpEndpoint::HttpEndpoint(bool tls, QObject *parent)
    : QObject(parent)
    , secure(tls)
    , certificateChain({KorvainTestServer::developmentCertificate()})
    , privateKey(KorvainTestServer::developmentKey())
{
    qRegisterMetaType<HttpRequest>();
    if (secure) {
        listener = new TlsListener(this);
        connect(listener, &TlsListener::encrypted, this,
                [this](QSslSocket *socket) { serve(socket); });
    } else {
        plain = new QTcpServer(this);
        connect(plain, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = plain->nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                serve(socket);
            }
        });
    }
}

HttpEndpoint::~HttpEndpoint() = default;

void HttpEndpoint::setCertificate(const QList<QSslCertificate> &chain, const QSslKey &key)
{
    certificateChain = chain;
    privateKey = key;
}

bool HttpEndpoint::listen(quint16 port)
{
    if (!secure)
        return plain->listen(QHostAddress::LocalHost, port);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(certificateChain);
    tls.setPrivateKey(privateKey);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    listener->setSslConfiguration(tls);
    return listener->listen(QHostAddress::LocalHost, port);
}

quint16 HttpEndpoint::port() const
{
    return secure ? listener->serverPort() : plain->serverPort();
}

QString HttpEndpoint::origin() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(secure ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port());
}

void HttpEndpoint::serve(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
    connect(socket, &QObject::destroyed, this, [this, socket] { buffers.remove(socket); });
    // Data that came in before readyRead was connected raises no new signal by itself, so it is
    // read here.
    if (socket->bytesAvailable() > 0)
        read(socket);
}

void HttpEndpoint::read(QTcpSocket *socket)
{
    buffers[socket] += socket->readAll();
    QPointer<QTcpSocket> alive(socket);
    HttpRequest request;
    // An answer may close the socket, and with it its buffer.
    while (alive && buffers.contains(socket) && http::takeRequest(buffers[socket], &request))
        emit requestArrived(socket, request);
}
