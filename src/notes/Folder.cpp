/*
 * Keeps a folder's child list and builds the stored form of its content: children become a JSON
 * array, which is encrypted, encoded as Base64 and paired with the folder's key text. A subfolder
 * appears in that array by name and key alone, since its own children go into its own blob.
 */
#include "notes/Folder.h"

#include "core/crypto/ZD_Crypt.h"

#include <QJsonDocument>

namespace logic {
namespace note {

Folder::Folder(QObject *parent)
    : Node(Type::FolderType, parent)
{
}

QJsonValue Folder::toOldJson() const
{
    return QJsonObject{{QStringLiteral("name"), name()},
                       {QStringLiteral("key"), m_key},
                       {QStringLiteral("type"), QStringLiteral("folder")}};
}

void Folder::fromOldJson(const QJsonValue &json)
{
    if (!json.isObject())
        return;
    const QJsonObject o = json.toObject();
    displayInfo.title = text(o, "name");
    m_key = text(o, "key");
}

void Folder::clear()
{
    // Emptied before the deletions, so code run by a child's destruction finds no dangling
    // pointers in the list.
    const NodeList old = children;
    children.clear();
    qDeleteAll(old);
}

void Folder::replaceChildren(const NodeList &nodes)
{
    // Views must hear this while the old children still exist. The new list must not hold any
    // present child, because clear deletes them all.
    emit aboutToReplaceChildren();
    clear();
    children = nodes;
    emit childrenReplaced();
}

void Folder::setKey(QString key)
{
    m_key = encryptKeyText(key);
}

void Folder::setKey(const QString &key, int version)
{
    m_key = encryptKeyText(key, version);
}

void Folder::createOldKey()
{
    // A name on the server, nothing secret: 32 random bytes make it unique and never empty.
    m_key = QString::fromLatin1(ZD_Crypt::randomBytes(32).toBase64());
}

QJsonArray Folder::toOldArray() const
{
    QJsonArray array;
    // With id 0 there is no way up. Any other folder gets one entry ahead of its children, so two
    // children give three elements.
    if (id() != 0) {
        const Folder *up = folder();
        array.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("folderUp")},
                                 {QStringLiteral("name"), up ? up->name() : QString()},
                                 {QStringLiteral("key"), up ? up->key() : QString()}});
    }
    for (const Node *child : children)
        array.append(child->toOldJson());
    return array;
}

QByteArray Folder::blob() const
{
    return encryptValue(QJsonDocument(toOldArray()).toJson(QJsonDocument::Compact)).toBase64();
}

QJsonObject Folder::toOldItem() const
{
    return QJsonObject{{QStringLiteral("key"), m_key},
                       {QStringLiteral("value"), QString::fromLatin1(blob())}};
}

} // namespace note
} // namespace logic
