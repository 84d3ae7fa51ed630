#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class ChatModel;
class ChatView;
class QLabel;
class QUrl;
class QWidget;
class ZDBaseChat;

namespace conversation {

// Whether files the user gives now reach the server (UnsentNotice::canSend, kind "file"). When
// not, nothing of them is taken and `notice` says they were not sent: by name when there is one.
bool canSendFiles(QLabel *notice, const QStringList &names);
// The same for the files a drop would send (`urls`, cut to what is sent); also false when none
// of them is a local file.
bool canSendDropped(QLabel *notice, const QList<QUrl> &urls);

// Puts into a page's history the placeholder of a file the user sends: a file message that
// encrypts and uploads the file itself. Without a connection nothing is made and `notice` says
// so. A file the loader refuses at once never shows; one whose upload fails leaves the history
// again; either way the user is told (tellUploadFailed). Once the file service has taken the
// file, a failure of the message is a download's and the placeholder stays. The same for dialogs
// and chats.
void sendFileMessage(QWidget *page, ChatView *view, ChatModel *model, ZDBaseChat *conversation,
                     bool favourites, int ownId, const QString &path, QLabel *notice);

// The upload of the placeholder `placeholder` has ended: true when its file is to be announced
// now, and a notice of an earlier file not sent ends. False when there is no connection to
// announce it on: the placeholder leaves the history and `notice` names the file, not sent.
bool announceable(QWidget *page, ChatModel *model, QLabel *notice, int placeholder,
                  const QString &fileName);

// Tells the user on `page` that the file `fileName` was not sent: a box for a file over the size
// limit, otherwise `notice` names the file until a later file goes out or the next log-in.
void tellUploadFailed(QWidget *page, QLabel *notice, const QString &fileName, int error);

} // namespace conversation
