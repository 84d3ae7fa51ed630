/*
 * Keeps a clear button in step with a line edit's text. Qt's textChanged drives the button's
 * visibility, textEdited drives the two activity signals, and a click on the button feeds both
 * paths.
 */
#include "ui/widgets/ZDLineEdit.h"

#include "ui/widgets/ModalHooks.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

ZDLineEdit::ZDLineEdit(QWidget *parent)
    : QLineEdit(parent)
    , clearButton(new QToolButton(this))
{
    const QPixmap picture(QStringLiteral(":/style/newStyle/pics/dialog/clearicon.png"));
    clearButton->setIcon(QIcon(picture));
    clearButton->setIconSize(picture.size());
    clearButton->setCursor(Qt::ArrowCursor);
    clearButton->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"));
    // The field starts empty and textChanged comes only with a change, so the first state is set
    // here.
    clearButton->hide();

    // A click empties the field as if the user had deleted the text: the button hides and
    // workOnTheTextIsOver() follows.
    connect(clearButton, &QToolButton::clicked, this, &QLineEdit::clear);
    connect(clearButton, &QToolButton::clicked, this, [this] { emit textChanged(QString()); });
    // clear() does not emit textEdited, so it is sent by hand, after clear() because slots run in
    // connection order.
    connect(clearButton, &QToolButton::clicked, this, [this] { emit textEdited(QString()); });
    connect(this, &QLineEdit::textChanged, this, &ZDLineEdit::switchCleatButtonHidden);
    connect(this, &QLineEdit::textEdited, this, &ZDLineEdit::test);
}

void ZDLineEdit::test(QString text)
{
    if (!text.isEmpty())
        emit workOnTheTextIsActive();
    else
        emit workOnTheTextIsOver();
}

void ZDLineEdit::switchCleatButtonHidden(QString text)
{
    clearButton->setHidden(text.isEmpty());
}

void ZDLineEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    const QSize hint = clearButton->sizeHint();
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    // In a 200 by 30 field with frame 1 and a 16 by 16 hint: x = 199 - 1 - 16 = 182, y = 29 - 16 -
    // 5 = 8.
    clearButton->move(rect().right() - frame - hint.width(), rect().bottom() - hint.height() - 5);
}

void ZDLineEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    // The caller owns the standard menu. Deletion is deferred because the menu is still emitting
    // this signal.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater, Qt::DirectConnection);
    ModalHooks::exec(*menu, event->globalPos());
}
