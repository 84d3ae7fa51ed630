/*
 * Cuts typed text into pieces and encrypts text for sending, gathers receipt ids and hands them
 * out in batches, and builds the widgets and the question box that conversation pages share.
 * Nothing is remembered between calls: a receipt queue belongs to the caller, who passes it in to
 * be filled and emptied, and widgets are created under the parent given.
 */
#include "MessagePieces.h"

#include "chat/SystemUndecryptedMessage.h"
#include "common/Helpers.h"
#include "core/crypto/ZD_Crypt.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/QZDLabel.h"
#include "ui/widgets/ZDTextEdit.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QDateTime>
#include <QLabel>
#include <QMessageBox>

namespace conversation {

QStringList splitPieces(const QString &text, int length)
{
    QStringList pieces;
    // Walked with an offset: taking each piece off the front would move the rest every time.
    for (int from = 0; from < text.size();) {
        // Ten units at length 4 end at 4, 8 and 10. `length` must be at least 1: with 0 the end
        // equals `from` and the loop never advances.
        int end = text.size() - from <= length ? text.size() : from + length;
        // A pair across the cut moves whole to the next piece: at length 4 with its halves at 3
        // and 4, this piece ends at 3. At length 1 stepping back would give an empty piece and no
        // progress, hence the guard.
        if (end < text.size() && length > 1 && text.at(end - 1).isHighSurrogate()
            && text.at(end).isLowSurrogate())
            --end;
        pieces << text.mid(from, end - from);
        from = end;
    }
    return pieces;
}

QString encryptedText(const QString &text, const QByteArray &key)
{
    QByteArray bytes = text.toUtf8();
    const int end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    // Type 0 (AES-256) with PKCS#7 padding, the defaults.
    const QByteArray sealed = ZD_Crypt::encrypt(bytes, key);
    // Base64 is plain ASCII, so the Latin-1 conversion loses nothing.
    return sealed.isEmpty() ? QString() : QString::fromLatin1(sealed.toBase64());
}

void queueReceipt(QList<int> &queue, const QJsonObject &json)
{
    const int id = jsonToInt(json.value(QLatin1String("msg_id")));
    if (id != 0)
        queue.append(id);
}

QList<QList<int>> takeReceiptBatches(QList<int> &queue, int size)
{
    QList<QList<int>> batches;
    while (!queue.isEmpty()) {
        // The last batch takes what is left: five ids at size 2 go as 2, 2 and 1. `size` must be
        // positive, or the queue never shrinks.
        const int take = qMin(size, queue.size());
        batches << queue.mid(0, take);
        queue.erase(queue.begin(), queue.begin() + take);
    }
    return batches;
}

BaseMessage *undecryptedRow(const QJsonObject &json)
{
    const int id = jsonToInt(json.value(QLatin1String("msg_id")));
    if (id < 1)
        return nullptr;
    // A time that can't be read doesn't cost the row: it is then dated now.
    QDateTime time = jsonToDateTime(json.value(QLatin1String("receivedtime")));
    if (!time.isValid())
        time = QDateTime::currentDateTime();
    return new SystemUndecryptedMessage(id, time);
}

QString styleSheetOf(const char *name)
{
    QByteArray sheet = readFile(QStringLiteral(":/style/newStyle/qss/") + QLatin1String(name));
    const int end = sheet.indexOf('\0');
    if (end >= 0)
        sheet.truncate(end);
    return QString::fromUtf8(sheet);
}

QZDLabel *imageButton(const char *name, const QString &toolTip, QWidget *parent)
{
    auto *button = new QZDLabel(parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

Footer makeFooter(QWidget *page)
{
    Footer footer;
    footer.widget = new QWidget(page);
    footer.widget->setObjectName(QStringLiteral("messanger_footer"));
    footer.widget->setStyleSheet(styleSheetOf("message_footer.qss"));
    footer.outer = new QVBoxLayout(footer.widget);
    footer.outer->setContentsMargins(0, 0, 0, 0);
    footer.outer->setSpacing(0);
    // Above the field, never under it at the window's edge; names in them are the user's.
    const auto notice = [&footer](const char *name) {
        auto *label = new QLabel(footer.widget);
        label->setObjectName(QLatin1String(name));
        // Plain text shows a name with tags in it as typed instead of rendering it.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->hide();
        footer.outer->addWidget(label);
        return label;
    };
    // The order of these calls is the order on screen, since each one appends its label to the
    // outer layout.
    footer.keyNotice = notice("key_notice");
    footer.fileNotice = notice("file_notice");
    // Created without a parent: addLayout() below hands it to the outer layout, which then owns
    // it.
    footer.row = new QHBoxLayout;
    footer.row->setContentsMargins(0, 0, 0, 0);
    footer.outer->addLayout(footer.row);
    return footer;
}

ZDTextEdit *messageField(QWidget *parent)
{
    auto *field = new ZDTextEdit(parent);
    field->setObjectName(QStringLiteral("text_field"));
    field->setMaxHeight(170);
    field->setAcceptRichText(false);
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return field;
}

bool confirmed(QWidget *parent, const QString &title, const QString &text, const QString &yes,
               const QString &no)
{
    HeapModal<QMessageBox> box(QMessageBox::Question, title, text,
                               QMessageBox::Yes | QMessageBox::No, parent);
    // Only the captions change; the buttons keep their standard roles, so the result is still
    // compared with Yes.
    box->button(QMessageBox::Yes)->setText(yes);
    box->button(QMessageBox::No)->setText(no);
    // A box that went took its page with it: nothing was confirmed.
    return box.exec() == QMessageBox::Yes && box;
}

} // namespace conversation
