#include "chat/ContentsWidget.h"

#include "chat/EmitsForwarding.h"
#include "chat/HistoryStyle.h"

#include <QCoreApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QStyleOption>
#include <QTemporaryFile>

namespace {

const QEvent::Type FillWindowEvent = QEvent::Type(QEvent::registerEventType());

} // namespace

ContentsWidget::ContentsWidget(QWidget *view, RowBuilder createWidgetForRow)
    : QWidget(view)
    , createWidgetForRow(std::move(createWidgetForRow))
{
    windowBottom = windowTop + height();
    connect(&sizeHints, &SizeHintsController::heightChanged, this,
            &ContentsWidget::sizeHintsChanged);
    // The blocks' rules too: one sheet parsed once for the column, not one per block that
    // scrolls in. Block rules come last and outrank the column's where both match.
    setStyleSheet(historyStyleSheet(QStringLiteral("/qss/Forms/Chat/ContentsWidget.qss")) +
                  QLatin1Char('\n') +
                  historyStyleSheet(QStringLiteral("/qss/Forms/Chat/BlockEditorWidget.qss")));
}

ContentsWidget::~ContentsWidget()
{
    // Row widgets may call back into the column while they go; they go first.
    const auto widgets = rowWidgets;
    rowWidgets.clear();
    unplaced.clear();
    qDeleteAll(widgets);
}

void ContentsWidget::slotScrollContentsTo(int value)
{
    scrollContentsTo(value);
}

void ContentsWidget::scrollContentsTo(int value)
{
    const int d = value - scrollOffset;
    scrollOffset = value;
    windowTop += d;
    // Also with no live row: a window that held none (scrolled past the content) finds the
    // rows it comes back to.
    fillWindow();
}

void ContentsWidget::insertRowWidget(QWidget *widget, int row)
{
    if (!widget)
        return;
    takeOver(widget);
    if (row < 0 || row >= sizeHints.count()) {
        destroyWidget(widget);
        return;
    }
    place(widget, row);
}

void ContentsWidget::onRowInserted(QWidget *widget, int row)
{
    if (widget)
        takeOver(widget);
    const QSize hint = widget ? widget->sizeHint() : QSize(0, 0);
    sizeHints.insertRow(row, QSize(hint.width(), std::max(hint.height(), 0)));

    // Live rows from `row` on move one row down.
    QMap<int, QWidget *> shifted;
    for (auto it = rowWidgets.cbegin(); it != rowWidgets.cend(); ++it)
        shifted.insert(it.key() >= row ? it.key() + 1 : it.key(), it.value());
    rowWidgets = shifted;

    // The widget was built to be measured; it stays only when its row is in sight.
    if (widget && isRowVisible(row))
        keepUnplaced(widget, row);
    else if (widget)
        destroyWidget(widget);
    fillWindowLater();
}

void ContentsWidget::onRowRemoved(int first, int last)
{
    const int n = last - first + 1;
    for (int i = 0; i < n && first < sizeHints.count(); ++i)
        sizeHints.removeRow(first);
    if (rowWidgets.isEmpty() && sizeHints.count() == 0)
        return;
    QMap<int, QWidget *> kept;
    for (auto it = rowWidgets.cbegin(); it != rowWidgets.cend(); ++it) {
        if (it.key() < first)
            kept.insert(it.key(), it.value());
        else if (it.key() > last)
            kept.insert(it.key() - n, it.value());
        else
            destroyWidget(it.value());
    }
    rowWidgets = kept;
    fillWindowLater();
}

void ContentsWidget::onRowChanged(QWidget *widget, int row)
{
    if (!widget)
        return;
    takeOver(widget);
    if (row < 0 || row >= sizeHints.count()) {
        destroyWidget(widget);
        return;
    }
    sizeHints.replaceRow(row, widget->sizeHint());
    if (QWidget *old = rowWidgets.take(row))
        destroyWidget(old);
    if (isRowVisible(row))
        keepUnplaced(widget, row);
    else
        destroyWidget(widget);
    fillWindowLater();
}

void ContentsWidget::onRowResized(int row, int height)
{
    if (row < 0 || row >= sizeHints.count() || sizeHints.rowHeight(row) == height)
        return;
    sizeHints.replaceRow(row, QSize(width(), height));
    fillWindowLater();
}

void ContentsWidget::resetContents()
{
    const auto widgets = rowWidgets;
    rowWidgets.clear();
    for (QWidget *widget : widgets)
        destroyWidget(widget);
    sizeHints.clear();
    scrollOffset = 0;
    windowTop = 0;
    windowBottom = height();
}

void ContentsWidget::onUpdateLayout()
{
    windowBottom = windowTop + height();
    for (auto it = rowWidgets.cbegin(); it != rowWidgets.cend(); ++it)
        sizeHints.replaceRow(it.key(), QSize(width(), measure(it.value())));
    fillWindow();
}

bool ContentsWidget::event(QEvent *event)
{
    if (event->type() != FillWindowEvent)
        return QWidget::event(event);
    fillPosted = false;
    fillWindow();
    return true;
}

void ContentsWidget::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void ContentsWidget::resizeEvent(QResizeEvent *)
{
    windowBottom = windowTop + height();
    for (auto it = rowWidgets.cbegin(); it != rowWidgets.cend(); ++it)
        sizeHints.replaceRow(it.key(), QSize(width(), measure(it.value())));
    fillWindow();
}

void ContentsWidget::takeOver(QWidget *widget)
{
    forwardKorvainEmits(widget, this, SLOT(onUpdateLayout()));
    // A widget built inside the column is styled already; setting the same parent again would
    // polish its whole tree once more.
    if (widget->parentWidget() != this)
        widget->setParent(this);
    // Measured under the column's style sheet, as it will be shown.
    widget->ensurePolished();
}

void ContentsWidget::place(QWidget *widget, int row)
{
    rowWidgets.insert(row, widget);
    moveToRow(widget, row);
    widget->show();
}

void ContentsWidget::moveToRow(QWidget *widget, int row)
{
    const QRect target(0, sizeHints.rowTop(row) - scrollOffset, width(), sizeHints.rowHeight(row));
    if (widget->geometry() != target)
        widget->setGeometry(target);
}

void ContentsWidget::keepUnplaced(QWidget *widget, int row)
{
    rowWidgets.insert(row, widget);
    unplaced.insert(widget);
}

void ContentsWidget::destroyWidget(QWidget *widget)
{
    unplaced.remove(widget);
    // Later, not now: the widget may be the sender whose signal led here (a button that
    // emitted updateLayout, a countdown that asked for its message's removal).
    widget->hide();
    disconnect(widget, nullptr, this, nullptr);
    widget->deleteLater();
}

int ContentsWidget::measure(QWidget *widget) const
{
    return widget->hasHeightForWidth() ? widget->heightForWidth(width())
                                       : widget->sizeHint().height();
}

bool ContentsWidget::isRowVisible(int row) const
{
    const QPair<int, int> span = sizeHints.rowSpan(row);
    // The window as the column stands now, which it may not have been laid out for yet.
    return span.second >= windowTop && span.first <= windowTop + height();
}

void ContentsWidget::fillWindow()
{
    windowBottom = windowTop + height();
    const int count = sizeHints.count();
    int first = count == 0 ? 0 : sizeHints.rowAt(windowTop);
    int last = first - 1;
    while (last + 1 < count && sizeHints.rowTop(last + 1) <= windowBottom)
        ++last;
    // Drop what left the window.
    for (auto it = rowWidgets.begin(); it != rowWidgets.end();) {
        if (it.key() < first || it.key() > last) {
            destroyWidget(it.value());
            it = rowWidgets.erase(it);
        } else {
            ++it;
        }
    }
    // Move what stays; build what came in, top down.
    for (int row = first; row <= last; ++row) {
        if (QWidget *widget = rowWidgets.value(row)) {
            moveToRow(widget, row);
            if (unplaced.remove(widget))
                widget->show();
        } else if (createWidgetForRow) {
            createWidgetForRow(row);
        }
    }
}

void ContentsWidget::fillWindowLater()
{
    if (fillPosted)
        return;
    fillPosted = true;
    // Low priority: after what else the turn queued behind the change (the page's layout among
    // them), so that only the rows in sight where the view ends up are built.
    QCoreApplication::postEvent(this, new QEvent(FillWindowEvent), Qt::LowEventPriority);
}
