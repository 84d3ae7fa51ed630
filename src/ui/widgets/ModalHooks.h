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
// tests answer them in place of a user instead of sitting in a nested event loop. A modal run
// with a loop of its own (exec, message) during a server frame's delivery ends checked runs.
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

    // Without a loop of their own, for what answers the server: a handler may run inside a
    // frame's delivery, and the connection may end in a nested loop. The dialog is shown
    // window-modal and `finished` gets its result once it closes; it is deleted after. Its parent
    // owns it: a parent that goes first takes it along, and `finished` is never called. The
    // answerer gets it once the event that opened it has been handled, never inside it.
    using Finished = std::function<void(int result)>;
    static void open(QDialog *dialog, Finished finished = {});
    // A message box shown as open() shows a dialog; `answered` gets the button clicked, or what
    // the answerer returned.
    using Answered = std::function<void(QMessageBox::StandardButton button)>;
    static QMessageBox *openMessage(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                    const QString &text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                    Answered answered = {});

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
