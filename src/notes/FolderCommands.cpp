/*
 * Reads and writes vault folders as server commands. For a read, the reply is decrypted, parsed
 * into nodes by readFolderBlob and handed to the folder in one replacement; for a write, the
 * folder serialises itself into an "update" list. Folders and nodes are reached through guarded
 * pointers, so each command checks for null before using one.
 */
#include "notes/FolderCommands.h"

#include "notes/Account.h"
#include "notes/BankCard.h"
#include "notes/Contact.h"
#include "notes/File.h"
#include "notes/Folder.h"
#include "notes/Logging.h"
#include "notes/Memo.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace command {
namespace note {

namespace {
const QString GetNode = QStringLiteral("getNode");
const QString ChangeNode = QStringLiteral("changeNode");

// Maps an item's type text to a new node owned by the parent. The texts must match what each class
// writes as "type" in toOldJson, or stored entries would be skipped on reading.
Node *nodeOfType(const QString &type, QObject *parent)
{
    using namespace logic::note;
    if (type == QLatin1String("account"))
        return new Account(parent);
    if (type == QLatin1String("card"))
        return new BankCard(parent);
    if (type == QLatin1String("contact"))
        return new Contact(parent);
    if (type == QLatin1String("note"))
        return new Memo(parent);
    if (type == QLatin1String("folder"))
        return new Folder(parent);
    if (type == QLatin1String("file"))
        return new File(parent);
    return nullptr;
}
} // namespace

// Keeps the stored order and leaves the folder's own child list alone: the new nodes are already
// its QObject children, but they are listed only once the caller passes them to replaceChildren.
bool readFolderBlob(const QByteArray &plain, Folder *folder, NodeList *children)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(plain, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return false;
    const QJsonArray array = document.array();
    children->reserve(array.size());
    for (const QJsonValue &element : array) {
        // An element that is not an object becomes an empty one here, has no type and is skipped
        // like an unknown kind.
        const QJsonObject item = element.toObject();
        Node *node = nodeOfType(item.value(QLatin1String("type")).toString(), folder);
        if (!node)
            continue; // "folderUp" and kinds this client does not know
        node->fromOldJson(item);
        node->setFolder(folder);
        children->append(node);
    }
    return true;
}

OldGetNode::OldGetNode(Folder *folder, bool newWhenNothingStored)
    : CommandHandler(GetNode)
    , folder(folder)
    , newWhenNothingStored(newWhenNothingStored)
{
}

QJsonValue OldGetNode::onSerialize() const
{
    return QJsonObject{{QStringLiteral("key"), folder ? folder->key() : QString()}};
}

OldGetNode::ParseResult OldGetNode::onDeserialize(const QJsonValue &value) const
{
    qCInfo(lcNotesGetNode)
        << "ParseResult command::note::OldGetNode::onDeserialize(const QJsonValue&) const";
    // The folder was deleted while the request was under way, so the reply is dropped without an
    // error.
    if (!folder)
        return done(nullptr);
    // Nothing stored under this key yet: a new, empty folder.
    if (value.isUndefined() || value.isNull() || (value.isString() && value.toString().isEmpty())) {
        // Null tells the caller that nothing was found, while the folder keeps its present
        // children.
        if (!newWhenNothingStored)
            return done(nullptr);
        folder->replaceChildren(NodeList());
        return done(folder);
    }
    // Anything else that does not read is someone's vault we cannot read: never overwrite it.
    if (!value.isString())
        return fail(QStringLiteral("it is not a folder blob"));
    const QByteArray plain = logic::note::decryptValue(value.toString());
    NodeList children;
    // Even an empty folder is stored as the text "[]" or longer, so empty plain text means a
    // failed decryption and not a folder without children.
    if (plain.isEmpty() || !readFolderBlob(plain, folder, &children)) {
        qDeleteAll(children);
        return fail(QStringLiteral("it is not a folder blob"));
    }
    // Reached only after the whole blob has parsed, so a failed read leaves the old children in
    // place. The replacement deletes just the listed children, which the new nodes are not yet
    // among.
    folder->replaceChildren(children);
    return done(folder);
}

OldCreateFolder::OldCreateFolder(Folder *parent, Folder *folder)
    : CommandHandler(ChangeNode)
    , parent(parent)
    , folder(folder)
{
}

QJsonValue OldCreateFolder::onSerialize() const
{
    // Both go in one request because the parent's blob is what names the new folder and its key.
    // The folder must therefore be in the parent's child list, with its key set, before this runs.
    QJsonArray update;
    if (parent)
        update.append(parent->toOldItem());
    if (folder)
        update.append(folder->toOldItem());
    return QJsonObject{{QStringLiteral("update"), update}};
}

OldUpdateFolder::OldUpdateFolder(Folder *folder)
    : CommandHandler(ChangeNode)
    , folder(folder)
{
}

QJsonValue OldUpdateFolder::onSerialize() const
{
    // The item is built now and not when the command is made, so later changes to the folder are
    // included. A folder deleted meanwhile gives an empty list.
    QJsonArray update;
    if (folder)
        update.append(folder->toOldItem());
    return QJsonObject{{QStringLiteral("update"), update}};
}

OldCreateNode::OldCreateNode(Node *node)
    : CommandHandler(ChangeNode)
    , node(node)
{
}

QJsonValue OldCreateNode::onSerialize() const
{
    return QJsonObject{
        {QStringLiteral("update"), node ? QJsonArray{node->toOldJson()} : QJsonArray()}};
}

OldUpdateNode::OldUpdateNode(Node *node)
    : CommandHandler(ChangeNode)
    , node(node)
{
}

QJsonValue OldUpdateNode::onSerialize() const
{
    return QJsonObject{
        {QStringLiteral("update"), node ? QJsonArray{node->toOldJson()} : QJsonArray()}};
}

OldMoveNode::OldMoveNode()
    : CommandHandler(ChangeNode)
{
}

QJsonValue OldMoveNode::onSerialize() const
{
    return QJsonObject{{QStringLiteral("delete"), QJsonArray{QJsonObject()}}};
}

DeleteAllOldNodes::DeleteAllOldNodes()
    : CommandHandler(QStringLiteral("delete_all_nodes"))
{
}

bool DeleteAllOldNodes::isSameArgs(const ICommandHandler *other) const
{
    // The command carries no arguments, so another one of the same type is always equal; a null
    // pointer gives false.
    return dynamic_cast<const DeleteAllOldNodes *>(other) != nullptr;
}

} // namespace note
} // namespace command
