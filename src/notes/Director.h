#pragma once

#include "notes/Storage.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace logic {
namespace note {

class Folder;
class Node;
class File;
class NodeModel;

// The one way the notes pages reach the vault: folders are read once per activation, and every
// change is made in memory and written as the whole blob of the folder concerned.
class Director : public QObject {
    Q_OBJECT
    Q_PROPERTY(logic::note::NodeModel *nodeModel READ nodeModel CONSTANT)
public:
    explicit Director(QObject *parent = nullptr);
    ~Director() override;

    void init();
    NodeModel *nodeModel() const { return m_nodeModel; }
    Storage *storage() { return &m_storage; }

    void openFolder(Folder *folder);
    void openRoot();
    void openParentFolder();
    void showFolder(Folder *folder);

    Q_INVOKABLE void getOldRoot();
    Q_INVOKABLE void getOldNote(logic::note::Folder *folder);
    Q_INVOKABLE void updateOldNode(logic::note::Node *node);
    Q_INVOKABLE void createOldNode(logic::note::Node *node);
    Q_INVOKABLE void createOldFolder(logic::note::Folder *parent, logic::note::Folder *folder);
    Q_INVOKABLE void deleteOldNode(logic::note::Node *node);
    Q_INVOKABLE void renameOldNote(logic::note::Node *node, QString name);
    // Uploads the local file of `url` and, once stored, adds the entry to the folder shown when
    // the upload began.
    Q_INVOKABLE void loadFile(logic::note::File *file, QUrl url);
    // Downloads the attachment into the local directory of `url` and opens it.
    Q_INVOKABLE void saveFile(logic::note::File *file, QUrl url);
    Q_INVOKABLE void getTree();
    Q_INVOKABLE void getValue(logic::note::Node *node);
    Q_INVOKABLE void addNote(logic::note::Node *note, logic::note::Folder *folder);
    Q_INVOKABLE void deleteNote(logic::note::Node *note, logic::note::Folder *folder);
    Q_INVOKABLE void saveNote(logic::note::Node *note);
    Q_INVOKABLE void updateDisplayInfo(logic::note::Node *note);
    Q_INVOKABLE void renameNote(logic::note::Node *node, QString name);
    Q_INVOKABLE void getShared();
    Q_INVOKABLE void shareNote(logic::note::Node *note);
    Q_INVOKABLE bool canCreateNode(QString name) const;
    // True when a change can reach the vault now; says why not otherwise. A page asks before it
    // writes its input into the entry.
    bool canSend();
    Q_INVOKABLE bool canRenameNode(QString name) const;

    // What opens a saved attachment; the desktop's handler unless replaced.
    using Opener = std::function<void(const QUrl &)>;
    void setOpener(Opener opener);

signals:
    void okMessage(QString message);
    void errorMessage(QString message);
    // The outcome of writing an entry that a page created or changed, told while the entry is
    // still alive: a refusal is followed by a re-read of its folder, which replaces it.
    void nodeSaved(logic::note::Node *node, bool saved);

private:
    // Sends the command unless an equal one is pending. Callbacks of a command issued before
    // the latest init() never run: the tree they refer to is gone.
    template <typename Command, typename Done>
    void issue(std::unique_ptr<Command> command, Done done,
               std::function<void(const QString &)> failed = nullptr);
    // Writes the folder's blob. A refusal shows the error and reads the folder again, so that
    // the list shows what the server holds; `entry`, when given, hears the outcome first.
    template <typename Command>
    void writeFolder(std::unique_ptr<Command> command, Folder *folder, const QString &okText,
                     Node *entry = nullptr);
    // Asks for the root under the first of `versions` (newest first) that names it, then the
    // next while nothing is stored; a new, empty root under the newest when none does.
    void findOldRoot(QList<int> versions);
    std::function<void(const QString &)> readFailed(Folder *folder);
    // True when the vault can be written through this folder; shows why not otherwise.
    bool canWrite(Folder *folder);
    void createOldNodeIn(Folder *folder, Node *node);
    bool haveKey();
    QString logName(const Folder *folder) const;

    Storage m_storage;
    NodeModel *m_nodeModel = nullptr;
    // Bumped by init(): replies and key callbacks of an earlier load are dropped.
    int generation = 0;
    QList<int> pendingActions;
    Opener opener;
};

} // namespace note
} // namespace logic
