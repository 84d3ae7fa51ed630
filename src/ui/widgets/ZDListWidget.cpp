/*
 * Turns selection changes into a property on the row widgets, and context-menu events into a
 * signal. The selection model reports only what changed, and markSelection() updates just those
 * rows.
 */
#include "ui/widgets/ZDListWidget.h"

#include <QContextMenuEvent>
#include <QVariant>

namespace {
void markSelection(QAbstractItemView *view, const QItemSelection &selection, bool selected)
{
    for (const QModelIndex &index : selection.indexes()) {
        QWidget *widget = view->indexWidget(index);
        // Rows without a widget set through setItemWidget() or setIndexWidget() have nothing to
        // mark.
        if (!widget)
            continue;
        widget->setProperty("selection", selected);
        // Qt does not re-evaluate style sheets when a dynamic property changes.
        widget->setStyleSheet(widget->styleSheet());
    }
}
} // namespace

ZDListWidget::ZDListWidget(QWidget *parent)
    : QListWidget(parent)
{
    // Bound to the selection model present now; one installed later would need its own connection.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ZDListWidget::setSelectionChanged);
}

void ZDListWidget::contextMenuEvent(QContextMenuEvent *event)
{
    emit sgItemContextMenu(currentItem(), event->globalPos());
    event->accept();
}

void ZDListWidget::setSelectionChanged(QItemSelection selected, QItemSelection deselected)
{
    markSelection(this, selected, true);
    markSelection(this, deselected, false);
}
