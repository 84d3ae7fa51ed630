#pragma once

#include "notes/Node.h"

#include <QJsonArray>

namespace logic {
namespace note {

// A folder: the key text the server files its content under, and its children in order. The
// child list does not own; the Qt parent tree does.
class Folder : public Node {
    Q_OBJECT
    KORVAIN_NOTE_KIND(Type::FolderType, true)
public:
    explicit Folder(QObject *parent = nullptr);

    QJsonValue toOldJson() const override;
    void fromOldJson(const QJsonValue &json) override;
    void fromValueJson(const QJsonObject &) override {}
    QJsonValue toValueJson() const { return QJsonValue(); }

    int count() const { return children.size(); }
    Node *at(int index) const { return children.value(index); }
    int indexOf(Node *node) const { return children.indexOf(node); }
    bool contains(Node *node) const { return children.contains(node); }
    void append(Node *node) { children.append(node); }
    void remove(Node *node) { children.removeOne(node); }
    void clear();
    // Deletes the children and takes the new ones, announced as one replacement so that a view
    // never reads a deleted child.
    void replaceChildren(const NodeList &nodes);
    NodeList childList() const { return children; }

    QString key() const { return m_key; }
    QJsonArray toOldArray() const;
    QJsonObject toOldItem() const;
    // The folder blob alone, as Base64 bytes: the content encrypted under the user's key.
    QByteArray blob() const;

    void setLoaded(bool value) { loaded = value; }
    // The key text under one given version of the user's key (the root is named this way).
    void setKey(const QString &key, int version);

public slots:
    void setKey(QString key);
    void createOldKey();

signals:
    void aboutToReplaceChildren();
    void childrenReplaced();

private:
    QString m_key;
    NodeList children;
};

} // namespace note
} // namespace logic
