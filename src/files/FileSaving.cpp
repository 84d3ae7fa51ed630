/*
 * Runs the modal questions around a file on disk: where to save, what to open, and whether to open
 * a saved file. Two folders held for the run, one for each kind of question, are the shared state:
 * startFolder reads them, rememberChoice writes them and forgetChoices empties them. For a save,
 * proposedPath and suffixOf supply the values that askSavePath takes, and askSavePath notes the
 * chosen folder itself. Each question checks its dialog again after exec, because the parent may
 * have destroyed it meanwhile.
 */
#include "files/FileSaving.h"

#include "app/Settings.h"
#include "common/Helpers.h"
#include "files/FileLoader.h"
#include "ui/widgets/ModalHooks.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace FileSystem {
namespace FileSaving {

namespace {

// Returns a reference, so rememberChoice and forgetChoices change the stored string itself. No
// lock guards it.
QString &lastChosen(Kind kind)
{
    static QString open;
    static QString save;
    return kind == Kind::Open ? open : save;
}

bool isFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

QString startFolder(Kind kind)
{
    const QString last = lastChosen(kind);
    // Tested at each call: a folder chosen earlier may have been deleted or unmounted since.
    if (isFolder(last))
        return last;
    const QString usual = QStandardPaths::writableLocation(
        kind == Kind::Open ? QStandardPaths::DocumentsLocation : QStandardPaths::DownloadLocation);
    return isFolder(usual) ? QDir::cleanPath(usual) : QDir::homePath();
}

void rememberChoice(Kind kind, const QString &chosenPath)
{
    if (chosenPath.isEmpty())
        return;
    // Drops the last component: /a/b/c.txt gives /a/b, and a chosen folder /a/b gives its parent
    // /a.
    const QString folder = QFileInfo(chosenPath).absolutePath();
    if (isFolder(folder))
        lastChosen(kind) = folder;
}

void forgetChoices()
{
    lastChosen(Kind::Open).clear();
    lastChosen(Kind::Save).clear();
}

QString proposedPath(const QString &name)
{
    return QDir(startFolder(Kind::Save)).filePath(FileLoader::safeFileName(name));
}

QString suffixOf(const QString &name)
{
    // Only the part after the last dot counts: docs/archive.tar.gz gives gz, and a name without a
    // dot has no suffix.
    QString suffix = sanitizeFileName(QFileInfo(QFileInfo(name).fileName()).suffix());
    for (QChar &c : suffix) {
        // Control characters are replaced one for one, so the suffix keeps its length.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    }
    return suffix;
}

QString askSavePath(const SaveQuestion &question)
{
    // On the heap and guarded: the parent may go while the question is open (its tab closed,
    // a log-out), and the dialog with it.
    HeapModal<QFileDialog> dialog(question.parent, question.caption, question.proposed, QString());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(question.suffix);
    if (KorvainSettings::Settings::instance()->autoCollapse()) {
        // The list's own dialog, so that closing the list's dialogs reaches it.
        dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontResolveSymlinks);
        dialog->setLabelText(QFileDialog::Accept, question.acceptLabel);
        if (question.created)
            question.created(dialog.get());
    } else {
        dialog->setOption(QFileDialog::DontResolveSymlinks);
    }
    const int result = dialog.exec();
    // Must come before any use of the dialog: it is null here when the parent took it along.
    if (!dialog)
        return QString();
    QString path;
    const QStringList chosen = dialog->selectedFiles();
    // The dialog can report a selection even after a cancel, so the result decides.
    if (result == QDialog::Accepted && !chosen.isEmpty())
        path = chosen.first();
    // After a cancel the path is empty and rememberChoice leaves the earlier folder alone.
    rememberChoice(Kind::Save, path);
    return path;
}

QString askOpenPath(const OpenQuestion &question)
{
    // Guarded as the save question: the page may go while it is open (a key hand-over, the
    // chat removed, a log-out).
    HeapModal<QFileDialog> dialog(question.parent, question.caption, question.startFolder,
                                  question.filter);
    dialog->setFileMode(question.folder ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (KorvainSettings::Settings::instance()->autoCollapse()) {
        dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontResolveSymlinks);
        if (question.created)
            question.created(dialog.get());
    } else {
        dialog->setOption(QFileDialog::DontResolveSymlinks);
    }
    // Set after the branch above, since setOptions replaces the whole set of options and would
    // drop this one.
    if (question.folder)
        dialog->setOption(QFileDialog::ShowDirsOnly);
    // The order matters: exec runs first, then the guard is tested, before selectedFiles is
    // reached.
    if (dialog.exec() != QDialog::Accepted || !dialog)
        return QString();
    return dialog->selectedFiles().value(0);
}

void offerToOpen(QWidget *parent, const QString &path, const QString &title, const QString &text,
                 const QString &no, const QString &yes)
{
    // Guarded as the save question: the parent may go while the user decides.
    HeapModal<QMessageBox> box(parent);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(title);
    box->setText(text);
    box->addButton(no, QMessageBox::NoRole);
    QPushButton *yesButton = box->addButton(yes, QMessageBox::NoRole);
    box.exec();
    if (!box)
        return;
    // Both buttons have the same role, so the answer is told by comparing the button itself.
    if (box->clickedButton() == yesButton)
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace FileSaving
} // namespace FileSystem
