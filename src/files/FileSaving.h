#pragma once

#include <QString>

#include <functional>

class QFileDialog;
class QWidget;

// What both file lists do around a download: where to propose saving, asking where to save,
// and offering to open the saved file.
namespace FileSystem {
namespace FileSaving {

// The folder an open or a save question starts in: the one last chosen for that kind in this
// run while it still exists, else the user's documents (open) or downloads (save) folder, else
// the home folder. Never the working directory, which is the program's own.
enum class Kind { Open, Save };
QString startFolder(Kind kind);
// Notes the folder of a path the user chose in a question of that kind.
void rememberChoice(Kind kind, const QString &chosenPath);
// Test seam: both kinds start in their usual folders again.
void forgetChoices();

// The save questions' start folder and the file's safe name.
QString proposedPath(const QString &name);
// The suffix of the file's name, for the save question to add to a name chosen without one:
// a.txt saved as notes is written to notes.txt.
QString suffixOf(const QString &name);

struct SaveQuestion {
    QWidget *parent = nullptr;
    QString caption;
    QString proposed;
    QString acceptLabel;
    // Added by the dialog itself, so that it asks before replacing the file really written.
    QString suffix;
    // Called with the dialog the list owns itself (the "autoCollapse" setting), before it runs.
    std::function<void(QFileDialog *)> created;
};
// The chosen path, suffix included: exactly the file the user agreed to write. Empty when
// cancelled, or when the parent went while the question was open. Its folder is remembered.
QString askSavePath(const SaveQuestion &question);

struct OpenQuestion {
    QWidget *parent = nullptr;
    QString caption;
    QString startFolder;
    QString filter;
    // Called with the dialog the page owns itself (the "autoCollapse" setting), before it runs.
    std::function<void(QFileDialog *)> created;
    // An existing folder is asked for rather than a file.
    bool folder = false;
};
// The existing file (or folder) the user picked. Empty when cancelled, or when the parent went
// while the question was open. Nothing is remembered: a caller that wants the folder again notes
// it.
QString askOpenPath(const OpenQuestion &question);

// The question whether to open a saved file; opens it with the platform's handler on yes.
void offerToOpen(QWidget *parent, const QString &path, const QString &title, const QString &text,
                 const QString &no, const QString &yes);

} // namespace FileSaving
} // namespace FileSystem
