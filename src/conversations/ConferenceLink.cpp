#include "conversations/ConferenceLink.h"

#include "app/ServerParameters.h"
#include "core/web/HttpBody.h"
#include "core/web/WSClient.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTextEdit>
#include <QUrl>
#include <QUrlQuery>

namespace conversation {

namespace {

// Links are short: a body past this is no link, whatever its status, and would go out as
// thousands of messages.
constexpr qint64 MostLinkBytes = 8192;

} // namespace

QByteArray chatRoomSource(int chatId)
{
    return QByteArrayLiteral("chat") + QByteArray::number(chatId);
}

QByteArray dialogRoomSource(int oneId, int otherId)
{
    return QByteArrayLiteral("dialog") + QByteArray::number(qMin(oneId, otherId))
        + QByteArray::number(qMax(oneId, otherId));
}

QString conferenceRoomId(const QByteArray &source)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(source, QCryptographicHash::Sha1).left(4).toHex());
}

QString conferenceRoomName(const QString &chatName)
{
    QString name = chatName;
    name.remove(QLatin1Char('$'));
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}

QByteArray conferenceForm(const QString &id, const QString &name)
{
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("id"), id);
    form.addQueryItem(QStringLiteral("name"), name);
    return form.query(QUrl::FullyEncoded).toUtf8();
}

void postConferenceRequest(QNetworkAccessManager &manager, const QString &id, const QString &name,
                           const std::function<void(QNetworkReply *)> &onReply)
{
    const QUrl address(ServerParameters::instance()->bbbUrl() + QStringLiteral("room/"),
                       QUrl::TolerantMode);
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    // Asked for as it is, the body reaches the cap below as it arrives.
    HttpBody::askUnencoded(request);
    // The service may sit behind the operator's own CA, like the messaging server.
    static const QList<QSslCertificate> trusted = WSClient::trustedCaCertificates();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(tls.caCertificates() + trusted);
    request.setSslConfiguration(tls);
    const QByteArray form = conferenceForm(id, name);
    // The form holds the conversation's name: only its size is logged.
    qInfo() << "POST url" << address.toString() << "room" << id << "form of" << form.size()
            << "bytes";
    QNetworkReply *reply = manager.post(request, form);
    // Nothing past a link's length is read: the reply ends there as a failed one. Its progress
    // signal comes at most every 100 ms, tens of megabytes late on a fast link; every piece of
    // the body is told to readyRead.
    const auto endPastALink = [reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (reply->bytesAvailable() > MostLinkBytes ||
            (length.isValid() && length.toLongLong() > MostLinkBytes))
            reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, endPastALink);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, endPastALink);
    // Nor does Qt's network thread take more off the socket than the reply holds unread.
    HttpBody::limitReadAhead(reply, MostLinkBytes + 1);
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [reply, onReply] { onReply(reply); },
        Qt::DirectConnection);
}

QString conferenceLink(QNetworkReply *reply, bool createdToo)
{
    reply->deleteLater();
    const QByteArray body = reply->readAll();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The link lets anyone in: only its size is logged.
    const bool tooLong =
        reply->error() == QNetworkReply::OperationCanceledError || body.size() > MostLinkBytes;
    // A service that encodes the body anyway sends no link text.
    const bool encoded = HttpBody::isEncoded(*reply);
    qInfo() << "conference reply" << (status.isValid() ? status.toInt() : -1) << "of" << body.size()
            << "bytes" << (tooLong ? "or more, longer than any link" : "")
            << (encoded ? "encoded, not as asked" : "");
    if (!status.isValid() || body.isEmpty() || tooLong || encoded)
        return QString();
    const int code = status.toInt();
    if (code != 200 && !(createdToo && code == 201))
        return QString();
    return QString::fromUtf8(body);
}

void keepInField(QTextEdit *field, const QString &text)
{
    const QString typed = field->toPlainText();
    field->setPlainText(typed.isEmpty() ? text : typed + QLatin1Char('\n') + text);
}

} // namespace conversation
