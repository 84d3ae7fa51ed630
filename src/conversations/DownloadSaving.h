#pragma once

#include <QSharedPointer>
#include <QString>

#include <functional>

class QFileDialog;
class QTemporaryFile;
class QWidget;

namespace conversation {

// What a file message downloaded, saved where the user chooses (the downloads folder proposed),
// copied atomically, then offered to open. A failed copy is told in a box on `page`; a dialog
// the page opens itself is handed to `announce` before it runs. The same for dialogs and chats.
void saveDownload(QWidget *page, const QString &fileName,
                  const QSharedPointer<QTemporaryFile> &file,
                  const std::function<void(QFileDialog *)> &announce);

} // namespace conversation
