#include "ConferenceService.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrlQuery>

#include <memory>

ConferenceService::ConferenceService(bool tls, QObject *parent)
    : QObject(parent)
    , endpoint(new HttpEndpoint(tls, this))
{
    connect(endpoint, &HttpEndpoint::requestArrived, this, &ConferenceService::answer);
}

bool ConferenceService::listen(quint16 port)
{
    return endpoint->listen(port);
}

QString ConferenceService::baseUrl() const
{
    return endpoint->origin() + QStringLiteral("/bbb/");
}

QString ConferenceService::roomLink(const QString &id) const
{
    return endpoint->origin() + QStringLiteral("/b/") + id;
}

void ConferenceService::setStreamedReply(int status, const HttpHeaders &headers,
                                         const QByteArray &piece, int times, bool chunked)
{
    setReply(status, QByteArray());
    streamed = Streamed{headers, piece, times, chunked};
}

void ConferenceService::setReply(int status, const QByteArray &body)
{
    streamed.reset();
    fixed = true;
    fixedStatus = status;
    fixedBody = body;
}

void ConferenceService::answer(QTcpSocket *socket, const HttpRequest &request)
{
    received.append(request);
    const QUrlQuery form(QString::fromUtf8(request.body));
    const QString id = form.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    if (streamed) {
        stream(socket);
    } else if (fixed && fixedStatus == 0) {
        socket->abort();
    } else if (fixed) {
        socket->write(http::answer(fixedStatus, fixedBody, {{"Content-Type", "text/plain"}}));
    } else if (request.method != "POST" || request.path() != QLatin1String("/bbb/room/")
               || id.isEmpty()) {
        socket->write(http::answer(404, QByteArray()));
    } else {
        socket->write(http::answer(200, roomLink(id).toUtf8(),
                                   {{"Content-Type", "text/plain; charset=utf-8"}}));
    }
    emit requestAnswered(request);
}

void ConferenceService::stream(QTcpSocket *socket)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(fixedStatus) + " OK\r\n";
    for (const auto &header : streamed->headers)
        head += header.first + ": " + header.second + "\r\n";
    if (streamed->chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else
        head += "Content-Length: " +
                QByteArray::number(qint64(streamed->piece.size()) * streamed->times) + "\r\n";
    head += "Connection: close\r\n\r\n";
    // The kernel holds little on this side: what is sent is what the client's side took in.
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 64 << 10);
    streamedSent = -head.size();
    connect(socket, &QTcpSocket::bytesWritten, this,
            [this](qint64 bytes) { streamedSent += bytes; });
    socket->write(head);

    // A few pieces ahead of what the socket has sent, never the whole body.
    auto left = std::make_shared<int>(streamed->times);
    const Streamed body = *streamed;
    const QPointer<QTcpSocket> alive(socket);
    const auto pump = [alive, left, body] {
        auto *tls = qobject_cast<QSslSocket *>(alive.data());
        const auto pending = [&] {
            return alive->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
        };
        while (alive && *left > 0 && pending() < 4 * body.piece.size()) {
            --*left;
            if (body.chunked)
                alive->write(QByteArray::number(body.piece.size(), 16) + "\r\n" + body.piece +
                             "\r\n" + (*left == 0 ? "0\r\n\r\n" : ""));
            else
                alive->write(body.piece);
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    pump();
}
