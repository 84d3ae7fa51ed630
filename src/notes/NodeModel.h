#pragma once

#include <QAbstractListModel>
#include <QPointer>

namespace logic {
namespace note {

class Folder;
class Node;

// The children of one folder, the one the list page shows.
class NodeModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(logic::note::Folder *currentFolder READ currentFolder NOTIFY currentFolderChanged)
    Q_PROPERTY(bool isRoot READ isRoot NOTIFY isRootChanged)
public:
    enum Roles {
        NameRole = Qt::UserRole + 1,
        SmallIconRole,
        BigIconRole,
        PageRole,
        IsFolderRole,
        NodeRole,
    };

    explicit NodeModel(Folder *folder, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Folder *currentFolder() const;
    bool isRoot() const;

    void setCurrentFolder(Folder *folder);

    // One row of the shown folder, told after the change (kept for callers that change the
    // list themselves and then tell; the changes below are the safe way).
    void notifyInserted(int row);
    void notifyChanged(int row);
    void notifyRemoved(int row);

    // Change a folder's child list; views showing that folder are told before and after.
    void insertChild(Folder *folder, Node *node);
    void removeChild(Folder *folder, Node *node);
    void childChanged(Folder *folder, Node *node);

public slots:
    void beginReset();
    void endReset();
    void beginAppend(logic::note::Node *node);
    void endAppend(logic::note::Node *node);
    void beginRemove(logic::note::Node *node);
    void endRemove(logic::note::Node *node);
    void beginChange();
    void endChange();
    void beginMove();
    void endMove();

signals:
    void currentFolderChanged(logic::note::Folder *folder);
    void isRootChanged(bool isRoot);

private:
    void watch(Folder *folder);

    QPointer<Folder> m_currentFolder;
};

} // namespace note
} // namespace logic
