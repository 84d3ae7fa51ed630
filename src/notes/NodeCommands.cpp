/*
 * Builds request bodies for the node commands and applies the server's replies to the node. A
 * command is made for a node, onSerialize produces the body, and onDeserialize checks the reply
 * before it changes anything. The node and the list owner are held weakly: if one is deleted
 * before the reply, a well-formed reply still succeeds, with a null node or an empty list.
 * isSameArgs decides whether two commands ask for the same thing.
 */
#include "notes/NodeCommands.h"

#include "common/Helpers.h"

#include <QJsonArray>

#include <typeinfo>

namespace command {
namespace note {

NodeCommand::NodeCommand(const QString &name, Node *node)
    : CommandHandler(name)
    , node(node)
{
}

bool NodeCommand::isSameArgs(const ICommandHandler *other) const
{
    const auto *same = dynamic_cast<const NodeCommand *>(other);
    // The exact class is compared because the server name is not enough: GetNodeValue and GetNote
    // both send get_note but treat the reply differently. Commands whose nodes are gone never
    // match.
    return same && typeid(*same) == typeid(*this) && same->node && node &&
           same->node->id() == node->id();
}

QJsonValue NodeCommand::idOnly() const
{
    return QJsonObject{{QStringLiteral("id"), node ? node->id() : -1}};
}

AddNote::AddNote(Node *node)
    : NodeCommand(QStringLiteral("add_note"), node)
{
}

bool AddNote::isSameArgs(const ICommandHandler *other) const
{
    const auto *same = dynamic_cast<const AddNote *>(other);
    // Compared by name, since new nodes start with id -1 and an id check would treat "A" and "B"
    // as one.
    return same && same->node && node && same->node->name() == node->name();
}

QJsonValue AddNote::onSerialize() const
{
    return node ? logic::note::nodeToJson(node) : QJsonObject();
}

AddNote::ParseResult AddNote::onDeserialize(const QJsonValue &payload) const
{
    if (!payload.isObject())
        return fail(QStringLiteral("it is not QJsonObject"));
    if (!node)
        return done(nullptr);
    const int id = jsonNumberToInt(payload.toObject().value(QLatin1String("id")));
    // A stored node needs an id of 1 or more: 0 is the root and -1 marks a node without an id.
    if (id < 1)
        return fail(QStringLiteral("error index for node ") + node->name());
    node->setId(id);
    return done(node);
}

DeleteNote::DeleteNote(Node *node)
    : NodeCommand(QStringLiteral("delete_note"), node)
{
}

GetNodeValue::GetNodeValue(Node *node)
    : NodeCommand(QStringLiteral("get_note"), node)
{
}

GetNodeValue::ParseResult GetNodeValue::onDeserialize(const QJsonValue &payload) const
{
    if (!payload.isObject())
        return fail(QStringLiteral("it is not QJsonObject"));
    if (!node)
        return done(nullptr);
    const QJsonObject o = payload.toObject();
    const auto number = [&o](const char *key) {
        return jsonNumberToInt(o.value(QLatin1String(key)), -1);
    };
    // A reply for another node is refused before anything is written, so it cannot overwrite this
    // one.
    if (number("id") != node->id())
        return fail(QStringLiteral("error index for node ") + node->name());
    // The version goes first, so listeners to valueChanged already see the version that came with
    // the text.
    node->setVersion(number("version"));
    node->setValue(o.value(QLatin1String("value")).toString());
    return done(node);
}

GetNote::GetNote(Node *node)
    : NodeCommand(QStringLiteral("get_note"), node)
{
}

SaveNote::SaveNote(Node *node)
    : NodeCommand(QStringLiteral("save_note"), node)
{
}

QJsonValue SaveNote::onSerialize() const
{
    return node ? logic::note::nodeToJson(node) : QJsonObject();
}

ShareNote::ShareNote(Node *node)
    : NodeCommand(QStringLiteral("share_note"), node)
{
}

UpdateDisplayInfo::UpdateDisplayInfo(Node *node)
    : NodeCommand(QStringLiteral("update_display_info"), node)
{
}

QJsonValue UpdateDisplayInfo::onSerialize() const
{
    return node ? logic::note::nodeToJson(node) : QJsonObject();
}

RenameNote::RenameNote(Node *node, const QString &name)
    : NodeCommand(QStringLiteral("update_display_info"), node)
    , name(name)
{
}

QJsonValue RenameNote::onSerialize() const
{
    return node ? logic::note::nodeToJson(node, name) : QJsonObject();
}

NodeListCommand::NodeListCommand(const QString &name, QObject *owner)
    : CommandHandler(name)
    , owner(owner)
{
}

GetNodeTree::GetNodeTree(QObject *owner)
    : NodeListCommand(QStringLiteral("get_note_tree"), owner)
{
}

bool GetNodeTree::isSameArgs(const ICommandHandler *other) const
{
    return dynamic_cast<const GetNodeTree *>(other) != nullptr;
}

GetNodeTree::ParseResult GetNodeTree::onDeserialize(const QJsonValue &payload) const
{
    if (!payload.isArray())
        return fail(QStringLiteral("it is not QJsonArray"));
    NodeList nodes;
    // Without an owner the nodes would have no Qt parent to free them, so none are made.
    if (!owner)
        return done(nodes);
    for (const QJsonValue &element : payload.toArray()) {
        // A record that cannot be read gives null and is skipped; three records with one bad yield
        // two nodes.
        Node *node = logic::note::nodeFromJson(element, owner);
        if (node && !nodes.contains(node))
            nodes.append(node);
    }
    return done(nodes);
}

GetRoot::GetRoot(QObject *owner)
    : NodeListCommand(QStringLiteral("get_root"), owner)
{
}

GetShared::GetShared(QObject *owner)
    : NodeListCommand(QStringLiteral("get_shared"), owner)
{
}

} // namespace note
} // namespace command
