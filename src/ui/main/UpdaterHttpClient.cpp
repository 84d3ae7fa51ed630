#include "ui/main/UpdaterHttpClient.h"

#include "core/web/HttpBody.h"
#include "core/web/WSClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QUrl>
#include <QVector>

Q_LOGGING_CATEGORY(lcUpdatesHttpClient, "korvain.updates.httpClient")

namespace {

constexpr qint64 WritePiece = 1048576;
// The file name a "versionFile" reply was asked for.
constexpr char FileNameProperty[] = "korvainFileName";

// Query values go out percent-encoded; only letters, digits and "._-~" stay as they are (QUrl
// would turn an encoded "~" back anyway).
QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString headerText(const QNetworkRequest &request, const QByteArray &name)
{
    QByteArray value = request.rawHeader(name);
    const int zero = value.indexOf('\0');
    if (zero >= 0)
        value.truncate(zero);
    return QString::fromLatin1(value);
}

// A listed name must stay inside the program directory and inside its staging folder, on
// every platform: relative, "/" only, no drive, no empty, "." or ".." parts.
bool isSafeFileName(const QString &fileName)
{
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('\\')) ||
        fileName.contains(QLatin1Char(':')) || fileName.startsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = fileName.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return QDir::cleanPath(fileName) == fileName;
}

} // namespace

UpdaterHttpClient::UpdaterHttpClient(const QString &url, const QString &target,
                                     std::function<QByteArray(const QByteArray &)> digest,
                                     std::function<QString(const QByteArray &)> digestText,
                                     QObject *parent)
    : QObject(parent)
    , url(url)
    , target(target)
    , digest(std::move(digest))
    , digestText(std::move(digestText))
{
    qCInfo(lcUpdatesHttpClient) << "UpdaterHttpClient::UpdaterHttpClient(const QString&, const "
                                   "QString&, std::function<QByteArray(const QByteArray&)>, "
                                   "std::function<QString(const QByteArray&)>, QObject*)"
                                << url << target;
}

void UpdaterHttpClient::checkUpdates()
{
    qCInfo(lcUpdatesHttpClient) << "void UpdaterHttpClient::checkUpdates()";
    if (manager) {
        // Replies of the previous check are dropped unread.
        disconnect(manager, &QNetworkAccessManager::finished, this,
                   &UpdaterHttpClient::replyFinished);
        manager->deleteLater();
    }
    pendingFiles = 0;
    expectedDigests.clear();
    stagingTouched = false;
    if (trusted.isEmpty())
        trusted = WSClient::trustedCaCertificates();

    manager = new QNetworkAccessManager(this);
    connect(manager, &QNetworkAccessManager::finished, this, &UpdaterHttpClient::replyFinished);
    QDir().mkpath(directory + QStringLiteral("/temp"));
    get(QUrl(url + QStringLiteral("?action=last_version_info&target=") + encoded(target),
             QUrl::TolerantMode),
        QStringLiteral("lastVersionData"), QString());
}

void UpdaterHttpClient::get(const QUrl &address, const QString &kind, const QString &fileName)
{
    qCInfo(lcUpdatesHttpClient) << "void UpdaterHttpClient::get(const QUrl&, const QString&, "
                                   "const QString&)"
                                << address << fileName;
    QNetworkRequest request(address);
    // The update server may sit behind the operator's own CA, like the messaging server.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(tls.caCertificates() + trusted);
    request.setSslConfiguration(tls);
    request.setRawHeader("Type", kind.toLocal8Bit());
    if (!fileName.isEmpty())
        request.setRawHeader("FileName", fileName.toLocal8Bit());
    // Bodies are read whole: asked for as stored, one is never larger than what came.
    HttpBody::askUnencoded(request);
    QNetworkReply *reply = manager->get(request);
    if (!fileName.isEmpty()) {
        // The header is 8-bit and cannot give a non-ASCII name back as it was: keep our own.
        reply->setProperty(FileNameProperty, fileName);
        ++pendingFiles;
    }
}

void UpdaterHttpClient::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        return;
    const QString kind = headerText(reply->request(), "Type");
    if (kind.isEmpty())
        return;
    const QByteArray body = reply->readAll();
    if (kind == QLatin1String("lastVersionData"))
        processLastVersionData(body);
    else if (kind == QLatin1String("versionFile"))
        processVersionFile(body, reply->property(FileNameProperty).toString());
}

void UpdaterHttpClient::processLastVersionData(const QByteArray &data)
{
    qCInfo(lcUpdatesHttpClient) << "void UpdaterHttpClient::processLastVersionData(const "
                                   "QByteArray&)"
                                << data;
    struct Wanted {
        QString fn;
        QString crc;
        QString id;
    };
    QVector<Wanted> wanted;
    QStringList stale;
    // The list is judged whole before anything is asked for or touched: a list we cannot read
    // to its end must not leave a part of a release staged and offered.
    const QJsonArray list = QJsonDocument::fromJson(data).array();
    for (const QJsonValue &element : list) {
        if (!element.isObject()) {
            qCWarning(lcUpdatesHttpClient) << "version list rejected: an element is not an object";
            return;
        }
        const QJsonObject entry = element.toObject();
        const QString fn = entry.value(QLatin1String("fn")).toString();
        const QString crc = entry.value(QLatin1String("crc")).toString();
        const QString id = entry.value(QLatin1String("id")).toString();
        if (!isSafeFileName(fn))
            continue;

        const QString installed = directory + QLatin1Char('/') + fn;
        const QString staged = directory + QStringLiteral("/temp/") + fn;
        const auto matches = [this, &crc](const QString &path, bool *readable) {
            QFile file(path);
            *readable = file.open(QIODevice::ReadOnly);
            return *readable && digestText(digest(file.readAll())) == crc;
        };
        bool readable = true;
        if (QFileInfo::exists(installed)) {
            const bool upToDate = matches(installed, &readable);
            if (!readable) {
                qCWarning(lcUpdatesHttpClient) << "version list rejected: cannot read" << installed;
                return;
            }
            if (upToDate) {
                // An older staging of this file must not overwrite the current release.
                stale << staged;
                continue;
            }
        } else if (QFileInfo::exists(staged)) {
            const bool upToDate = matches(staged, &readable);
            if (!readable) {
                qCWarning(lcUpdatesHttpClient) << "version list rejected: cannot read" << staged;
                return;
            }
            if (upToDate)
                continue;
        }
        wanted.append({fn, crc, id});
    }

    for (const QString &staged : qAsConst(stale))
        QFile::remove(staged);
    for (const Wanted &file : qAsConst(wanted)) {
        QDir().mkpath(QFileInfo(directory + QStringLiteral("/temp/") + file.fn).absolutePath());
        expectedDigests.insert(file.fn, file.crc);
        get(QUrl(url + QStringLiteral("?action=get_version_file&id=") + encoded(file.id),
                 QUrl::TolerantMode),
            QStringLiteral("versionFile"), file.fn);
    }
}

void UpdaterHttpClient::processVersionFile(const QByteArray &data, const QString &fileName)
{
    qCInfo(lcUpdatesHttpClient) << "void UpdaterHttpClient::processVersionFile(const "
                                   "QByteArray&, const QString&)"
                                << fileName;
    if (!expectedDigests.contains(fileName) ||
        digestText(digest(data)) != expectedDigests.value(fileName))
        return;

    if (!stagingTouched) {
        stagingTouched = true;
        emit stagingChanged();
    }
    const QString staged = directory + QStringLiteral("/temp/") + fileName;
    // Written aside and renamed when whole: a failed write leaves no half file to install.
    QSaveFile file(staged);
    if (!file.open(QIODevice::WriteOnly)) {
        QFile::remove(staged);
        return;
    }
    for (qint64 offset = 0; offset < data.size(); offset += WritePiece) {
        const qint64 length = qMin(WritePiece, data.size() - offset);
        if (file.write(data.constData() + offset, length) != length) {
            file.cancelWriting();
            break;
        }
    }
    if (!file.commit()) {
        QFile::remove(staged);
        return;
    }
    if (--pendingFiles == 0)
        emit readyToUpdate();
}
