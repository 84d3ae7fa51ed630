#include "ui/widgets/ModalHooks.h"

#include "core/web/FrameDelivery.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>

namespace {

QMessageBox *messageBox(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                        const QString &text, QMessageBox::StandardButtons buttons,
                        QMessageBox::StandardButton defaultButton)
{
    auto *box = new QMessageBox(icon, title, text, buttons, parent);
    // Texts name users, chats and files, and carry the server's words.
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(defaultButton);
    return box;
}

} // namespace

ModalHooks::DialogAnswerer &ModalHooks::dialogAnswerer()
{
    static DialogAnswerer answerer;
    return answerer;
}

ModalHooks::MenuAnswerer &ModalHooks::menuAnswerer()
{
    static MenuAnswerer answerer;
    return answerer;
}

void ModalHooks::setDialogAnswerer(DialogAnswerer answerer)
{
    dialogAnswerer() = std::move(answerer);
}

void ModalHooks::setMenuAnswerer(MenuAnswerer answerer)
{
    menuAnswerer() = std::move(answerer);
}

int ModalHooks::exec(QDialog &dialog)
{
    FrameDelivery::nestedLoop("modal dialog");
    if (!dialogAnswerer())
        return dialog.exec();
    // As with exec(), the dialog may go while it is open (its parent deleted): then it was
    // rejected, and it is not touched again.
    const QPointer<QDialog> guard(&dialog);
    dialog.show();
    const int answer = dialogAnswerer()(dialog);
    if (!guard)
        return QDialog::Rejected;
    if (dialog.isVisible())
        dialog.done(answer);
    return answer;
}

QAction *ModalHooks::exec(QMenu &menu, const QPoint &pos)
{
    FrameDelivery::nestedLoop("menu");
    if (!menuAnswerer())
        return menu.exec(pos);
    const QPointer<QMenu> guard(&menu);
    menu.popup(pos);
    QAction *chosen = menuAnswerer()(menu, pos);
    // Gone with its parent while open: the entry went with it.
    if (!guard)
        return nullptr;
    // As QMenu::exec does: the menu closes before the entry's action runs.
    menu.hide();
    if (chosen)
        chosen->activate(QAction::Trigger);
    return guard ? chosen : nullptr;
}

QMessageBox::StandardButton ModalHooks::message(QMessageBox::Icon icon, QWidget *parent,
                                                const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton)
{
    auto box = HeapModal<QMessageBox>::adopt(
        messageBox(icon, parent, title, text, buttons, defaultButton));
    const int answer = box.exec();
    if (!box)
        return dialogAnswerer() ? QMessageBox::StandardButton(QDialog::Rejected)
                                : QMessageBox::Cancel;
    // What QMessageBox::information and its siblings return.
    if (dialogAnswerer())
        return QMessageBox::StandardButton(answer);
    return answer == -1 ? QMessageBox::Cancel : box->standardButton(box->clickedButton());
}

void ModalHooks::open(QDialog *dialog, Finished finished)
{
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, finished = std::move(finished)](int result) {
                         dialog->deleteLater();
                         if (finished)
                             finished(result);
                     });
    dialog->open();
    if (!dialogAnswerer())
        return;
    // Not the dialog's own event: the answer may well take the dialog along.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard = QPointer<QDialog>(dialog)] {
            // Gone with its page meanwhile; or the answerer went: then it stays open, as for a
            // user.
            if (!guard || !dialogAnswerer())
                return;
            const int answer = dialogAnswerer()(*guard);
            if (guard && guard->isVisible())
                guard->done(answer);
        },
        Qt::QueuedConnection);
}

QMessageBox *ModalHooks::openMessage(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                     const QString &text, QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton, Answered answered)
{
    QMessageBox *box = messageBox(icon, parent, title, text, buttons, defaultButton);
    open(box, [box, answered = std::move(answered)](int result) {
        if (!answered)
            return;
        // A button clicked closes the box with the button's code; an answerer's return is the
        // button it meant.
        QAbstractButton *clicked = box->clickedButton();
        answered(clicked ? box->standardButton(clicked) : QMessageBox::StandardButton(result));
    });
    return box;
}
