#pragma once

#include <QtGlobal>

class QNetworkReply;
class QNetworkRequest;

// How the client takes an HTTP body from outside: as it is on the wire, never inflated by Qt,
// and taken off the socket no further ahead of its reader than the reader allows.
namespace HttpBody {

// Asks for the body unencoded. Left to itself, Qt asks for gzip and inflates the body on its own
// thread, where no cap the reader keeps can stop it: a few megabytes become gigabytes.
void askUnencoded(QNetworkRequest &request);
// The body came encoded all the same: its bytes are not the body asked for.
bool isEncoded(const QNetworkReply &reply);
// Qt's network thread takes no more than `bytes` off the socket ahead of the reply's reader.
void limitReadAhead(QNetworkReply *reply, qint64 bytes);

} // namespace HttpBody
