/*
 * Moves the note tree between memory and the server: it loads folders, applies edits and sends
 * commands. The old-style edits check canWrite, change the tree through the NodeModel and let
 * writeFolder send the folder; a refused write is followed by a fresh read. Commands go through
 * issue, which ties their callbacks to the current generation, so init can silence replies meant
 * for an earlier tree by raising that counter. init also requests the group key, whose arrival
 * starts getOldRoot and findOldRoot. Attachments travel separately through FileLoader, and only
 * their entries are written as notes.
 */
#include "notes/Director.h"

#include "app/ServerParameters.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"
#include "core/crypto/ZD_Crypt.h"
#include "core/web/CommandBuilder.h"
#include "core/web/CommandManager.h"
#include "files/FileLoader.h"
#include "notes/File.h"
#include "notes/Folder.h"
#include "notes/FolderCommands.h"
#include "notes/Logging.h"
#include "notes/NodeCommands.h"
#include "notes/NodeModel.h"
#include "ui/widgets/UnsentNotice.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryFile>

namespace logic {
namespace note {

namespace {

// Replaces `target` only once the whole copy is written: a failure keeps the old file.
bool copyInto(const QString &source, const QString &target)
{
    QFile in(source);
    // QSaveFile writes to a temporary file and drops it if destroyed without commit, so every
    // early return below leaves the target untouched.
    QSaveFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    // Copies in blocks of 65536 bytes. A file of 150000 bytes is read as 65536, 65536 and 18928,
    // then 0 ends the loop. Only the first n bytes of the buffer are valid after a read.
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        // A negative count is a read error, not the end; taking it for the end would commit a
        // truncated copy.
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n)
            return false;
    }
    return out.commit();
}

} // namespace

Director::Director(QObject *parent)
    : QObject(parent)
    , opener([](const QUrl &url) { QDesktopServices::openUrl(url); })
{
    qCInfo(lcNotesDirector) << "logic::note::Director::Director(QObject*)";
    // Cleared before the model is built, because the model is given the root as it stands
    // afterwards.
    m_storage.clear();
    m_nodeModel = new NodeModel(m_storage.root(), this);
}

Director::~Director()
{
    // Our commands borrow the tree that goes with us.
    if (commandManager) {
        for (int id : qAsConst(pendingActions))
            commandManager->cancel(id);
    }
}

QString Director::logName(const Folder *folder) const
{
    // Names and keys are the user's data: a folder is named by its id and place in the tree.
    if (!folder)
        return QStringLiteral("none");
    QStringList path;
    // Walks up to the top folder: each folder below it adds its index in its parent, the top one
    // adds its id. With a top id of 0, the second child of its third child gives "0/2/1". The
    // limit of 64 steps ends the walk even if the parent links form a loop.
    for (const Folder *f = folder; f && path.size() < 64; f = f->folder()) {
        const Folder *up = f->folder();
        path.prepend(up ? QString::number(up->indexOf(const_cast<Folder *>(f)))
                        : QString::number(f->id()));
    }
    return path.join(QLatin1Char('/'));
}

template <typename Command, typename Done>
void Director::issue(std::unique_ptr<Command> command, Done done,
                     std::function<void(const QString &)> failed)
{
    // Callbacks may run after this object is deleted or init has started over, so both are
    // checked. A command issued in generation 3 finds 4 after an init, and its reply is dropped.
    QPointer<Director> self(this);
    const int issuedIn = generation;
    auto current = [self, issuedIn] { return self && self->generation == issuedIn; };
    // Uses self unchecked, so it may be called only after current() has returned true. Without a
    // handler of its own, a command reports its failure through errorMessage.
    auto onFailed = [self, failed](const QString &text) {
        if (failed)
            failed(text);
        else
            emit self->errorMessage(text);
    };
    command->setOnDone([current, done](auto value) {
        if (current())
            done(value);
    });
    command->setOnFail([current, onFailed](int, const QString &text) {
        if (current())
            onFailed(text);
    });
    // The callbacks are installed before the command has an id, so they share this integer, which
    // is filled in after the command is sent.
    auto actionId = std::make_shared<int>(0);
    command->setOnTimeout(-1, [current, onFailed, self, actionId] {
        // The id is removed whatever the generation: the list tracks running commands, not the
        // tree. Removing an id that init has already cleared does nothing.
        if (self)
            self->pendingActions.removeOne(*actionId);
        if (current())
            onFailed(tr("Сервер не отвечает"));
    });
    command->setOnFinished([self, actionId](bool) {
        if (self)
            self->pendingActions.removeOne(*actionId);
    });
    command->setOnAlreadyRunning([current, self] {
        if (current())
            emit self->errorMessage(tr("Запрос уже выполняется"));
    });
    CommandBuilder builder(command);
    builder.execute();
    // Only a command that was really sent has an id to track; init and the destructor cancel the
    // ids listed here.
    if (builder.executed()) {
        *actionId = builder.actionId();
        pendingActions.append(builder.actionId());
    }
}

// Reports the missing key itself, so callers just return on false.
bool Director::haveKey()
{
    if (hasUserKey())
        return true;
    emit errorMessage(tr("Нет ключа для заметок"));
    return false;
}

bool Director::canSend()
{
    if (UnsentNotice::canSend())
        return true;
    emit errorMessage(UnsentNotice::changesNotSaved());
    return false;
}

// Checks key, connection and folder in that order and stops at the first failure, so the user sees
// one message. A null folder counts as not loaded.
bool Director::canWrite(Folder *folder)
{
    // The change is made in memory first: without a connection it would be shown as done
    // until the write timed out.
    if (!haveKey() || !canSend())
        return false;
    if (!folder || !folder->isLoaded()) {
        // Writing a folder we could not read would replace whatever the server holds.
        emit errorMessage(tr("Папка не загружена"));
        return false;
    }
    return true;
}

template <typename Command>
void Director::writeFolder(std::unique_ptr<Command> command, Folder *folder, const QString &okText,
                           Node *entry)
{
    // The reply arrives after this method has returned, and the director, folder or entry may be
    // deleted by then; these pointers turn null in that case.
    QPointer<Director> self(this);
    QPointer<Folder> written(folder);
    QPointer<Node> saved(entry);
    issue(
        std::move(command),
        [self, okText, saved](Folder *) {
            if (saved)
                emit self->nodeSaved(saved, true);
            // self is tested again because a slot connected to nodeSaved may have deleted the
            // director. An empty okText makes success silent, as for renaming, deleting and
            // creating folders.
            if (self && !okText.isEmpty())
                emit self->okMessage(okText);
        },
        [self, written, saved](const QString &text) {
            emit self->errorMessage(text.isEmpty() ? tr("Не удалось сохранить папку") : text);
            if (self && saved)
                emit self->nodeSaved(saved, false);
            // Show what the server holds rather than what we failed to write.
            if (self && written)
                self->getOldNote(written);
        });
}

void Director::init()
{
    qCInfo(lcNotesDirector) << "void logic::note::Director::init()";
    // Raised before the cancelling, so that a callback set off by it already counts as outdated.
    ++generation;
    if (commandManager) {
        for (int id : qAsConst(pendingActions))
            commandManager->cancel(id);
    }
    pendingActions.clear();
    // The folder shown may be a subfolder of the old tree, so the view goes to the root before the
    // tree is cleared.
    showFolder(m_storage.root());
    m_storage.clear();
    // Until the root has been read, canWrite refuses it, and an empty tree cannot overwrite stored
    // notes.
    m_storage.root()->setLoaded(false);

    ZD_User *me = ContactList::currentUser();
    if (!me) {
        emit errorMessage(tr("Нет ключа для заметок"));
        return;
    }
    QPointer<Director> self(this);
    const int issuedIn = generation;
    // The key may arrive after another init; only the request of the latest one goes on to load
    // the root.
    ZD_Crypt::instance()->requestGroupKey(me, [self, issuedIn] {
        if (self && self->generation == issuedIn)
            self->getOldRoot();
    });
}

void Director::getOldRoot()
{
    qCInfo(lcNotesDirector) << "void logic::note::Director::getOldRoot()";
    if (!haveKey())
        return;
    findOldRoot(userKeyVersions());
}

// Tries one key version per request and calls itself from the reply with those left. With versions
// 3, 2, 1 and nothing stored under 3 or 2, the calls get {3,2,1}, {2,1} and {1}; if 1 finds
// nothing either, the call with an empty list sets up a new root.
void Director::findOldRoot(QList<int> versions)
{
    Folder *root = m_storage.root();
    // The root's name is "root" under the user's key, so every version names it differently.
    // It stays under the name it is found by (its blob is written under the newest key all the
    // same): a root made under a newer name would hide the one that holds the notes.
    int version = -1;
    QString key;
    // Versions for which no encrypted name can be made are skipped without a request. The name is
    // needed only for this test; setKey below is given the plain text and the version.
    while (key.isEmpty() && !versions.isEmpty()) {
        version = versions.takeFirst();
        key = encryptKeyText(QStringLiteral("root"), version);
    }
    if (key.isEmpty()) {
        // Nothing stored under any name: a new vault, filed under the newest key.
        root->setKey(QStringLiteral("root"));
        // Marked as loaded although nothing was read, so that the first note can be written.
        // Nothing is sent until then.
        root->replaceChildren(NodeList());
        root->setLoaded(true);
        showFolder(root);
        return;
    }
    root->setKey(QStringLiteral("root"), version);
    qCInfo(lcNotesDirector).noquote()
        << "void logic::note::Director::getOldNote(logic::note::Folder*)" << logName(root);
    QPointer<Director> self(this);
    issue(
        std::make_unique<command::note::OldGetNode>(root, false),
        [self, versions](Folder *found) {
            // Null means that nothing is stored under this name. A failed read goes to readFailed
            // instead and ends the search, so an error is not taken for an empty vault.
            if (!found) {
                self->findOldRoot(versions);
                return;
            }
            found->setLoaded(true);
            self->showFolder(found);
        },
        readFailed(root));
}

// Builds the failure handler shared by both folder reads. It uses self unchecked because issue
// calls it only while the director is alive.
std::function<void(const QString &)> Director::readFailed(Folder *folder)
{
    QPointer<Director> self(this);
    QPointer<Folder> read(folder);
    return [self, read](const QString &text) {
        // Unreadable: never written, so that nothing the server holds is replaced.
        if (read)
            read->setLoaded(false);
        // The English text is compared literally, so it must stay equal to what the failing
        // command reports, or users will see it untranslated.
        emit self->errorMessage(text.isEmpty() || text == QLatin1String("it is not a folder blob")
                                    ? tr("Не удалось прочитать папку")
                                    : text);
    };
}

// A successful read also makes the folder the one shown, including the read that follows a refused
// write. If nothing is stored, the folder and the view stay as they are.
void Director::getOldNote(Folder *folder)
{
    qCInfo(lcNotesDirector).noquote()
        << "void logic::note::Director::getOldNote(logic::note::Folder*)" << logName(folder);
    if (!folder || !haveKey())
        return;
    QPointer<Director> self(this);
    issue(
        std::make_unique<command::note::OldGetNode>(folder),
        [self](Folder *loaded) {
            if (!loaded)
                return;
            loaded->setLoaded(true);
            self->showFolder(loaded);
        },
        readFailed(folder));
}

// A loaded folder is shown from memory without a request. One whose read failed is marked
// unloaded, so opening it again retries.
void Director::openFolder(Folder *folder)
{
    if (!folder)
        return;
    if (folder->isLoaded())
        showFolder(folder);
    else
        getOldNote(folder);
}

void Director::openRoot()
{
    showFolder(m_storage.root());
}

void Director::openParentFolder()
{
    Folder *shown = m_nodeModel->currentFolder();
    // The top folder has no parent, so the view stays there.
    if (shown && shown->folder())
        showFolder(shown->folder());
}

void Director::showFolder(Folder *folder)
{
    m_nodeModel->setCurrentFolder(folder);
}

void Director::createOldNode(Node *node)
{
    createOldNodeIn(m_nodeModel->currentFolder(), node);
}

// Takes the folder explicitly because loadFile must add to the folder it started in, while
// createOldNode uses the one shown.
void Director::createOldNodeIn(Folder *folder, Node *node)
{
    if (!node)
        return;
    if (!canWrite(folder)) {
        // A refusal is announced even though nothing was sent, so a page waiting for the outcome
        // gets one.
        emit nodeSaved(node, false);
        return;
    }
    // Inserted before the command is built, so that the folder being written already holds the
    // node.
    m_nodeModel->insertChild(folder, node);
    node->setFolder(folder);
    writeFolder(std::make_unique<command::note::OldUpdateFolder>(folder), folder,
                tr("Заметка успешно создана"), node);
}

// The node's fields were changed by the caller; this refreshes the view and writes the folder that
// holds it. A node without a folder is refused by canWrite and reported as not saved.
void Director::updateOldNode(Node *node)
{
    Folder *folder = node ? node->folder() : nullptr;
    if (!node)
        return;
    if (!canWrite(folder)) {
        emit nodeSaved(node, false);
        return;
    }
    m_nodeModel->childChanged(folder, node);
    writeFolder(std::make_unique<command::note::OldUpdateFolder>(folder), folder,
                tr("Заметка успешно сохранена"), node);
}

void Director::renameOldNote(Node *node, QString name)
{
    Folder *folder = node ? node->folder() : nullptr;
    if (!node || !canWrite(folder))
        return;
    // Renamed in memory before the server answers, unlike renameNote. No entry is passed to
    // writeFolder, so nodeSaved is not emitted for a rename.
    node->setName(name);
    m_nodeModel->childChanged(folder, node);
    writeFolder(std::make_unique<command::note::OldUpdateFolder>(folder), folder, QString());
}

void Director::deleteOldNode(Node *node)
{
    // Fetched before the removal, since the folder is still needed for the write.
    Folder *folder = node ? node->folder() : nullptr;
    if (!node || !canWrite(folder))
        return;
    m_nodeModel->removeChild(folder, node);
    writeFolder(std::make_unique<command::note::OldUpdateFolder>(folder), folder, QString());
}

void Director::createOldFolder(Folder *parent, Folder *folder)
{
    if (!folder || !canWrite(parent))
        return;
    // The folder's blob is stored under this key, so it must exist before the command is built. A
    // key that is already set is kept.
    if (folder->key().isEmpty())
        folder->createOldKey();
    m_nodeModel->insertChild(parent, folder);
    folder->setFolder(parent);
    // Its blob goes out with this command: nothing else is stored under its key.
    folder->setLoaded(true);
    writeFolder(std::make_unique<command::note::OldCreateFolder>(parent, folder), parent,
                QString());
}

void Director::loadFile(File *file, QUrl url)
{
    Folder *folder = m_nodeModel->currentFolder();
    // Checked before the upload, so that no file is sent whose entry could not be added.
    // createOldNodeIn checks again at the end, as things may have changed meanwhile.
    if (!file || !canWrite(folder))
        return;
    if (!url.isLocalFile()) {
        emit errorMessage(tr("Не удалось загрузить файл"));
        return;
    }
    auto *loader = new FileLoader(ContactList::currentUser(),
                                  ServerParameters::instance()->myUserId(), QString(), this);
    loader->setIsNote(true);
    QPointer<File> entry(file);
    // The entry joins the folder it was made in, whatever is shown when the upload ends.
    QPointer<Folder> into(folder);
    const int issuedIn = generation;
    connect(loader, &FileLoader::sgUploadComplete, this,
            [this, loader, entry, into, issuedIn](const QJsonObject &response) {
                loader->deleteLater();
                // After a reload the folder and entry belong to a tree that is gone.
                if (generation != issuedIn || !entry || !into)
                    return;
                const QString name = response.value(QStringLiteral("name")).toString();
                if (!name.isEmpty())
                    entry->setName(name);
                // Set before the entry is written, because saveFile later needs this key to
                // download the attachment.
                entry->setKeyFile(response.value(QStringLiteral("key")).toString());
                createOldNodeIn(into, entry);
            });
    connect(loader, &FileLoader::sgInternalError, this,
            [this, loader, issuedIn](FileLoader::Error error) {
                loader->deleteLater();
                if (generation != issuedIn)
                    return;
                emit errorMessage(error == FileLoader::FILE_SIZE_EXCEEDED
                                      ? tr("Файл слишком большой")
                                      : tr("Не удалось загрузить файл"));
            });
    // Started only after both signals are connected, so that neither outcome can be missed.
    loader->sendFileByPath(url.toLocalFile());
}

void Director::saveFile(File *file, QUrl url)
{
    if (!file || !haveKey())
        return;
    const QString directory = url.toLocalFile();
    // The url must name an existing local directory; the file name is built below.
    if (!url.isLocalFile() || !QFileInfo(directory).isDir()) {
        emit errorMessage(tr("Не удалось сохранить файл"));
        return;
    }
    QString name = file->name().remove(QLatin1Char(' '));
    // An uploaded entry is named after its file, suffix included.
    const QString suffix = QLatin1Char('.') + file->type();
    // With type "pdf", "my scan" becomes "myscan.pdf", while "scan.PDF" stays as it is because
    // case is ignored. An empty type adds nothing, not even the dot.
    if (!file->type().isEmpty() && !name.endsWith(suffix, Qt::CaseInsensitive))
        name += suffix;
    // The name and type come from the vault: the file must land in the chosen directory.
    const QString target = QDir(directory).filePath(FileLoader::safeFileName(name));

    ZD_User *me = ContactList::currentUser();
    auto *loader =
        new FileLoader(me, ServerParameters::instance()->myUserId(), QString(), this);
    loader->setIsNote(true);
    loader->setAnyHeldKey(true);
    connect(loader, &FileLoader::sgDownloadCompleted, this,
            [this, loader, target](const QSharedPointer<QTemporaryFile> &downloaded) {
                loader->deleteLater();
                // Copied now: the plaintext leaves the disk when this slot returns.
                if (!downloaded || !copyInto(downloaded->fileName(), target)) {
                    qCCritical(lcNotesDirector) << "Failed to copy file";
                    emit errorMessage(tr("Не удалось сохранить файл"));
                    return;
                }
                // Opened only once the whole copy is in place under the final name.
                opener(QUrl::fromLocalFile(target));
            });
    // No generation check as in loadFile: the download does not touch the tree, so its outcome
    // still matters after a reload.
    connect(loader, &FileLoader::sgInternalError, this, [this, loader](FileLoader::Error) {
        loader->deleteLater();
        emit errorMessage(tr("Не удалось скачать файл"));
    });
    loader->downloadFile(file->keyFile(), true, me->lastKeyVersion());
}

// The function must not be empty: saveFile calls it without a test, and an empty std::function
// throws.
void Director::setOpener(Opener opener)
{
    this->opener = std::move(opener);
}

void Director::getTree()
{
    if (!haveKey())
        return;
    QPointer<Director> self(this);
    issue(std::make_unique<command::note::GetNodeTree>(this), [self](NodeList nodes) {
        // Replaces the nodes in storage before the root is shown, so the view starts from the new
        // tree.
        self->m_storage.setNodes(nodes);
        self->showFolder(self->m_storage.root());
    });
}

void Director::getValue(Node *node)
{
    if (!node || !haveKey())
        return;
    QPointer<Director> self(this);
    issue(std::make_unique<command::note::GetNodeValue>(node), [self](Node *read) {
        // Only a folder changes the view; for other kinds of note the reply needs no further step
        // here.
        if (auto *folder = qobject_cast<Folder *>(read))
            self->showFolder(folder);
    });
}

// Opposite order to createOldNodeIn: the tree changes only after the server has answered, so a
// failure leaves nothing to undo.
void Director::addNote(Node *note, Folder *folder)
{
    if (!note || !folder || !haveKey())
        return;
    QPointer<Director> self(this);
    QPointer<Folder> into(folder);
    issue(std::make_unique<command::note::AddNote>(note), [self, into](Node *added) {
        // Through the model, which tells the views when the folder is the one shown.
        if (added && into)
            self->m_nodeModel->insertChild(into, added);
    });
}

void Director::deleteNote(Node *note, Folder *folder)
{
    if (!note || !folder || !haveKey())
        return;
    QPointer<Director> self(this);
    QPointer<Folder> from(folder);
    // Both pointers are checked, as the folder may have been deleted while the request was
    // running.
    issue(std::make_unique<command::note::DeleteNote>(note), [self, from](Node *deleted) {
        if (deleted && from)
            self->m_nodeModel->removeChild(from, deleted);
    });
}

void Director::saveNote(Node *note)
{
    if (!note || !haveKey())
        return;
    // Success needs no step here, and a failure is shown by the default handler in issue.
    issue(std::make_unique<command::note::SaveNote>(note), [](Node *) {});
}

void Director::updateDisplayInfo(Node *note)
{
    if (!note || !haveKey())
        return;
    issue(std::make_unique<command::note::UpdateDisplayInfo>(note), [](Node *) {});
}

// A failure leaves the old name in place, so no folder has to be read again.
void Director::renameNote(Node *node, QString name)
{
    if (!node || !haveKey())
        return;
    // The node takes the name once the server has stored it.
    issue(std::make_unique<command::note::RenameNote>(node, name), [name](Node *renamed) {
        if (renamed)
            renamed->setName(name);
    });
}

void Director::getShared()
{
    if (!haveKey())
        return;
    issue(std::make_unique<command::note::GetShared>(this), [](NodeList) {});
}

void Director::shareNote(Node *note)
{
    if (!note || !haveKey())
        return;
    issue(std::make_unique<command::note::ShareNote>(note), [](Node *) {});
}

// The name is not examined: every name is accepted.
bool Director::canCreateNode(QString) const
{
    return true;
}

bool Director::canRenameNode(QString) const
{
    return true;
}

} // namespace note
} // namespace logic
