/*
 * Serves uploads and downloads of files over TLS, keeping them in memory by key. A request is
 * recorded in arrived, sorted by action and session in answer, and then handled by upload or
 * download. Once keepFilesIn has named a folder, each stored file is written there too, and a
 * later run can load it again. The `hostile` mode swaps, damages or delays the answers, and what
 * is delayed waits in `held` until releaseHeld is called.
 */
#include "FileService.h"

#include "KorvainTestServer.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Codes of the server's error catalogue.
constexpr int InvalidFileKey = 120009;
constexpr int InvalidSession = 120010;
constexpr int InvalidFileSize = 120012;

// Checks the shape only: two zero bytes, then at least one whole block of 16. So 18 and 34 bytes
// pass, while 2 and 33 do not.
bool isContainer(const QByteArray &bytes)
{
    return bytes.size() >= 18 && (bytes.size() - 2) % 16 == 0 && bytes.at(0) == 0
        && bytes.at(1) == 0;
}

// Names come from the client, and an unescaped ampersand or angle bracket in one would make the
// XML answer unreadable.
QByteArray xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// The name of a part head's filename="...", with the client's backslash escapes undone.
QString partFileName(const QByteArray &head)
{
    const QByteArray marker = "filename=\"";
    const int start = head.indexOf(marker);
    if (start < 0)
        return QString();
    QByteArray name;
    for (int i = start + marker.size(); i < head.size(); ++i) {
        const char c = head.at(i);
        // A backslash makes the next byte literal, so an escaped quote does not end the name. A
        // lone backslash at the very end of the head is kept as it is.
        if (c == '\\' && i + 1 < head.size()) {
            name += head.at(++i);
        } else if (c == '"') {
            break;
        } else {
            name += c;
        }
    }
    return QString::fromUtf8(name);
}

} // namespace

FileService::FileService(QObject *parent)
    : QObject(parent)
    , endpoint(new HttpEndpoint(true, this))
{
    // Registered under the name signals use for it, so that the argument can be carried by a
    // queued connection.
    qRegisterMetaType<HttpRequest>("FileService::Request");
    connect(endpoint, &HttpEndpoint::requestArrived, this, &FileService::arrived);
}

FileService::~FileService() = default;

void FileService::setCertificate(const QList<QSslCertificate> &chain, const QSslKey &key)
{
    endpoint->setCertificate(chain, key);
}

bool FileService::listen(quint16 port)
{
    return endpoint->listen(port);
}

quint16 FileService::port() const
{
    return endpoint->port();
}

QString FileService::filesUrl() const
{
    return endpoint->origin() + QStringLiteral("/files");
}

void FileService::addSession(const QByteArray &session, int account)
{
    sessions.insert(session, account);
}

void FileService::setSessionLookup(std::function<int(const QByteArray &)> lookup)
{
    sessionLookup = std::move(lookup);
}

QString FileService::store(const QByteArray &container, const QString &name, int account)
{
    QString key;
    do {
        // Keys are always 16 hex digits: a random value of 0x2f becomes "000000000000002f". The
        // loop draws again if the key is already taken.
        key = QString::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16,
                                                                                           '0');
    } while (files.contains(key));
    put(key, container, name, account);
    return key;
}

// A file already held under the key is replaced. Until keepFilesIn has set a folder, files stay in
// memory only.
void FileService::put(const QString &key, const QByteArray &container, const QString &name,
                      int account)
{
    files.insert(key, Stored{container, name, account});
    if (!storageFolder.isEmpty())
        writeFile(key);
}

// Loads what the folder holds, then writes out the files that were only in memory. A file on disk
// replaces one in memory with the same key. Returns false when the folder cannot be made or a file
// cannot be written.
bool FileService::keepFilesIn(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    // The execute right is what lets the owner enter the folder and open files in it.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // What an earlier run kept; then what this one holds, for the next.
    QSet<QString> kept;
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files);
    for (const QString &name : names) {
        QFile about(folder + QLatin1Char('/') + name);
        QFile content(folder + QLatin1Char('/') + QFileInfo(name).completeBaseName() +
                      QStringLiteral(".bin"));
        // A description without its content, or one that cannot be read, is passed over and does
        // not fail the whole load.
        if (!about.open(QIODevice::ReadOnly) || !content.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject record = QJsonDocument::fromJson(about.readAll()).object();
        const QString key = record.value(QStringLiteral("key")).toString();
        if (key.isEmpty())
            continue;
        files.insert(key, Stored{content.readAll(), record.value(QStringLiteral("name")).toString(),
                                 record.value(QStringLiteral("account")).toInt()});
        kept << key;
    }
    // Set before the loop, since writeFile builds its paths from it. Files just loaded are skipped
    // there, as they are on disk already.
    storageFolder = folder;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        if (!kept.contains(it.key()) && !writeFile(it.key()))
            return false;
    }
    return true;
}

// Writes a file as a pair, the content in ".bin" and its description in ".json"; a key "ab" gives
// the base name "6162". The key has to be in the map already, as looking it up with [] would
// otherwise add an empty file.
bool FileService::writeFile(const QString &key)
{
    const Stored &stored = files[key];
    // Named by the key's bytes in hex: a key is the service's own, yet never a path.
    const QString base =
        storageFolder + QLatin1Char('/') + QString::fromLatin1(key.toUtf8().toHex());
    const QByteArray about = QJsonDocument(QJsonObject{{QStringLiteral("key"), key},
                                                       {QStringLiteral("name"), stored.name},
                                                       {QStringLiteral("account"), stored.account}})
                                 .toJson(QJsonDocument::Compact);
    // The content first: a description is only ever read beside the whole of it.
    for (const auto &[path, bytes] : {qMakePair(base + QStringLiteral(".bin"), stored.container),
                                      qMakePair(base + QStringLiteral(".json"), about)}) {
        // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
        // leaves any earlier file whole.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (file.write(bytes) != bytes.size() || !file.commit())
            return false;
    }
    return true;
}

// Returns null for an unknown key. The pointer leads into the map, so it should not be kept across
// a call that stores files.
const FileService::Stored *FileService::file(const QString &key) const
{
    const auto it = files.constFind(key);
    return it == files.cend() ? nullptr : &it.value();
}

QVector<FileService::Request> FileService::requests(const QString &action) const
{
    QVector<Request> matching;
    for (const Request &request : received) {
        if (request.query(QStringLiteral("action")) == action)
            matching.append(request);
    }
    return matching;
}

void FileService::arrived(QTcpSocket *socket, const Request &request)
{
    // Large bodies are not kept: the record is for comparing what small uploads sent.
    Request recorded = request;
    // The limit is 16,777,216 bytes, and a body of exactly that size is still kept. Only the
    // recorded copy is emptied; the answer below works on the full request.
    if (recorded.body.size() > 16 * 1048576)
        recorded.body.clear();
    received.append(recorded);
    answer(socket, request);
}

void FileService::send(QTcpSocket *socket, int status, const QByteArray &body,
                       const QVector<QPair<QByteArray, QByteArray>> &headers)
{
    socket->write(http::answer(status, body, headers));
}

void FileService::refuse(QTcpSocket *socket, int code)
{
    send(socket, 400,
         QJsonDocument(QJsonObject{{QStringLiteral("error_code"), code}})
             .toJson(QJsonDocument::Compact),
         {{"Content-Type", "application/json"}});
}

// Returns 0 when the session is missing or unknown, which answer takes as a refusal. Sessions
// added by hand come first, and the lookup is asked only for the others.
int FileService::account(const Request &request) const
{
    const QByteArray session = request.header("session");
    if (session.isEmpty())
        return 0;
    if (sessions.contains(session))
        return sessions.value(session);
    return sessionLookup ? sessionLookup(session) : 0;
}

void FileService::answer(QTcpSocket *socket, const Request &request)
{
    // The version query needs no session, and an unknown action gets its 404 before the session is
    // looked at. The signal at the end follows every outcome, even an upload whose answer is being
    // held.
    const QString action = request.query(QStringLiteral("action"));
    if (action == QLatin1String("last_version_info")) {
        send(socket, 200, "[]", {{"Content-Type", "application/json"}});
    } else if (action != QLatin1String("file_upload")
               && action != QLatin1String("file_download")) {
        send(socket, 404, QByteArray());
    } else if (const int owner = account(request)) {
        if (action == QLatin1String("file_upload"))
            upload(socket, request, owner);
        else
            download(socket, request);
    } else {
        refuse(socket, InvalidSession);
    }
    emit requestAnswered(request);
}

void FileService::upload(QTcpSocket *socket, const Request &request, int owner)
{
    // These modes answer before the body is parsed, so nothing is stored. The remaining modes take
    // the normal path and act further down or not at all.
    switch (hostile) {
    case Hostile::ErrorCodeNumber:
        return refuse(socket, InvalidFileSize);
    case Hostile::ErrorCodeZero:
        return refuse(socket, 0);
    case Hostile::ErrorCodeString:
        return send(socket, 400, "{\"error_code\":\"120012\"}");
    case Hostile::ErrorCodeFraction:
        return send(socket, 400, "{\"error_code\":1.5}");
    case Hostile::ErrorCodePastInt:
        // 1e19 is a valid JSON number but lies past even a signed 64-bit integer, which ends near
        // 9.2e18.
        return send(socket, 400, "{\"error_code\":1e19}");
    case Hostile::ErrorCodeNull:
        return send(socket, 400, "{\"error_code\":null}");
    case Hostile::ErrorNotJson:
        return send(socket, 500, "internal error");
    default:
        break;
    }
    const QByteArray type = request.header("Content-Type");
    const QByteArray prefix = "multipart/form-data; boundary=";
    const QByteArray boundary = type.startsWith(prefix) ? type.mid(prefix.size()) : QByteArray();
    const QByteArray &body = request.body;
    const QByteArray opening = "--" + boundary + "\r\n";
    const QByteArray closing = "\r\n--" + boundary + "--\r\n";
    const int headEnd = body.indexOf("\r\n\r\n");
    if (boundary.isEmpty() || !body.startsWith(opening) || !body.endsWith(closing)
        || headEnd < 0 || !body.mid(opening.size(), headEnd).contains("name=\"uf\"")) {
        return refuse(socket, InvalidFileSize);
    }
    // With boundary "B" the opening takes 5 bytes and the closing 9. If the head ends at 60 in a
    // body of 107 bytes, the data starts at 64, after the blank line, and is 107 - 9 - 64 = 34
    // bytes long.
    const QByteArray head = body.mid(opening.size(), headEnd - opening.size());
    const int dataStart = headEnd + 4;
    const QByteArray container = body.mid(dataStart, body.size() - closing.size() - dataStart);
    if (!isContainer(container))
        return refuse(socket, InvalidFileSize);

    const QString name = partFileName(head);
    const QString key = store(container, name, owner);
    // The file is already stored by now; only the answer that would tell its key is broken off.
    if (hostile == Hostile::MalformedXml)
        return send(socket, 200, "<root><response>success</response><info>");
    // A sizeAnswer that has been set is told in place of the container's true length.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><response>success"
                           "</response><info><key>"
        + xmlEscaped(key) + "</key><name>" + xmlEscaped(name) + "</name><size>"
        + (sizeAnswer.isNull() ? QByteArray::number(container.size()) : sizeAnswer)
        + "</size></info></root>";
    // The upload is complete and stored, and just its finished answer waits in `held`.
    if (hostile == Hostile::HoldUpload) {
        held.append({socket, http::answer(200, xml, {{"Content-Type", "text/xml"}})});
        return;
    }
    send(socket, 200, xml, {{"Content-Type", "text/xml"}});
}

void FileService::releaseHeld()
{
    for (const auto &answer : qAsConst(held)) {
        // The client may have closed the connection meanwhile.
        if (answer.first && answer.first->state() == QAbstractSocket::ConnectedState)
            answer.first->write(answer.second);
    }
    // Answers whose client has gone are dropped along with those sent, so nothing is sent twice.
    held.clear();
}

int FileService::heldOpen() const
{
    int open = 0;
    // Each entry adds 1 if its socket still exists and is connected, else 0.
    for (const auto &answer : held)
        open += answer.first && answer.first->state() == QAbstractSocket::ConnectedState;
    return open;
}

void FileService::download(QTcpSocket *socket, const Request &request)
{
    // A streamed reply comes before the key is looked up, so it is given for any key, stored or
    // not.
    if (streamed)
        return http::stream(socket, *streamed, streamedSent);
    const Stored *stored = file(request.query(QStringLiteral("key")));
    if (!stored)
        return refuse(socket, InvalidFileKey);
    // Reached only with a stored key; an unknown one has been refused above whatever the mode.
    switch (hostile) {
    case Hostile::ErrorCodeNumber:
        return refuse(socket, InvalidFileKey);
    case Hostile::ErrorCodeZero:
        return refuse(socket, 0);
    case Hostile::ErrorCodeString:
        return send(socket, 400, "{\"error_code\":\"120009\"}");
    case Hostile::ErrorNotJson:
        return send(socket, 500, "internal error");
    default:
        break;
    }
    QByteArray body = stored->container;
    // Flips the lowest bit of one byte past the middle and leaves the length alone: of 34 bytes,
    // the one at index 18. Bodies of 2 bytes or fewer have no such index. `body` is a copy, so the
    // stored file stays intact.
    if (hostile == Hostile::WrongCrc && body.size() > 2)
        body[body.size() / 2 + 1] = char(body.at(body.size() / 2 + 1) ^ 0x01);
    if (hostile == Hostile::NotContainer)
        body = "<html><body>not found</body></html>";
    const QByteArray nameHeader = disposition.isNull()
        ? "attachment; filename=\"" + stored->name.toUtf8() + "\""
        : disposition;
    const QVector<QPair<QByteArray, QByteArray>> headers = {
        {"Content-Type", "application/octet-stream"}, {"Content-Disposition", nameHeader}};
    // The head is written by hand because it has to announce the full length while only half the
    // body follows: 35 bytes are announced and 17 sent.
    if (hostile == Hostile::CutMidway || hostile == Hostile::HoldMidway) {
        QByteArray head = "HTTP/1.1 200 OK\r\n";
        for (const auto &header : headers)
            head += header.first + ": " + header.second + "\r\n";
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
        socket->write(head);
        socket->write(body.left(body.size() / 2));
        // The other 18 bytes wait for releaseHeld. In the cut case disconnectFromHost first sends
        // what is still buffered, so the client gets the first half and then the end of the
        // connection.
        if (hostile == Hostile::HoldMidway)
            held.append({QPointer<QTcpSocket>(socket), body.mid(body.size() / 2)});
        else
            socket->disconnectFromHost();
        return;
    }
    send(socket, 200, body, headers);
}
