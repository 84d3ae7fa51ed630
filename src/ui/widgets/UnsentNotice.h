#pragma once

#include <QString>

class QLabel;

// What a user gives the client goes to the server only while it can arrive there: the connection
// up and an account logged in on it (WSClient::isOnline). Every road that sends what a user gave
// asks here first, before anything local is committed (a field emptied, a form cleared, progress
// counted), and tells the user on its notice when it cannot go.
namespace UnsentNotice {

// True when what the user gives now reaches the server. When not, `notice` (if any) says `text`
// as a notice of `kind` (see tell).
bool canSend(QLabel *notice, const char *kind, const QString &text);

// Shows `text` on `notice` until the next log-in, a reconnect's included, or until a later send
// of the same `kind` went out (sent). A text set on the notice since by other code stays.
void tell(QLabel *notice, const char *kind, const QString &text);

// A send of `kind` went out: the notice goes if it still says what tell() put there for that kind.
void sent(QLabel *notice, const char *kind);

} // namespace UnsentNotice
