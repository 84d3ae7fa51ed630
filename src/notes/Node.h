/*
 * Defines the common base of folders and leaf entries, with the data they share and the hooks each
 * kind fills in. An entry carries its own key, and displayInfo is built around that key, so the
 * two belong together. Content arrives separately from the title: an entry can be listed by name
 * while isLoaded is still false, until a reader fills it. A new kind derives from Node, uses the
 * KORVAIN_NOTE_KIND macro and needs a case in createNode.
 */
#pragma once

#include "notes/DisplayInfo.h"
#include "notes/NodeKey.h"
#include "notes/Type.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

namespace logic {
namespace note {

// Folder is itself a Node, so its header needs this one first; a forward declaration avoids the
// circle.
class Folder;
class Node;

using NodeList = QList<Node *>;

// An entry of the vault: a folder or one of the five leaf kinds. Reading JSON assigns fields
// without change signals; the setters announce only real changes.
class Node : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(logic::note::Folder *folder READ folder NOTIFY folderChanged)
    Q_PROPERTY(int user READ user WRITE setUser NOTIFY userChanged)
    Q_PROPERTY(int version READ version WRITE setVersion NOTIFY versionChanged)
    Q_PROPERTY(QString comment READ comment WRITE setComment NOTIFY commentChanged)
    Q_PROPERTY(QUrl qmlPage READ qmlPage CONSTANT)
    Q_PROPERTY(QUrl smallIcon READ smallIcon CONSTANT)
    Q_PROPERTY(QUrl bigIcon READ bigIcon CONSTANT)
public:
    ~Node() override;

    virtual bool isFolder() const = 0;
    virtual QJsonValue toOldJson() const = 0;
    virtual void fromOldJson(const QJsonValue &json) = 0;
    virtual QUrl qmlPage() const = 0;
    virtual QUrl smallIcon() const = 0;
    virtual QUrl bigIcon() const = 0;
    // Receives the decrypted value object from setValue, which sets the loaded flag after this
    // returns; an implementation need not do so.
    virtual void fromValueJson(const QJsonObject &json) = 0;

    int id() const { return m_id; }
    QString name() const { return displayInfo.title; }
    Folder *folder() const;
    // Without a folder this is -1. After reading JSON it is set while folder() is still null,
    // which lets the tree be linked afterwards.
    int parentId() const { return m_parentId; }
    int user() const { return m_user; }
    int version() const { return m_version; }
    QString comment() const { return m_comment; }
    QString value() const { return QString(); }
    int typeId() const { return displayInfo.type; }

    Q_INVOKABLE bool isLoaded() const { return loaded; }
    Q_INVOKABLE QString fullPath() const;

    // The per-node reader replaces these wholesale.
    NodeKey key;
    // Must stay declared after key, whose address its constructor receives.
    DisplayInfo displayInfo;

public slots:
    // Sends no signal, so listeners are not told when the server's id arrives.
    void setId(int id);
    void setName(QString name);
    void setFolder(logic::note::Folder *folder);
    void setUser(int user);
    void setVersion(int version);
    // Takes the base64 ciphertext from the server, not plain text, and needs key to be set
    // already.
    void setValue(QString value);
    void setComment(QString comment);

signals:
    void nameChanged(QString name);
    void folderChanged(logic::note::Folder *folder);
    void createChanged(QDateTime created);
    void changeChanged(QDateTime changed);
    void userChanged(int user);
    void versionChanged(int version);
    void valueChanged();
    void commentChanged(QString comment);

protected:
    // A new node draws a fresh key through NodeKey's default constructor, even one whose key is
    // then replaced from JSON.
    Node(int type, QObject *parent);

    // Text setter of every kind: stores and announces only a change.
    template <typename Object>
    void assign(QString &field, const QString &value, void (Object::*signal)(QString))
    {
        if (field == value)
            return;
        field = value;
        // Object is deduced from the signal, so a derived kind can pass one of its own; the cast
        // is valid only when this object really is of that class.
        emit(static_cast<Object *>(this)->*signal)(value);
    }

    // An absent or non-string field gives an empty string, the same as an empty one.
    static QString text(const QJsonObject &json, const char *key)
    {
        return json.value(QLatin1String(key)).toString();
    }

    int m_id = -1;
    QPointer<Folder> m_folder;
    int m_parentId = -1;
    int m_user = -1;
    int m_version = -1;
    bool loaded = false;
    QString m_comment;

    friend class Director;
    friend Node *nodeFromJson(const QJsonValue &, QObject *);
    friend class Folder;
};

// The parts every kind answers from its type id.
#define KORVAIN_NOTE_KIND(typeId, folderKind)                                                      \
public:                                                                                            \
    bool isFolder() const override                                                                 \
    {                                                                                              \
        return folderKind;                                                                         \
    }                                                                                              \
    QUrl qmlPage() const override                                                                  \
    {                                                                                              \
        return Type::qmlPage(typeId);                                                              \
    }                                                                                              \
    QUrl smallIcon() const override                                                                \
    {                                                                                              \
        return Type::smallIcon(typeId);                                                            \
    }                                                                                              \
    QUrl bigIcon() const override                                                                  \
    {                                                                                              \
        return Type::bigIcon(typeId);                                                              \
    }                                                                                              \
                                                                                                   \
private:

// Per-node JSON of the newer API (see NodeKey for what wraps what).
QJsonValue nodeToJson(const Node *node);
// The same with another title, for a rename that has not been applied yet.
QJsonValue nodeToJson(const Node *node, const QString &title);
// Returns null for JSON that is not an object, has an unknown type or lacks the key fields;
// otherwise parent owns the node.
Node *nodeFromJson(const QJsonValue &json, QObject *parent);
// Null for an unknown type id, so callers must check.
Node *createNode(int type, QObject *parent);

} // namespace note
} // namespace logic

Q_DECLARE_METATYPE(logic::note::Node *)
