/*
 * Answers each incoming form request in a fixed order of choice: a streamed body if one is set,
 * then a fixed reply or dropped connection, and otherwise the room link or a 404. The setters only
 * store that choice, so it holds for later requests until it is changed or restored. Each request
 * is recorded before it is answered, and the signal goes out last, so a listener finds it in the
 * record.
 */
#include "ConferenceService.h"

#include <QTcpSocket>
#include <QUrlQuery>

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
    // This has to come first: setReply clears the stream, so calling it after the next line would
    // drop the one just set.
    setReply(status, QByteArray());
    streamed = http::Streamed{status, headers, piece, times, chunked};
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
        http::stream(socket, *streamed, streamedSent);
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
