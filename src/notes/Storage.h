#pragma once

#include "notes/Node.h"

#include <QObject>

namespace logic {
namespace note {

class Folder;

// The client's copy of the vault: the root folder everything read folder by folder hangs
// under, and the flat list the per-node commands deliver.
class Storage : public QObject {
    Q_OBJECT
public:
    explicit Storage(QObject *parent = nullptr);
    ~Storage() override;

    Folder *root() const { return m_root; }
    NodeList nodes() const { return m_nodes; }

    void clear();
    void setNodes(NodeList nodes);
    void append(Node *node, Folder *folder);
    void remove(Node *node, Folder *folder);
    void change(Node *node);
    void move(Node *node, Folder *folder);

    bool notContains(Folder *folder, Node *node) const;
    bool contains(Folder *folder, Node *node) const;
    bool canMove(Node *, Folder *) const { return false; }
    bool canShare(Node *) const { return false; }

signals:
    void beginAppend(logic::note::Node *node, logic::note::Folder *folder);
    void endAppend(logic::note::Node *node, logic::note::Folder *folder);
    void beginRemove(logic::note::Node *node, logic::note::Folder *folder);
    void endRemove(logic::note::Node *node, logic::note::Folder *folder);
    void beginChange(logic::note::Node *node);
    void endChange(logic::note::Node *node);
    void beginMove(logic::note::Node *node, logic::note::Folder *folder);
    void endMove(logic::note::Node *node, logic::note::Folder *folder);

private:
    void createRoot();

    NodeList m_nodes;
    Folder *m_root = nullptr;
};

} // namespace note
} // namespace logic
