#include "ui/main/SessionRowDelegate.h"

#include "ui/main/SessionView.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLayout>
#include <QPainter>

SessionRowDelegate::SessionRowDelegate(QAbstractItemView *list)
    : QStyledItemDelegate(list)
    , list(list)
{
}

SessionView *SessionRowDelegate::view(bool selected) const
{
    QPointer<SessionView> &view = views[selected ? 1 : 0];
    if (!view) {
        // Where the rows' own views were, so that the same style sheets apply.
        view = new SessionView(list->viewport());
        view->hide();
        view->setProperty("selection", selected);
        // Qt does not re-evaluate style sheets when a dynamic property changes.
        view->setStyleSheet(view->styleSheet());
        view->ensurePolished();
    }
    return view;
}

void SessionRowDelegate::lay(SessionView *row, const SessionRecord &session,
                             const QSize &size) const
{
    row->setSession(session);
    if (size.isValid())
        row->resize(size);
    // A hidden view's nested layouts keep the sizes of the last session, and its own layout the
    // last size, until the whole layout is redone.
    row->layout()->invalidate();
    row->layout()->activate();
}

QSize SessionRowDelegate::rowSize(const SessionRecord &session) const
{
    SessionView *row = view(false);
    lay(row, session, QSize());
    return row->minimumSizeHint();
}

void SessionRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    // The row itself: its background, selection and focus, as for a row without text.
    QStyledItemDelegate::paint(painter, option, index);
    const QVariant session = index.data(RecordRole);
    if (!session.canConvert<SessionRecord>())
        return;

    // Each label's text where the view would show it, as a plain-text label draws itself.
    SessionView *row = view(option.state & QStyle::State_Selected);
    lay(row, session.value<SessionRecord>(), option.rect.size());
    painter->save();
    const auto labels = row->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        const QRect where =
            label->contentsRect().translated(option.rect.topLeft() + label->mapTo(row, QPoint()));
        const Qt::LayoutDirection direction =
            label->text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        const int flags =
            int(QStyle::visualAlignment(direction, label->alignment())) | Qt::TextExpandTabs |
            (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
        painter->setFont(label->font());
        label->style()->drawItemText(painter, where, flags, label->palette(), label->isEnabled(),
                                     label->text(), label->foregroundRole());
    }
    painter->restore();
}
