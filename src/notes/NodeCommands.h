#pragma once

#include "core/web/CommandHandler.h"
#include "notes/Node.h"

#include <QPointer>

// The per-node set of the vault: each node a record of its own on the server, written in the
// node JSON (its key wrapped under the user's key, its title under its own key).
namespace command {
namespace note {

using logic::note::Node;
using logic::note::NodeList;

// A command about one node. Equal to a pending one of the same class for a node of the same id.
class NodeCommand : public CommandHandler<Node *> {
public:
    NodeCommand(const QString &name, Node *node);
    Node *target() const { return node; }
    bool isSameArgs(const ICommandHandler *other) const override;

protected:
    ParseResult onDeserialize(const QJsonValue &) const override { return done(node); }
    QJsonValue idOnly() const;

    QPointer<Node> node;
};

class AddNote : public NodeCommand {
public:
    explicit AddNote(Node *node);
    bool isSameArgs(const ICommandHandler *other) const override;

protected:
    QJsonValue onSerialize() const override;
    ParseResult onDeserialize(const QJsonValue &payload) const override;
};

class DeleteNote : public NodeCommand {
public:
    explicit DeleteNote(Node *node);

protected:
    QJsonValue onSerialize() const override { return idOnly(); }
};

class GetNodeValue : public NodeCommand {
public:
    explicit GetNodeValue(Node *node);

protected:
    QJsonValue onSerialize() const override { return idOnly(); }
    ParseResult onDeserialize(const QJsonValue &payload) const override;
};

class GetNote : public NodeCommand {
public:
    explicit GetNote(Node *node);

protected:
    QJsonValue onSerialize() const override { return idOnly(); }
    ParseResult onDeserialize(const QJsonValue &) const override { return done(nullptr); }
};

class SaveNote : public NodeCommand {
public:
    explicit SaveNote(Node *node);

protected:
    QJsonValue onSerialize() const override;
};

class ShareNote : public NodeCommand {
public:
    explicit ShareNote(Node *node);

protected:
    QJsonValue onSerialize() const override { return idOnly(); }
};

// Writes the node's title and type as they stand.
class UpdateDisplayInfo : public NodeCommand {
public:
    explicit UpdateDisplayInfo(Node *node);

protected:
    QJsonValue onSerialize() const override;
};

// Writes the node's display information under the new name; the node takes the name once the
// server has it.
class RenameNote : public NodeCommand {
public:
    RenameNote(Node *node, const QString &name);
    QString newName() const { return name; }

protected:
    QJsonValue onSerialize() const override;

private:
    QString name;
};

// Lists of nodes; the nodes are made with the owner as their Qt parent.
class NodeListCommand : public CommandHandler<NodeList> {
public:
    NodeListCommand(const QString &name, QObject *owner);

protected:
    QPointer<QObject> owner;
};

class GetNodeTree : public NodeListCommand {
public:
    explicit GetNodeTree(QObject *owner);
    bool isSameArgs(const ICommandHandler *other) const override;

protected:
    QJsonValue onSerialize() const override { return QJsonValue(); }
    ParseResult onDeserialize(const QJsonValue &payload) const override;
};

class GetRoot : public NodeListCommand {
public:
    explicit GetRoot(QObject *owner);
    bool isSameArgs(const ICommandHandler *) const override { return true; }

protected:
    QJsonValue onSerialize() const override { return QJsonObject(); }
    ParseResult onDeserialize(const QJsonValue &) const override { return done(NodeList()); }
};

class GetShared : public NodeListCommand {
public:
    explicit GetShared(QObject *owner);
    bool isSameArgs(const ICommandHandler *) const override { return true; }

protected:
    QJsonValue onSerialize() const override { return QJsonObject(); }
    ParseResult onDeserialize(const QJsonValue &) const override { return done(NodeList()); }
};

} // namespace note
} // namespace command
