#pragma once

#include <QQuickWidget>

namespace logic::note {
class Director;
class Node;
} // namespace logic::note

// The notes list: the shown folder under its path line and the add button.
class NoteListWidget : public QQuickWidget {
    Q_OBJECT
public:
    NoteListWidget(logic::note::Director *director, QWidget *parent = nullptr);

signals:
    void addFolder(const QString &name);
    void addMemo();
    void addAccount();
    void addContact();
    void addBankCard();
    void addFile();
    void backFolder();
    void homeFolder();
    void selectNode(logic::note::Node *node);
    void deleteNode(logic::note::Node *node);
};
