#pragma once

#include "ui/main/SessionRecord.h"

#include <QPointer>
#include <QStyledItemDelegate>

class QAbstractItemView;
class SessionView;

// Draws each row of the session list as a SessionView shows its session: one view for each look
// (selected or not), never shown, is filled and laid out for each row in sight, and its labels'
// texts are drawn where it places them. A list of thousands of sessions makes no widget per row.
class SessionRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The row's SessionRecord.
    static constexpr int RecordRole = Qt::UserRole;

    explicit SessionRowDelegate(QAbstractItemView *list);

    // What a view of this session asks for, as the row's size.
    QSize rowSize(const SessionRecord &session) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    SessionView *view(bool selected) const;
    // Shows the session in the view, laid out for that size (or its own).
    void lay(SessionView *row, const SessionRecord &session, const QSize &size) const;

    QAbstractItemView *list;
    mutable QPointer<SessionView> views[2]; // not selected, selected
};
