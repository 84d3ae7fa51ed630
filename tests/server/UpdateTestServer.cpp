#include "UpdateTestServer.h"

#include "KorvainTestServer.h"
#include "TlsListener.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

QString UpdateTestServer::Request::query(const QString &key) const
{
    const QUrl url(QString::fromLatin1(target), QUrl::TolerantMode);
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

bool UpdateTestServer::Request::has(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first.toLower() == name.toLower())
            return true;
    }
    return false;
}

QByteArray UpdateTestServer::Request::header(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first.toLower() == name.toLower())
            return header.second;
    }
    return QByteArray();
}

UpdateTestServer::UpdateTestServer(bool tls, QObject *parent)
    : QObject(parent)
    , secure(tls)
    , certificateChain({KorvainTestServer::developmentCertificate()})
    , privateKey(KorvainTestServer::developmentKey())
{
    qRegisterMetaType<UpdateTestServer::Request>();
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

UpdateTestServer::~UpdateTestServer() = default;

void UpdateTestServer::setCertificate(const QList<QSslCertificate> &chain, const QSslKey &key)
{
    certificateChain = chain;
    privateKey = key;
}

int UpdateTestServer::releaseHeld()
{
    const auto waiting = held;
    held.clear();
    int answered = 0;
    for (const auto &entry : waiting) {
        if (entry.first && entry.first->state() == QAbstractSocket::ConnectedState) {
            answer(entry.first, entry.second, true);
            ++answered;
        }
    }
    return answered;
}

bool UpdateTestServer::listen()
{
    if (!secure)
        return plain->listen(QHostAddress::LocalHost, 0);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(certificateChain);
    tls.setPrivateKey(privateKey);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    listener->setSslConfiguration(tls);
    return listener->listen(QHostAddress::LocalHost, 0);
}

quint16 UpdateTestServer::port() const
{
    return secure ? listener->serverPort() : plain->serverPort();
}

QString UpdateTestServer::filesUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2/files")
        .arg(secure ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port());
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

void UpdateTestServer::serve(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
    connect(socket, &QObject::destroyed, this, [this, socket] { buffers.remove(socket); });
    if (socket->bytesAvailable() > 0)
        read(socket);
}

void UpdateTestServer::read(QTcpSocket *socket)
{
    QByteArray &buffer = buffers[socket];
    buffer += socket->readAll();
    // GET requests only: no body follows the blank line.
    int end;
    while ((end = buffer.indexOf("\r\n\r\n")) >= 0) {
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.remove(0, end + 4);
        Request request;
        request.requestLine = lines.value(0).trimmed();
        const QList<QByteArray> parts = request.requestLine.split(' ');
        request.method = parts.value(0);
        request.target = parts.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        received.append(request);
        answer(socket, request);
    }
}

void UpdateTestServer::answer(QTcpSocket *socket, const Request &request, bool release)
{
    const QString action = request.query(QStringLiteral("action"));
    int status = 404;
    QByteArray body;
    if (action == QLatin1String("last_version_info")) {
        status = listStatus;
        body = versionList(request.query(QStringLiteral("target")));
    } else if (action == QLatin1String("get_version_file")) {
        if (const File *found = file(request.query(QStringLiteral("id")))) {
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
        }
    }
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error") + "\r\n";
    head += "Content-Type: application/octet-stream\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: keep-alive\r\n\r\n";
    socket->write(head);
    socket->write(body);
    emit requestAnswered(request);
}
