/*
 * Serves HTTP requests from what a test has set up. A request coming from the endpoint is recorded
 * first, then its "action" picks the version list, a file or a bare 404. A release holds only ids
 * into one map of files, so a change made through file() shows in both the list and the download.
 * A held file's request is parked with its socket until releaseHeld() passes it through answer()
 * again.
 */
#include "UpdateTestServer.h"

#include "KorvainTestServer.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

UpdateTestServer::UpdateTestServer(bool tls, QObject *parent)
    : QObject(parent)
    , endpoint(new HttpEndpoint(tls, this))
{
    // The signal spells its parameter UpdateTestServer::Request, and queued connections look a
    // type up by that spelling, not by the aliased HttpRequest.
    qRegisterMetaType<HttpRequest>("UpdateTestServer::Request");
    connect(endpoint, &HttpEndpoint::requestArrived, this,
            [this](QTcpSocket *socket, const Request &request) {
                // Recorded before answering, so a slot on requestAnswered already finds the
                // request. A held one is not recorded again on release.
                received.append(request);
                answer(socket, request);
            });
}

UpdateTestServer::~UpdateTestServer() = default;

void UpdateTestServer::setCertificate(const QList<QSslCertificate> &chain, const QSslKey &key)
{
    endpoint->setCertificate(chain, key);
}

int UpdateTestServer::releaseHeld()
{
    // Works on a copy, so slots run by answer() may park or release requests without disturbing
    // the loop.
    const auto waiting = held;
    held.clear();
    int answered = 0;
    for (const auto &entry : waiting) {
        // The QPointer is null once the socket is deleted. With three parked and one client gone,
        // the result is 2.
        if (entry.first && entry.first->state() == QAbstractSocket::ConnectedState) {
            // Without the flag a file whose hold is still set would be parked again.
            answer(entry.first, entry.second, true);
            ++answered;
        }
    }
    return answered;
}

bool UpdateTestServer::listen()
{
    return endpoint->listen();
}

quint16 UpdateTestServer::port() const
{
    return endpoint->port();
}

QString UpdateTestServer::filesUrl() const
{
    return endpoint->origin() + QStringLiteral("/files");
}

QString UpdateTestServer::addFile(const QString &target, const QString &fn,
                                  const QByteArray &content)
{
    File file;
    file.fn = fn;
    file.content = content;
    file.crc =
        QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    file.id = QStringLiteral("f%1").arg(nextId++);
    files.insert(file.id, file);
    releases[target].append(file.id);
    return file.id;
}

UpdateTestServer::File *UpdateTestServer::file(const QString &id)
{
    auto it = files.find(id);
    return it == files.end() ? nullptr : &it.value();
}

void UpdateTestServer::setVersionList(const QString &target, const QByteArray &body)
{
    rawLists.insert(target, body);
}

QByteArray UpdateTestServer::versionList(const QString &target) const
{
    // Tests for the key, not the content, so even an empty raw body replaces the built list.
    if (rawLists.contains(target))
        return rawLists.value(target);
    QJsonArray list;
    for (const QString &id : releases.value(target)) {
        const File &file = files[id];
        list.append(QJsonObject{{QStringLiteral("fn"), file.fn},
                                {QStringLiteral("crc"), file.crc},
                                {QStringLiteral("id"), file.id}});
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

QVector<UpdateTestServer::Request> UpdateTestServer::requests(const QString &action) const
{
    QVector<Request> matching;
    for (const Request &request : received) {
        if (request.query(QStringLiteral("action")) == action)
            matching.append(request);
    }
    return matching;
}

void UpdateTestServer::answer(QTcpSocket *socket, const Request &request, bool release)
{
    const QString action = request.query(QStringLiteral("action"));
    // Stays 404 with an empty body for an unknown action or file id.
    int status = 404;
    QByteArray body;
    QByteArray coding;
    if (action == QLatin1String("last_version_info")) {
        status = listStatus;
        body = versionList(request.query(QStringLiteral("target")));
        coding = listCoding;
    } else if (action == QLatin1String("get_version_file")) {
        if (const File *found = file(request.query(QStringLiteral("id")))) {
            // Checked before drop: a file with both set is parked first and cut off on release.
            if (found->hold && !release) {
                held.append({QPointer<QTcpSocket>(socket), request});
                return;
            }
            if (found->drop) {
                socket->abort();
                emit requestAnswered(request);
                return;
            }
            status = found->status;
            body = found->content;
            coding = found->coding;
        }
    }
    HttpHeaders headers{{"Content-Type", "application/octet-stream"}};
    if (!coding.isEmpty())
        headers.append({"Content-Encoding", coding});
    socket->write(http::answer(status, body, headers));
    emit requestAnswered(request);
}
