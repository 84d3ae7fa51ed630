/*
 * Shows the children of one folder as a flat list for views. Rows are read straight from the
 * current folder, so a change to its children has to fall between a begin and an end call of the
 * model. insertChild and removeChild do this themselves; a caller that changes the shown folder
 * directly must put the matching begin and end calls around the change. Changes to a folder that
 * is not shown are made without telling the views.
 */
#include "notes/NodeModel.h"

#include "notes/Folder.h"
#include "notes/Logging.h"

namespace logic {
namespace note {

NodeModel::NodeModel(Folder *folder, QObject *parent)
    : QAbstractListModel(parent)
{
    // The name is registered so that Node pointers can be looked up by it at run time, as queued
    // signals do.
    qRegisterMetaType<logic::note::Node *>("logic::note::Node*");
    m_currentFolder = folder;
    watch(folder);
}

Folder *NodeModel::currentFolder() const
{
    return m_currentFolder.data();
}

bool NodeModel::isRoot() const
{
    return m_currentFolder && m_currentFolder->id() == 0;
}

int NodeModel::rowCount(const QModelIndex &parent) const
{
    // A list: rows have no children of their own.
    if (parent.isValid())
        return 0;
    return m_currentFolder ? m_currentFolder->count() : 0;
}

QVariant NodeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_currentFolder)
        return QVariant();
    Node *node = m_currentFolder->at(index.row());
    if (!node)
        return QVariant();
    switch (role) {
    case NameRole:
        return node->name();
    case SmallIconRole:
        return node->smallIcon();
    case BigIconRole:
        return node->bigIcon();
    case PageRole:
        return node->qmlPage();
    case IsFolderRole:
        return node->isFolder();
    case NodeRole:
        return QVariant::fromValue(node);
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> NodeModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(NameRole, "name");
    names.insert(SmallIconRole, "smallIcon");
    names.insert(BigIconRole, "bigIcon");
    names.insert(PageRole, "page");
    names.insert(IsFolderRole, "isFolder");
    names.insert(NodeRole, "node");
    return names;
}

// Passing this as context drops the connections with the model. Each call adds a new set, so
// setCurrentFolder must disconnect the old folder first; selecting the same folder twice would
// otherwise begin each reset twice.
void NodeModel::watch(Folder *folder)
{
    if (!folder)
        return;
    // A re-read replaces the children of a folder someone may be looking at.
    connect(folder, &Folder::aboutToReplaceChildren, this, [this, folder] {
        if (folder == m_currentFolder)
            beginResetModel();
    });
    connect(folder, &Folder::childrenReplaced, this, [this, folder] {
        if (folder == m_currentFolder)
            endResetModel();
    });
    connect(folder, &QObject::destroyed, this, [this, folder] {
        // By the time destroyed is sent, the QPointer has already been cleared, so comparing
        // pointers would miss it; the null check catches this case.
        if (folder == m_currentFolder.data() || !m_currentFolder) {
            beginResetModel();
            m_currentFolder.clear();
            endResetModel();
        }
    });
}

void NodeModel::setCurrentFolder(Folder *folder)
{
    // Logged by id: folder names are the user's data.
    qCInfo(lcNotesModel) << "select" << (folder ? folder->id() : -1);
    beginResetModel();
    if (m_currentFolder)
        disconnect(m_currentFolder, nullptr, this, nullptr);
    m_currentFolder = folder;
    watch(folder);
    endResetModel();
    // Told only once the views hold the new rows: a header that grows or shrinks on this
    // scrolls the list, and rows it builds then must not be read from a half-swapped model.
    emit currentFolderChanged(folder);
    emit isRootChanged(folder && folder->id() == 0);
}

void NodeModel::notifyInserted(int row)
{
    beginInsertRows(QModelIndex(), row, row);
    endInsertRows();
}

void NodeModel::notifyChanged(int row)
{
    const QModelIndex at = index(row, 0);
    // An empty role list tells views that every role may have changed.
    emit dataChanged(at, at, {});
}

void NodeModel::notifyRemoved(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    endRemoveRows();
}

void NodeModel::insertChild(Folder *folder, Node *node)
{
    const bool shown = folder == m_currentFolder;
    // The new row is the count before the append: a folder of 3 announces row 3.
    if (shown)
        beginInsertRows(QModelIndex(), folder->count(), folder->count());
    folder->append(node);
    if (shown)
        endInsertRows();
}

void NodeModel::removeChild(Folder *folder, Node *node)
{
    // Looked up first, because views must be told the row while the node is still there; a node
    // not in the folder changes nothing.
    const int row = folder->indexOf(node);
    if (row < 0)
        return;
    const bool shown = folder == m_currentFolder;
    if (shown)
        beginRemoveRows(QModelIndex(), row, row);
    folder->remove(node);
    if (shown)
        endRemoveRows();
}

void NodeModel::childChanged(Folder *folder, Node *node)
{
    const int row = folder->indexOf(node);
    if (folder == m_currentFolder && row >= 0)
        notifyChanged(row);
}

void NodeModel::beginReset()
{
    beginResetModel();
}

void NodeModel::endReset()
{
    endResetModel();
}

void NodeModel::beginAppend(Node *)
{
    // Must run before the caller appends, so that the count is the index of the new row.
    const int n = rowCount();
    beginInsertRows(QModelIndex(), n, n);
}

void NodeModel::endAppend(Node *)
{
    endInsertRows();
}

void NodeModel::beginRemove(Node *node)
{
    const int r = m_currentFolder ? m_currentFolder->indexOf(node) : -1;
    beginRemoveRows(QModelIndex(), r, r);
}

void NodeModel::endRemove(Node *)
{
    endRemoveRows();
}

void NodeModel::beginChange() {}
void NodeModel::endChange() {}
void NodeModel::beginMove() {}
void NodeModel::endMove() {}

} // namespace note
} // namespace logic
