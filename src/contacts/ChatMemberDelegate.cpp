#include "contacts/ChatMemberDelegate.h"

#include "app/ServerParameters.h"
#include "contacts/ChatMemberModel.h"
#include "contacts/ZdIconWidget.h"

#include <QApplication>
#include <QPainter>

namespace {

const int Spacing = 6;

QFont nameFont()
{
    QFont font(QStringLiteral("“Halvetica”,Arial,sans-serif"), 13);
    font.setWeight(75);
    return font;
}

} // namespace

QSize ChatMemberDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(160, RowHeight);
}

void ChatMemberDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    // The item's own panel (selection, hover), as the style sheet of the page has it.
    QStyleOptionViewItem panel = option;
    initStyleOption(&panel, index);
    panel.text.clear();
    panel.icon = QIcon();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &panel, painter, widget);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect &r = option.rect;
    const int side = ChatMemberModel::AvatarSide;
    const QRect avatar(r.left() + Margin, r.top() + (r.height() - side) / 2, side, side);
    const QString name = index.data(Qt::DisplayRole).toString();

    if (index.data(ChatMemberModel::HasPictureRole).toBool()) {
        // A picture that does not decode shows neither a picture nor initials.
        const QPixmap picture = index.data(ChatMemberModel::PictureRole).value<QPixmap>();
        if (!picture.isNull()) {
            QBrush brush(picture);
            brush.setTransform(QTransform::fromTranslate(avatar.left(), avatar.top()));
            painter->setPen(QPen());
            painter->setBrush(brush);
            painter->drawEllipse(avatar);
        }
    } else {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(54, 97, 171));
        painter->drawEllipse(avatar);
        QFont initials = option.font;
        initials.setPointSize(16);
        painter->setFont(initials);
        painter->setPen(Qt::white);
        painter->drawText(avatar, Qt::AlignCenter, ZdIconWidget::initialsOf(name));
    }
    ZdIconWidget::drawStatusDot(
        *painter, avatar,
        ZdIconWidget::presenceColor(index.data(ChatMemberModel::OnlineRole).toBool()));

    const int left = avatar.right() + 1 + Spacing;
    const int width = qMax(0, r.right() - Margin - left);
    const bool loginShown = !ServerParameters::instance()->hiddenLogins();
    const QRect nameRect(left, avatar.top(), width, loginShown ? side / 2 : side);
    const QFont bold = nameFont();
    painter->setFont(bold);
    painter->setPen(index.data(ChatMemberModel::AuthedRole).toBool() ? QColor(54, 97, 171)
                                                                     : QColor(136, 138, 133));
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(bold).elidedText(name, Qt::ElideRight, width));
    if (loginShown) {
        const QString login = index.data(ChatMemberModel::LoginRole).toString();
        const QRect loginRect(left, avatar.top() + side / 2, width, side / 2);
        painter->setFont(option.font);
        painter->setPen(QColor(137, 137, 137));
        painter->drawText(loginRect, Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(login, Qt::ElideRight, width));
    }
    painter->restore();
}
