#pragma once

#include <QStyledItemDelegate>

class ContactListWidgetV2;

// Paints every row of the contact panel from its roles, in the panel's colours of the moment.
class CLWv2ItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CLWv2ItemDelegate(ContactListWidgetV2 *panel);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    ContactListWidgetV2 *panel;
};

// A disc of `outer` with a disc of `inner` inset by `inset` pixels: a ringed circle.
void drawRingedCircle(QPainter *painter, const QRect &rect, int inset, const QColor &outer,
                      const QColor &inner);
