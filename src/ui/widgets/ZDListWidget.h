#pragma once

#include <QItemSelection>
#include <QListWidget>

// A list widget that reports context-menu requests and marks the widgets of selected rows with
// the dynamic property "selection", for style sheets.
class ZDListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit ZDListWidget(QWidget *parent = nullptr);

signals:
    // The current item (null when there is none), not the item under the pointer.
    void sgItemContextMenu(QListWidgetItem *item, QPoint pos);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private slots:
    void setSelectionChanged(QItemSelection selected, QItemSelection deselected);
};
