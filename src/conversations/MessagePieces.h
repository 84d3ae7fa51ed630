#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class BaseMessage;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;
class QZDLabel;
class ZDTextEdit;

// What the dialog and the group chat pages do alike: typed text cut into pieces and encrypted on
// its way to the wire, read receipts queued and sent in batches, the row of an item that can't
// be read, and the style sheets and image buttons of their headers and footers.
namespace conversation {

// Pieces of at most `length` code units each, never cut between the halves of a surrogate pair.
QStringList splitPieces(const QString &text, int length);

// Base64 of the encrypted buffer of the text's UTF-8 up to its first zero byte (the receiving
// side reads the text as a C string); empty when encryption fails.
QString encryptedText(const QString &text, const QByteArray &key);

// Queues the notification's "msg_id" for a receipt; a missing or zero id is never reported.
void queueReceipt(QList<int> &queue, const QJsonObject &json);
// Empties the queue into batches of at most `size` ids, oldest first.
QList<QList<int>> takeReceiptBatches(QList<int> &queue, int size);

// The row standing for an item that can't be decrypted; null when it has no id to show.
BaseMessage *undecryptedRow(const QJsonObject &json);

// A style sheet of the conversation pages, by its name below the style's "qss" folder, read up
// to its first zero byte.
QString styleSheetOf(const char *name);
// A clickable picture styled by its object name.
QZDLabel *imageButton(const char *name, const QString &toolTip, QWidget *parent);
// A page's footer: above the row that takes the buttons and the text field, the notice of a text
// that was not sent (no connection, no key) and the notice of files that were not.
struct Footer {
    QWidget *widget = nullptr;
    QVBoxLayout *outer = nullptr;
    QHBoxLayout *row = nullptr;
    QLabel *keyNotice = nullptr;
    QLabel *fileNotice = nullptr;
};
Footer makeFooter(QWidget *page);
// The field a message is typed in.
ZDTextEdit *messageField(QWidget *parent);
// A yes-or-no question of a page's menu, asked through ModalHooks; true on yes. False when the
// page went while it was open: the caller touches nothing of it then.
bool confirmed(QWidget *parent, const QString &title, const QString &text, const QString &yes,
               const QString &no);

} // namespace conversation
