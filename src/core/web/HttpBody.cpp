#include "core/web/HttpBody.h"

#include <QMetaObject>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace HttpBody {

void askUnencoded(QNetworkRequest &request)
{
    request.setRawHeader("Accept-Encoding", "identity");
}

bool isEncoded(const QNetworkReply &reply)
{
    const QByteArray coding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    return !coding.isEmpty() && coding != "identity";
}

void limitReadAhead(QNetworkReply *reply, qint64 bytes)
{
    // Set once the request has started: before that, Qt keeps the size for a get but drops it
    // for a post.
    QMetaObject::invokeMethod(
        reply, [reply, bytes] { reply->setReadBufferSize(bytes); }, Qt::QueuedConnection);
}

} // namespace HttpBody
