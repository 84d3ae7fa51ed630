/*
 * Converts a file entry to and from the item stored in its folder's content, with the comment
 * travelling apart in the value JSON. The file's bytes are never read here; create takes just its
 * name, suffix and size.
 */
#include "notes/File.h"

#include "core/crypto/ZD_Crypt.h"

#include <QFileInfo>

namespace logic {
namespace note {

File::File(QObject *parent)
    : Node(Type::FileType, parent)
{
}

QJsonValue File::toOldJson() const
{
    return QJsonObject{{QStringLiteral("name"), name()},
                       {QStringLiteral("key_file"), m_keyFile},
                       {QStringLiteral("size"), m_size},
                       {QStringLiteral("type_file"), m_type},
                       {QStringLiteral("type"), QStringLiteral("file")}};
}

void File::fromOldJson(const QJsonValue &json)
{
    if (!json.isObject())
        return;
    const QJsonObject o = json.toObject();
    // Set directly and not through the setters, so reading an item emits none of the three change
    // signals declared here.
    displayInfo.title = text(o, "name");
    m_keyFile = text(o, "key_file");
    m_size = text(o, "size");
    m_type = text(o, "type_file");
    loaded = true;
}

void File::fromValueJson(const QJsonObject &json)
{
    m_comment = text(json, "comment");
}

QJsonObject File::toValueJson() const
{
    return QJsonObject{{QStringLiteral("comment"), m_comment}};
}

void File::setKeyFile(QString key)
{
    assign(m_keyFile, key, &File::keyFileChanged);
}

void File::setSize(QString size)
{
    assign(m_size, size, &File::sizeChanged);
}

void File::setType(QString type)
{
    assign(m_type, type, &File::typeChanged);
}

// Each call makes a new file key, 44 Base64 characters for 32 bytes. A url that is not local
// leaves name and type empty and size "0".
void File::create(QUrl url)
{
    m_keyFile = QString::fromLatin1(ZD_Crypt::randomBytes(32).toBase64());
    const QFileInfo info(url.toLocalFile());
    setName(url.isLocalFile() ? info.fileName() : QString());
    m_type = url.isLocalFile() ? info.suffix() : QString();
    m_size = QString::number(url.isLocalFile() ? info.size() : 0);
}

} // namespace note
} // namespace logic
