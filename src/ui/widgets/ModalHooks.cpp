#include "ui/widgets/ModalHooks.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPointer>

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
    HeapModal<QMessageBox> box(icon, title, text, buttons, parent);
    // Texts name users, chats and files, and carry the server's words.
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(defaultButton);
    const int answer = box.exec();
    if (!box)
        return dialogAnswerer() ? QMessageBox::StandardButton(QDialog::Rejected)
                                : QMessageBox::Cancel;
    // What QMessageBox::information and its siblings return.
    if (dialogAnswerer())
        return QMessageBox::StandardButton(answer);
    return answer == -1 ? QMessageBox::Cancel : box->standardButton(box->clickedButton());
}
