#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QTextEdit;
class QNetworkReply;

// A video-conference room for a conversation, asked of the service behind BBB_URL; the same for
// the dialog and the group chat pages.
namespace conversation {

// "chat" and the chat's id in decimal.
QByteArray chatRoomSource(int chatId);
// "dialog", the smaller id and the larger, so that both sides name the same room.
QByteArray dialogRoomSource(int oneId, int otherId);
// The first four bytes of the SHA-1 of the source as eight lower-case hexadecimal digits.
QString conferenceRoomId(const QByteArray &source);
// A chat's name as the service takes it: without "$", with "/" for "\".
QString conferenceRoomName(const QString &chatName);
// The form "id=…&name=…", fully encoded, as UTF-8.
QByteArray conferenceForm(const QString &id, const QString &name);

// Posts the room request to BBB_URL followed by "room/" through the manager, trusting the same
// CAs as the server connection and asking for the body unencoded; `onReply` gets the finished
// reply, or the reply ended once its body grew past any link.
void postConferenceRequest(QNetworkAccessManager &manager, const QString &id, const QString &name,
                           const std::function<void(QNetworkReply *)> &onReply);
// The link of an accepted reply: status 200 (or 201 when `createdToo`) and an unencoded body no
// longer than a link can be (8 KiB); else empty. The reply is released.
QString conferenceLink(QNetworkReply *reply, bool createdToo);
// A text that can't be sent yet, put in the field after what is typed there.
void keepInField(QTextEdit *field, const QString &text);

} // namespace conversation
