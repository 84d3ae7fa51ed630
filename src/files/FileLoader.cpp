#include "files/FileLoader.h"

#include "app/ServerParameters.h"
#include "app/Settings.h"
#include "common/Helpers.h"
#include "contacts/ZDBaseChat.h"
#include "core/crypto/ZD_Crypt.h"
#include "core/web/HttpBody.h"
#include "core/web/ServerError.h"
#include "files/Logging.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <exception>
#include <functional>

namespace {

const char CaResource[] = ":/certificate/Korvain_License_Server_1zvq.crt";
// Bytes of the download moved to disk at a time.
constexpr qint64 SpoolPieceSize = 65536;

// The element texts the file service's XML answer may carry, by path below the document
// element ("response", "info/key", ...). Null when the text is not well-formed XML or its
// document element has no child nodes.
bool readUploadAnswer(const QByteArray &body, QMap<QString, QString> *texts)
{
    QXmlStreamReader xml(QString::fromUtf8(body.constData(), qstrnlen(body.constData(),
                                                                     size_t(body.size()))));
    QStringList path;
    bool rootHasChildren = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (path.size() == 1)
                rootHasChildren = true;
            path.append(xml.name().toString());
            break;
        case QXmlStreamReader::EndElement:
            path.removeLast();
            break;
        case QXmlStreamReader::Characters:
            if (path.size() == 1 && !xml.isWhitespace())
                rootHasChildren = true;
            if (path.size() >= 2)
                (*texts)[QStringList(path.mid(1)).join(QLatin1Char('/'))] += xml.text();
            break;
        default:
            break;
        }
    }
    return !xml.hasError() && rootHasChildren;
}

// The non-zero integer "error_code" of a JSON object body; 0 for anything else.
int serverErrorCode(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return 0;
    const QJsonValue code = document.object().value(QLatin1String("error_code"));
    if (!code.isDouble())
        return 0;
    return checkedInteger<int>(code.toDouble(), Fraction::Refused).value_or(0);
}

QString fileServiceHost(const QString &filesUrl)
{
    return QUrl(filesUrl, QUrl::TolerantMode).host(QUrl::FullyDecoded);
}

} // namespace

FileLoader::FileLoader(ZDBaseChat *owner, int fromId, const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_fileName(filePath.isEmpty() ? QString() : QFileInfo(filePath).baseName())
    , m_currentPath(filePath)
    , m_settings(KorvainSettings::Settings::instance())
    , m_owner(owner)
    , m_fromId(fromId)
    , m_filesUrl(ServerParameters::instance()->filesUrl())
{
    qRegisterMetaType<FileLoader::Error>();
    qRegisterMetaType<QSharedPointer<QTemporaryFile>>();
}

FileLoader::~FileLoader()
{
    qCInfo(lcFileLoader) << "FileLoader::~FileLoader()";
}

void FileLoader::reportError(Error err)
{
    m_errorFlag = 1;
    m_error = err;
    emit sgInternalError(err);
}

void FileLoader::setIsNote(bool isNote)
{
    m_note = isNote;
}

void FileLoader::setFilePath(const QString &path)
{
    qCInfo(lcFileLoader) << "void FileLoader::setFilePath(const QString&)";
    acceptPath(path);
}

bool FileLoader::acceptPath(const QString &path)
{
    if (QFileInfo(path).size() > ServerParameters::instance()->maxFileSize()) {
        reportError(FILE_SIZE_EXCEEDED);
        return false;
    }
    // A path that arrives while an upload runs waits for it.
    if (m_idle && m_currentPath.isEmpty())
        m_currentPath = path;
    else
        m_pendingPaths.append(path);
    m_fileName = QFileInfo(path).baseName();
    return true;
}

void FileLoader::sendFileByPath(const QString &path)
{
    qCInfo(lcFileLoader) << "void FileLoader::sendFileByPath(const QString&)";
    if (!acceptPath(path) || !m_idle)
        return;
    startUpload();
}

void FileLoader::prepareUpload(const QString &path)
{
    qCInfo(lcFileLoader) << "void FileLoader::prepareUpload(const QString&)";
    if (!m_idle) {
        m_pendingPaths.append(path);
        return;
    }
    m_errorFlag = 0;
    m_error = NONE;
    if (!acceptPath(path))
        return;
    if (m_currentPath.isEmpty()) {
        reportError(EMPTY_FILE_PATH);
        return;
    }
    m_preparedId = ZD_Crypt::toHex(ZD_Crypt::randomData(32, true)).toLatin1();
    emit sgUploadStart(m_owner, QFileInfo(m_currentPath).fileName(), m_preparedId);
}

void FileLoader::sendFile()
{
    qCInfo(lcFileLoader) << "void FileLoader::sendFile()";
    if (m_preparedId.isEmpty() || !m_idle)
        return;
    m_preparedId.clear();
    startUpload();
}

void FileLoader::startUpload()
{
    if (m_currentPath.isEmpty()) {
        reportError(EMPTY_FILE_PATH);
        return;
    }
    if (QFileInfo(m_currentPath).size() > ServerParameters::instance()->maxFileSize()) {
        uploadFailed(FILE_SIZE_EXCEEDED);
        return;
    }
    m_idle = false;
    m_errorFlag = 0;
    m_error = NONE;

    const QString boundary = ZD_Crypt::toHex(ZD_Crypt::randomData(32, true));
    auto *body = new QTemporaryFile;
    bool built = false;
    Error failure = IO_ERROR;
    try {
        if (!body->open()) {
            qCCritical(lcFileLoader) << "failed to create the upload body:" << body->errorString();
        } else if (!m_owner || m_owner->lastKey().isEmpty()) {
            qCCritical(lcFileLoader) << "chat key was not found";
            failure = GROUP_KEY_MISSED;
        } else {
            // The version is taken with the key: the answer may come after a newer one.
            m_uploadKeyVersion = m_owner->lastKeyVersion();
            built = buildUploadString(boundary, *body) && body->flush() && body->seek(0);
        }
    } catch (const std::exception &e) {
        qCritical() << e.what();
        built = false;
    }
    if (!built) {
        // Nothing half-built is ever posted, and the plaintext's ciphertext goes at once.
        delete body;
        uploadFailed(failure);
        return;
    }

    const QUrl url(QStringLiteral("%1?action=file_upload&from=%2").arg(m_filesUrl).arg(m_fromId),
                   QUrl::TolerantMode);
    auto *manager = new QNetworkAccessManager(this);
    connect(manager, &QNetworkAccessManager::finished, this, &FileLoader::uploadComplete);
    QNetworkReply *reply =
        manager->post(buildUploadFileReq(url, quint64(body->size()), boundary), body);
    // The body goes with the reply, once the network layer no longer reads it.
    body->setParent(reply);
    connect(reply, &QNetworkReply::uploadProgress, this, &FileLoader::sgLoadProgress);
}

bool FileLoader::buildUploadString(const QString &boundary, QIODevice &out) const
{
    qCInfo(lcFileLoader) << "void FileLoader::buildUploadString(const QString&, QIODevice&) const";
    QFile file(m_currentPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(lcFileLoader) << "failed to open file" << file.errorString();
        return false;
    }
    QByteArray head = "--" + boundary.toLocal8Bit() + "\r\n";
    head += "Content-Disposition: form-data; name=\"uf\"; filename=\"";
    head += escapedPartName(QFileInfo(m_currentPath).fileName());
    head += "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    if (out.write(head) != head.size())
        return false;
    if (!ZD_Crypt::encrypt(&file, &out, m_owner->keys().value(m_uploadKeyVersion).key))
        return false;
    const QByteArray tail = "\r\n--" + boundary.toLocal8Bit() + "--\r\n";
    return out.write(tail) == tail.size();
}

QByteArray FileLoader::escapedPartName(const QString &fileName)
{
    QString name;
    name.reserve(fileName.size());
    for (const QChar c : fileName) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            name += QLatin1Char('\\');
        name += (c.unicode() < 0x20 || c.unicode() == 0x7f) ? QChar(QLatin1Char('_')) : c;
    }
    return name.toUtf8();
}

QString FileLoader::safeFileName(const QString &name)
{
    QString safe = sanitizeFileName(QFileInfo(name).fileName());
    for (QChar &c : safe) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    }
    while (safe.endsWith(QLatin1Char('.')) || safe.endsWith(QLatin1Char(' ')))
        safe.chop(1);
    static const QRegularExpression device(
        QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String("..")
        || device.match(safe).hasMatch())
        return QStringLiteral("file");
    return safe;
}

void FileLoader::setRawHeaders(QNetworkRequest &request) const
{
    request.setRawHeader("session", m_settings->sessionId().toLocal8Bit());
    request.setRawHeader("Host", fileServiceHost(m_filesUrl).toLocal8Bit());
    request.setRawHeader("Note", m_note ? "true" : "false");
}

QNetworkRequest FileLoader::buildUploadFileReq(const QUrl &url, quint64 size,
                                               const QString &boundary) const
{
    qCInfo(lcFileLoader)
        << "QNetworkRequest FileLoader::buildUploadFileReq(const QUrl&, quint64, const QString&) const";
    QNetworkRequest request(url);
    setRawHeaders(request);
    request.setRawHeader("Content-Type",
                         QStringLiteral("multipart/form-data; boundary=%1").arg(boundary).toLatin1());
    request.setRawHeader("Content-Length", QByteArray::number(size));
    request.setSslConfiguration(sslConfiguration());
    return request;
}

QNetworkRequest FileLoader::buildDownloadFileReq(const QUrl &url) const
{
    QNetworkRequest request(url);
    setRawHeaders(request);
    // Asked for as stored, the body meets its limit as it arrives.
    HttpBody::askUnencoded(request);
    request.setSslConfiguration(sslConfiguration());
    return request;
}

QSslConfiguration FileLoader::sslConfiguration()
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(tls.caCertificates()
                          + QSslCertificate::fromData(readFile(QLatin1String(CaResource)),
                                                      QSsl::Pem));
    return tls;
}

void FileLoader::showServerError(const QByteArray &body) const
{
    const int code = serverErrorCode(body);
    if (code == 0)
        return;
    // Opened without a nested event loop: the reply's handlers must finish first.
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Внимание"), serverErrorText(code),
                                QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void FileLoader::uploadComplete(QNetworkReply *reply)
{
    qCInfo(lcFileLoader) << "void FileLoader::uploadComplete(QNetworkReply*)";
    m_idle = true;
    reply->deleteLater();
    sender()->deleteLater(); // the upload's manager
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcFileLoader) << "upload failed:" << reply->error();
        showServerError(reply->readAll());
        uploadFailed(NETWORK_ERROR);
        return;
    }
    bool accepted = false;
    QJsonObject stored = uploadAnswer(reply->readAll(), &accepted);
    if (!accepted) {
        qCWarning(lcFileLoader) << "the file service did not take the upload";
        uploadFailed(NETWORK_ERROR);
        return;
    }
    stored.insert(QStringLiteral("key_version"), m_uploadKeyVersion);
    m_currentPath.clear();
    goOnSoon();
    emit sgUploadComplete(stored);
}

void FileLoader::uploadFailed(Error err)
{
    m_idle = true;
    m_currentPath.clear();
    // The refused file must not hold up the ones waiting behind it.
    if (!m_pendingPaths.isEmpty())
        goOnSoon();
    reportError(err);
}

void FileLoader::goOnSoon()
{
    // Asked for before the result is told, and nothing of this touched after: a receiver may
    // delete this loader, or start the next upload on it itself.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_idle && m_currentPath.isEmpty())
                takeNextFile();
        },
        Qt::QueuedConnection);
}

QJsonObject FileLoader::uploadAnswer(const QByteArray &body, bool *accepted)
{
    QMap<QString, QString> texts;
    *accepted = readUploadAnswer(body, &texts)
        && texts.value(QStringLiteral("response")) == QLatin1String("success");
    if (!*accepted)
        return QJsonObject();
    return QJsonObject{{QStringLiteral("key"), texts.value(QStringLiteral("info/key"))},
                       {QStringLiteral("name"), texts.value(QStringLiteral("info/name"))},
                       {QStringLiteral("size"), texts.value(QStringLiteral("info/size"))}};
}

void FileLoader::takeNextFile()
{
    m_fileName.clear();
    m_currentPath = m_pendingPaths.isEmpty() ? QString() : m_pendingPaths.takeFirst();
    m_fileKey.clear();
    m_idle = true;
    m_errorFlag = 0;
    m_error = NONE;
    if (!m_currentPath.isEmpty()) {
        m_fileName = QFileInfo(m_currentPath).baseName();
        startUpload();
    }
}

qint64 FileLoader::containerSize(qint64 plainSize)
{
    // The type bytes, then the CRC and the file padded to whole blocks (PKCS#7: at least one).
    return plainSize + 22 - (plainSize + 4) % 16;
}

void FileLoader::downloadFile(const QString &key, bool isCrypted, int keyVersion,
                              qint64 announcedSize)
{
    qCInfo(lcFileLoader) << "void FileLoader::downloadFile(const QString&, bool, int)";
    m_fileKey = key;
    const QString url = QStringLiteral("%1?action=file_download&key=%2&from=%3")
                            .arg(m_filesUrl,
                                 QString::fromLatin1(QUrl::toPercentEncoding(key)),
                                 QString::number(m_fromId));
    // The body goes to disk: it may not outgrow the container of the file it stands for, nor
    // that of the largest file the service takes, whatever the sender claimed.
    const qint64 largest = containerSize(qint64(ServerParameters::instance()->maxFileSize()));
    const qint64 limit = announcedSize > 0 ? qMin(containerSize(announcedSize), largest) : largest;
    auto *manager = new QNetworkAccessManager(this);
    QNetworkReply *reply = manager->get(buildDownloadFileReq(QUrl(url, QUrl::TolerantMode)));
    // Read as it arrives and spooled to disk: the network layer need not hold more.
    HttpBody::limitReadAhead(reply, 4 * ZD_Crypt::FilePieceSize);
    connect(reply, &QNetworkReply::downloadProgress, this, &FileLoader::sgLoadProgress);

    // The encrypted body is spooled to disk and removed with the reply.
    auto *bodyFile = new QTemporaryFile(reply);
    if (!bodyFile->open())
        qCCritical(lcFileLoader) << "failed to create the download body:" << bodyFile->errorString();
    reply->setProperty("korvainFileKey", key);
    // Without its conversation there is no key to read the file with: it stops here, and what
    // came of it goes.
    if (m_owner) {
        connect(m_owner, &QObject::destroyed, reply, [reply, bodyFile] {
            reply->setProperty("korvainOwnerGone", true);
            bodyFile->close();
            bodyFile->remove();
            reply->abort();
        });
    }

    // A body encoded although asked for as stored is no container: refused before any of it is
    // read.
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, bodyFile] {
        if (!HttpBody::isEncoded(*reply))
            return;
        qCWarning(lcFileLoader) << "the download came encoded, not as asked";
        reply->setProperty("korvainRefused", true);
        bodyFile->close();
        bodyFile->remove();
        reply->abort();
    });
    // False when the body outgrew its limit: what was written goes, nothing more is.
    // Taken a small piece at a time: one read of all that is there would copy the whole
    // read-ahead into one more buffer of its size.
    const auto spool = [reply, bodyFile, limit] {
        char piece[SpoolPieceSize];
        while (reply->isOpen() && reply->bytesAvailable() > 0) {
            const qint64 n = reply->read(piece, SpoolPieceSize);
            if (n <= 0)
                break;
            // Dropped: the body still runs to its end, where the failure is told.
            if (!bodyFile->isOpen())
                continue;
            if (bodyFile->pos() + n > limit) {
                qCWarning(lcFileLoader)
                    << "the download is larger than its file, stopped at" << limit;
                reply->setProperty("korvainRefused", true);
                bodyFile->close();
                bodyFile->remove();
                return false;
            }
            if (bodyFile->write(piece, n) != n)
                bodyFile->close();
        }
        return true;
    };
    connect(reply, &QNetworkReply::readyRead, this, [reply, spool] {
        if (!spool())
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, manager, bodyFile, spool, isCrypted, keyVersion] {
                qCInfo(lcFileLoader) << "FileLoader::downloadFile(const QString&, bool, int)::<lambda()>"
                                     << "QNetworkAccessManager::finished";
                spool();
                // Not inside the reply's own signal: receivers of the result may open dialogs,
                // and whatever their event loops delete may take this loader and the reply along.
                QMetaObject::invokeMethod(
                    this,
                    [this, reply, manager, bodyFile, isCrypted, keyVersion] {
                        const QPointer<FileLoader> self(this);
                        try {
                            downloadComplete(reply, bodyFile, isCrypted, keyVersion);
                        } catch (const std::exception &e) {
                            qCCritical(lcFileLoader) << e.what();
                            if (self)
                                reportError(IO_ERROR);
                        }
                        // Gone: the reply, the manager and the body went with it.
                        if (!self)
                            return;
                        // The encrypted body leaves the disk now, not at the next turn.
                        bodyFile->close();
                        bodyFile->remove();
                        reply->deleteLater();
                        manager->deleteLater();
                    },
                    Qt::QueuedConnection);
            });
}

void FileLoader::downloadComplete(QNetworkReply *reply, QIODevice *replyData, bool isCrypted,
                                  int keyVersion)
{
    Q_UNUSED(isCrypted) // every stored file is a container
    qCInfo(lcFileLoader)
        << "void FileLoader::downloadComplete(QNetworkReply*, QIODevice*, bool, int)";
    const QString key = reply->property("korvainFileKey").toString();

    if (reply->property("korvainRefused").toBool()) {
        // Encoded, or more than the file announced: refused unread, and nothing of it is left on
        // disk.
        reportError(NETWORK_ERROR);
        return;
    }
    if (reply->property("korvainOwnerGone").toBool()) {
        qCCritical(lcFileLoader) << "the conversation is gone: no key for the file";
        reportError(GROUP_KEY_MISSED);
        return;
    }
    if (reply->error() != QNetworkReply::NoError || !replyData->isOpen()) {
        qCWarning(lcFileLoader) << "download failed:" << reply->error();
        if (replyData->isOpen() && replyData->seek(0))
            showServerError(replyData->readAll());
        reportError(NETWORK_ERROR);
        return;
    }

    const QByteArray disposition = reply->rawHeader("Content-Disposition");
    static const QRegularExpression pattern(QStringLiteral("attachment; filename=\"(.*)\""));
    const QRegularExpressionMatch match = pattern.match(
        QString::fromUtf8(disposition.constData(),
                          int(qstrnlen(disposition.constData(), size_t(disposition.size())))));
    // The name comes from the peer: it must not lead out of the folder it is saved in.
    const QString name = match.hasMatch() ? safeFileName(match.captured(1)) : QString();

    // A conversation gone by now has no key to give either.
    const QHash<int, CLDeclarations::GKData> held =
        m_owner ? m_owner->keys() : QHash<int, CLDeclarations::GKData>();
    QList<int> versions{keyVersion};
    if (m_anyHeldKey) {
        QList<int> others = held.keys();
        std::sort(others.begin(), others.end(), std::greater<int>());
        others.removeAll(keyVersion);
        versions += others;
    }
    QList<QByteArray> keys;
    for (int version : qAsConst(versions)) {
        if (!held.value(version).key.isEmpty())
            keys << held.value(version).key;
    }
    if (keys.isEmpty()) {
        qCCritical(lcFileLoader) << "failed to found group key";
        reportError(GROUP_KEY_MISSED);
        return;
    }

    QSharedPointer<QTemporaryFile> result(new QTemporaryFile);
    if (!result->open()) {
        qCCritical(lcFileLoader) << "failed to create the result file:" << result->errorString();
        reportError(IO_ERROR);
        return;
    }
    // A wrong key fails the CRC check and leaves the result empty for the next one.
    bool decrypted = false;
    for (int i = 0; i < keys.size() && !decrypted; ++i)
        decrypted = replyData->seek(0) && ZD_Crypt::decrypt(replyData, result.data(), keys.at(i));
    if (!decrypted) {
        // Nothing unverified stays on disk.
        result->close();
        result->remove();
        reportError(GROUP_KEY_MISSED);
        return;
    }
    result->close();

    // Each download hands over its own name and key, however many run on this loader.
    m_fileName = name;
    m_fileKey = key;
    const QPointer<FileLoader> self(this);
    emit sgDownloadCompleted(result);
    // Receivers copy the plaintext inside their slot; it leaves the disk right after.
    result->remove();
    // A receiver's save question runs an event loop, in which this loader may have gone.
    if (!self)
        return;
    m_fileName.clear();
    m_fileKey.clear();
    m_errorFlag = 0;
    m_error = NONE;
}
