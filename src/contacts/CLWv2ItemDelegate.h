#pragma once

#include <QFont>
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
    // The sizes measured no longer hold: the list's style changed.
    void forgetSizes();

private:
    // What a row's size depends on besides its title.
    struct Look {
        QFont font;
        const QStyle *style = nullptr;
        QStyleOptionViewItem::ViewItemFeatures features;
        QSize decoration;
        int wrapWidth = -1;
        bool operator==(const Look &other) const
        {
            return style == other.style && features == other.features &&
                   decoration == other.decoration && wrapWidth == other.wrapWidth &&
                   font == other.font;
        }
    };

    ContactListWidgetV2 *panel;
    // The list lays every row out again whenever a page's order changes (a message moves a
    // conversation): each row's title is measured once for a look, not at every layout, and
    // kept by the page's rows under the look's number.
    mutable Look measuredLook;
    mutable int lookNumber;
};

// A disc of `outer` with a disc of `inner` inset by `inset` pixels: a ringed circle.
void drawRingedCircle(QPainter *painter, const QRect &rect, int inset, const QColor &outer,
                      const QColor &inner);
