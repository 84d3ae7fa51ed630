/*
 * Keeps the root folder and the flat node list, and announces each change of a folder's children
 * with a begin and an end signal. Views follow the folders through these signals, so changes to a
 * child list should go through append() and remove() here. The flat list is separate from the
 * tree: the nodes in it belong to the storage, which deletes them when they are dropped.
 */
#include "notes/Storage.h"

#include "notes/Folder.h"

namespace logic {
namespace note {

Storage::Storage(QObject *parent)
    : QObject(parent)
{
    createRoot();
}

Storage::~Storage() = default;

// The root has id 0 and is not part of m_nodes, so clear() and setNodes() leave the object in
// place and pointers from root() stay valid.
void Storage::createRoot()
{
    m_root = new Folder(this);
    m_root->setId(0);
    m_root->setName(QObject::tr("Мои записи"));
}

// The root lets go of its children before any node is deleted, and m_nodes is emptied first too,
// so neither lists a node that is being destroyed.
void Storage::clear()
{
    m_root->replaceChildren(NodeList());
    const NodeList old = m_nodes;
    m_nodes.clear();
    qDeleteAll(old);
}

// Takes over the new list and deletes only the nodes that are missing from it. With old nodes A
// and B and new nodes B and C, A is deleted and B lives on as the same object.
void Storage::setNodes(NodeList nodes)
{
    const NodeList old = m_nodes;
    m_nodes = nodes;
    for (Node *node : old) {
        if (!nodes.contains(node))
            delete node;
    }
}

void Storage::append(Node *node, Folder *folder)
{
    emit beginAppend(node, folder);
    folder->append(node);
    emit endAppend(node, folder);
}

// Only takes the node out of the folder; it neither deletes the node nor touches m_nodes.
void Storage::remove(Node *node, Folder *folder)
{
    emit beginRemove(node, folder);
    folder->remove(node);
    emit endRemove(node, folder);
}

// Alters no data itself; the two signals only tell listeners to refresh the node.
void Storage::change(Node *node)
{
    emit beginChange(node);
    emit endChange(node);
}

void Storage::move(Node *node, Folder *folder)
{
    emit beginMove(node, folder);
    emit endMove(node, folder);
}

bool Storage::notContains(Folder *folder, Node *node) const
{
    return !folder->contains(node);
}

bool Storage::contains(Folder *folder, Node *node) const
{
    return folder->contains(node);
}

} // namespace note
} // namespace logic
