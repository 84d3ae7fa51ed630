#pragma once

#include <QString>

class QLabel;
class QWidget;

// What a user gives the client goes to the server only while it can arrive there: the connection
// up and an account logged in on it (WSClient::isOnline), or, for what is asked before a log-in,
// the connection up and greeted by the server (WSClient::isConnected). Every road that sends what
// a user gave asks here first, before anything local is committed (a field emptied, a form
// cleared, progress counted, a loading page shown), and tells the user on its notice when it
// cannot go.
namespace UnsentNotice {

// True when what the user gives now reaches the server. When not, `notice` (if any) says `text`
// as a notice of `kind` (see tell).
bool canSend(QLabel *notice, const char *kind, const QString &text);
// The same, for a page that says it its own way.
bool canSend();
// The same for what is asked with no account logged in: a log-in, a registration, a password
// reset, the lock page's password and log-out.
bool canReach();
// The same, for a dialog or panel without a place for a notice: when not, a warning box on
// `page`, titled as a lost connection, says `text`, without a loop of its own.
bool canSendOrWarn(QWidget *page, const QString &text);

// What a page says of changes it did not make for want of a connection.
QString changesNotSaved();
// What a page says of a log-out it did not ask for, for want of a connection.
QString notLoggedOut();

// Shows `text` on `notice` until the next log-in, a reconnect's included, or until a later send
// of the same `kind` went out (sent). A text set on the notice since by other code stays.
void tell(QLabel *notice, const char *kind, const QString &text);

// A send of `kind` went out: the notice goes if it still says what tell() put there for that kind.
void sent(QLabel *notice, const char *kind);

} // namespace UnsentNotice
