#include "ui/widgets/ZDTextEdit.h"

#include "ui/widgets/ModalHooks.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTextDocument>

ZDTextEdit::ZDTextEdit(QWidget *parent)
    : QTextEdit(parent)
    , largestHeight(maximumHeight())
{
    connect(this, &QTextEdit::textChanged, this, &ZDTextEdit::onTextChanged);
    setFixedHeight(sizeHint().height() + 4);
}

void ZDTextEdit::setMaxHeight(int height)
{
    largestHeight = height;
}

QSize ZDTextEdit::sizeHint() const
{
    const QSizeF documentSize = document()->size();
    return QSize(qMin(qRound(documentSize.width()), maximumWidth()),
                 qMin(qRound(documentSize.height()) + 22, largestHeight));
}

int ZDTextEdit::heightForWidth(int) const
{
    return sizeHint().height();
}

void ZDTextEdit::onTextChanged()
{
    const QString text = toPlainText();
    if (text.size() > maxTextLength) {
        int length = maxTextLength;
        // Never keep half of a surrogate pair.
        if (text.at(length - 1).isHighSurrogate())
            --length;
        // Plain text: a cut text that happens to look like HTML must not be rendered as such.
        // Re-enters this slot with a text that fits.
        setPlainText(text.left(length));
        // The field's own, without a loop of its own: a notification may build the page again
        // while it is shown (a key hand-over), and the field goes, the notice with it.
        if (!tooLongNotice)
            tooLongNotice = ModalHooks::openMessage(
                QMessageBox::Information, this, QObject::tr("Превышен максимальный объем текста"),
                QObject::tr("Превышен максимальный объем текста.\n"
                            "Воспользуйтесь отправкой файла"));
    }
    setFixedHeight(sizeHint().height());
}

bool ZDTextEdit::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return && !(key->modifiers() & Qt::ShiftModifier)) {
            emit sgReturnPressed();
            return true;
        }
    }
    return QTextEdit::event(event);
}

void ZDTextEdit::resizeEvent(QResizeEvent *event)
{
    updateGeometry();
    QTextEdit::resizeEvent(event);
}

void ZDTextEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu is the field's child: it goes with the field when the page is built again.
    HeapModal<QMenu>::adopt(createStandardContextMenu()).exec(event->globalPos());
}
