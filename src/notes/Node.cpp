/*
 * Builds vault entries from server JSON, writes them back, and holds the setters their kinds
 * share. Reading goes from the wrapped key to the display info that depends on it, then to an
 * object of the matching kind; the content comes later through setValue, which needs that key in
 * place. Parents are linked separately, so an entry just read knows its parent's id but has no
 * folder pointer.
 */
#include "notes/Node.h"

#include "common/Helpers.h"
#include "notes/Account.h"
#include "notes/BankCard.h"
#include "notes/Contact.h"
#include "notes/File.h"
#include "notes/Folder.h"
#include "notes/Memo.h"

#include <QJsonDocument>
#include <QLoggingCategory>

namespace logic {
namespace note {

// The address of key is taken here, which works because key is declared before displayInfo and so
// is built first.
Node::Node(int type, QObject *parent)
    : QObject(parent)
    , displayInfo(&key)
{
    displayInfo.type = type;
}

Node::~Node() = default;

Folder *Node::folder() const
{
    return m_folder.data();
}

QString Node::fullPath() const
{
    QString path = name();
    QSet<const Node *> seen{this};
    // Walks up and prepends each folder's name: a memo "pin" in "bank" under "top" gives
    // "top/bank/pin". The seen set ends the walk if folders form a loop.
    for (const Folder *up = folder(); up && !seen.contains(up); up = up->folder()) {
        seen.insert(up);
        path = up->name() + QLatin1Char('/') + path;
    }
    return path;
}

void Node::setId(int id)
{
    m_id = id;
}

void Node::setName(QString name)
{
    assign(displayInfo.title, name, &Node::nameChanged);
}

void Node::setFolder(Folder *folder)
{
    m_folder = folder;
    m_parentId = folder ? folder->id() : -1;
    emit folderChanged(folder);
}

void Node::setUser(int user)
{
    if (m_user == user)
        return;
    m_user = user;
    emit userChanged(user);
}

void Node::setVersion(int version)
{
    if (m_version == version)
        return;
    m_version = version;
    emit versionChanged(version);
}

void Node::setValue(QString value)
{
    // Text that fails to decrypt or is not a JSON object leaves content and the loaded flag as
    // they were; valueChanged is sent in either case.
    const QJsonDocument document = QJsonDocument::fromJson(key.decrypt(value));
    if (document.isObject()) {
        fromValueJson(document.object());
        loaded = true;
    }
    emit valueChanged();
}

void Node::setComment(QString comment)
{
    assign(m_comment, comment, &Node::commentChanged);
}

QJsonValue nodeToJson(const Node *node)
{
    return nodeToJson(node, node->name());
}

QJsonValue nodeToJson(const Node *node, const QString &title)
{
    // The title is replaced on a copy, so the node keeps its name if a rename is refused.
    DisplayInfo info(&node->key);
    info = node->displayInfo;
    info.title = title;
    const Folder *up = node->folder();
    QJsonObject json{{QStringLiteral("id"), node->id()},
                     // The root has no folder: 0 names "none" as the root's own id does.
                     {QStringLiteral("parent_id"), up ? up->id() : 0},
                     {QStringLiteral("display_info"), info.toJson()},
                     {QStringLiteral("value"), node->value()}};
    node->key.toJson(json);
    return json;
}

Node *createNode(int type, QObject *parent)
{
    switch (type) {
    case Type::FolderType:
        return new Folder(parent);
    case Type::MemoType:
        return new Memo(parent);
    case Type::AccountType:
        return new Account(parent);
    case Type::ContactType:
        return new Contact(parent);
    case Type::BankCardType:
        return new BankCard(parent);
    case Type::FileType:
        return new File(parent);
    default:
        return nullptr;
    }
}

Node *nodeFromJson(const QJsonValue &json, QObject *parent)
{
    if (!json.isObject())
        return nullptr;
    const QJsonObject object = json.toObject();
    Node *node = nullptr;
    // The pointer lives outside the try block so the handler can delete a half-filled node; before
    // creation it is null and delete does nothing.
    try {
        const NodeKey key(object);
        const DisplayInfo info(object.value(QLatin1String("display_info")), &key);
        node = createNode(info.type, parent);
        if (!node)
            return nullptr;
        node->m_id = jsonNumberToInt(object.value(QLatin1String("id")));
        node->m_parentId = jsonNumberToInt(object.value(QLatin1String("parent_id")));
        node->m_folder.clear();
        node->key = key;
        node->displayInfo = info;
        return node;
    } catch (const JsonError &error) {
        delete node;
        qCritical() << "bad json," << error.what();
        return nullptr;
    }
}

} // namespace note
} // namespace logic
