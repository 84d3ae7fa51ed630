#pragma once

#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <utility>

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

    // As the real exec(), both survive the modal's deletion while it is open (its parent
    // deleted): the dialog was then rejected, the menu chose nothing, and neither is touched.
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

// A menu, message box or dialog runs an event loop of its own: a notification handled there may
// delete its parent (a page rebuilt, a tab closed, a log-out), and the modal with it. So it never
// lives on the stack: it is made on the heap behind a QPointer, false once it went (and with it
// whatever it was asked for), and deleted at the end of the scope if it is still there.
template <class Modal> class HeapModal {
public:
    template <class... Args>
    explicit HeapModal(Args &&...args)
        : modal(new Modal(std::forward<Args>(args)...))
    {
    }
    ~HeapModal() { delete modal.data(); }
    HeapModal(const HeapModal &) = delete;
    HeapModal &operator=(const HeapModal &) = delete;

    // One a widget makes itself (its standard context menu).
    static HeapModal adopt(Modal *made) { return HeapModal(Adopted{}, made); }

    Modal *get() const { return modal.data(); }
    Modal *operator->() const { return modal.data(); }
    explicit operator bool() const { return !modal.isNull(); }

    // Through the seam. A dialog that went was rejected; a menu that went chose nothing.
    template <class... Args> auto exec(Args &&...args)
    {
        return ModalHooks::exec(*modal, std::forward<Args>(args)...);
    }

private:
    struct Adopted {};
    HeapModal(Adopted, Modal *made)
        : modal(made)
    {
    }

    QPointer<Modal> modal;
};
