#pragma once

#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QQuickWidget>

namespace logic::note {
class Director;
class Folder;
class Node;
} // namespace logic::note

// The notes section's right pane: the page of one vault entry. The page edits a copy of the
// entry owned here, so that what the user typed outlives a re-read of the entry's folder, which
// replaces every entry in it; the entry itself is held guarded and found again after one.
class EntityWidget : public QQuickWidget {
    Q_OBJECT
public:
    EntityWidget(logic::note::Director *director, QWidget *parent = nullptr);

    // The entry the page is for: in the vault's tree, or a new one not created yet. Null once
    // it is gone and not found again: the page then holds its input as a new entry.
    logic::note::Node *currentNode() const { return node.data(); }

public slots:
    void setNode(logic::note::Node *node, bool isCreate);
    void setNode(logic::note::Node *node);
    void createNode();
    void changeNode();
    void closePage();
    void revertData();

private slots:
    // The file page's question: the file to attach while creating, else the directory to save
    // the file into. The answer goes to the page that asked, if it is still shown.
    void chooseFile();

private:
    // The entry, or the one that replaced it in its folder after a re-read: the child whose
    // item equals one the server may hold for it.
    logic::note::Node *entry();
    void attach(logic::note::Node *entry);
    void remember(const logic::note::Node *entry);
    void entryGone();
    void onNodeSaved(logic::note::Node *saved, bool ok);
    // Without an entry page, the Director's errors open on the empty pane.
    void showErrorWithoutPage(const QString &message);
    void setCreating(bool creating);
    void setSaveFailed(bool failed);
    void dropDraft();

    QPointer<logic::note::Node> node;
    // The folder the entry lies in, searched when a re-read has replaced the entry.
    QPointer<logic::note::Folder> home;
    // The entry's item as the server may hold it: as last sent, then as before; newest first.
    QList<QJsonValue> forms;
    QMetaObject::Connection watching;
    // What the page shows and writes into ("currentNode" in its context); a child of ours.
    logic::note::Node *draft = nullptr;
    logic::note::Director *director = nullptr;
};
