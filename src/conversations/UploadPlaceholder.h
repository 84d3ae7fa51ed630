#pragma once

#include <QString>

class ChatModel;
class ChatView;
class QLabel;
class QWidget;
class ZDBaseChat;

namespace conversation {

// Puts into a page's history the placeholder of a file the user sends: a file message that
// encrypts and uploads the file itself. A file the loader refuses at once never shows; one whose
// upload fails leaves the history again; either way the user is told (tellUploadFailed). Once the
// file service has taken the file, a failure of the message is a download's and the placeholder
// stays. The same for dialogs and chats.
void sendFileMessage(QWidget *page, ChatView *view, ChatModel *model, ZDBaseChat *conversation,
                     bool favourites, int ownId, const QString &path, QLabel *notice);

// Tells the user on `page` that the file `fileName` was not sent: a box for a file over the size
// limit, otherwise `notice` names the file.
void tellUploadFailed(QWidget *page, QLabel *notice, const QString &fileName, int error);

} // namespace conversation
