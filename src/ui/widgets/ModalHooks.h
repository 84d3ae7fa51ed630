#pragma once

#include <QMessageBox>

#include <functional>

class QAction;
class QDialog;
class QMenu;
class QPoint;

// Every modal dialog, message box and pop-up menu the widgets open goes through here, so that
// tests answer them in place of a user instead of sitting in a nested event loop.
class ModalHooks {
public:
    // Gets the dialog already shown; returns what exec() would have returned. It may click the
    // dialog's buttons itself; a dialog still open afterwards is finished with the answer.
    using DialogAnswerer = std::function<int(QDialog &dialog)>;
    // Gets the menu already shown at pos; returns the entry to trigger, null to dismiss it.
    using MenuAnswerer = std::function<QAction *(QMenu &menu, const QPoint &pos)>;

    // An empty function restores the real exec().
    static void setDialogAnswerer(DialogAnswerer answerer);
    static void setMenuAnswerer(MenuAnswerer answerer);

    static int exec(QDialog &dialog);
    static QAction *exec(QMenu &menu, const QPoint &pos);

    // QMessageBox's static functions, answerable.
    static QMessageBox::StandardButton
    message(QMessageBox::Icon icon, QWidget *parent, const QString &title, const QString &text,
            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

private:
    static DialogAnswerer &dialogAnswerer();
    static MenuAnswerer &menuAnswerer();
};
