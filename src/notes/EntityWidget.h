#pragma once

#include <QQuickWidget>

namespace logic::note {
class Director;
class Node;
} // namespace logic::note

// The notes section's right pane: the page of one vault entry.
class EntityWidget : public QQuickWidget {
    Q_OBJECT
public:
    EntityWidget(logic::note::Director *director, QWidget *parent = nullptr);

    logic::note::Node *currentNode() const { return node; }

public slots:
    void setNode(logic::note::Node *node, bool isCreate);
    void setNode(logic::note::Node *node);
    void createNode();
    void changeNode();
    void closePage();
    void revertData();

private:
    logic::note::Node *node = nullptr;
    logic::note::Director *director = nullptr;
};
