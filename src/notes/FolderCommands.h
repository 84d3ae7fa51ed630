#pragma once

#include "core/web/CommandHandler.h"
#include "notes/Node.h"

#include <QPointer>

#include <utility>

namespace logic {
namespace note {
class Folder;
}
} // namespace logic

// The folder set of the vault: a folder's whole content is one encrypted blob on the server,
// read with "getNode" and written back whole with "changeNode". Every command borrows what it
// is built with and holds it guarded, so that a late reply never reaches a deleted object.
namespace command {
namespace note {

using logic::note::Folder;
using logic::note::Node;
using logic::note::NodeList;

class OldGetNode : public CommandHandler<Folder *> {
public:
    // With `newWhenNothingStored` false, a key nothing is stored under leaves the folder as it
    // is and gives null: the folder may be filed under another name.
    explicit OldGetNode(Folder *folder, bool newWhenNothingStored = true);

protected:
    QJsonValue onSerialize() const override;
    ParseResult onDeserialize(const QJsonValue &value) const override;

private:
    QPointer<Folder> folder;
    bool newWhenNothingStored = true;
};

class OldCreateFolder : public CommandHandler<Folder *> {
public:
    OldCreateFolder(Folder *parent, Folder *folder);

protected:
    QJsonValue onSerialize() const override;
    ParseResult onDeserialize(const QJsonValue &) const override { return done(nullptr); }

private:
    QPointer<Folder> parent;
    QPointer<Folder> folder;
};

class OldUpdateFolder : public CommandHandler<Folder *> {
public:
    explicit OldUpdateFolder(Folder *folder);

protected:
    QJsonValue onSerialize() const override;
    ParseResult onDeserialize(const QJsonValue &) const override { return done(nullptr); }

private:
    QPointer<Folder> folder;
};

class OldCreateNode : public CommandHandler<Node *> {
public:
    explicit OldCreateNode(Node *node);

protected:
    QJsonValue onSerialize() const override;
    ParseResult onDeserialize(const QJsonValue &) const override { return done(nullptr); }

private:
    QPointer<Node> node;
};

class OldUpdateNode : public CommandHandler<Node *> {
public:
    explicit OldUpdateNode(Node *node);

protected:
    QJsonValue onSerialize() const override;
    ParseResult onDeserialize(const QJsonValue &) const override { return done(nullptr); }

private:
    QPointer<Node> node;
};

using NodeLists = std::pair<NodeList, NodeList>;

class OldMoveNode : public CommandHandler<NodeLists> {
public:
    OldMoveNode();

protected:
    QJsonValue onSerialize() const override;
    ParseResult onDeserialize(const QJsonValue &) const override { return done(NodeLists()); }
};

class DeleteAllOldNodes : public CommandHandler<void> {
public:
    DeleteAllOldNodes();
    bool isSameArgs(const ICommandHandler *other) const override;

protected:
    QJsonValue onSerialize() const override { return QJsonObject(); }
    ParseResult onDeserialize(const QJsonValue &) const override { return done(); }
};

// The folder's children read from a decrypted blob; false when the text is no JSON array.
bool readFolderBlob(const QByteArray &plain, Folder *folder, NodeList *children);

} // namespace note
} // namespace command
