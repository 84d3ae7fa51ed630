#pragma once

#include <QStyledItemDelegate>

// Paints a chat member's row as the contact rows look: the round avatar (picture or initials)
// with its presence dot, the name (blue once authorised) and the login below it. Every text is
// drawn as it is, never read as markup.
class ChatMemberDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int RowHeight = 60;
    static constexpr int Margin = 10;
};
