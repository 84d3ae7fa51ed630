/*
 * Measures and paints the rows of the contact panel. sizeHint() asks PanelRowsModel for a size
 * kept under the current look number, falls back to the base delegate's slow measurement, and then
 * scales the height by row kind. paint() takes its geometry from the resulting row height, so
 * avatar, fonts and arrow grow with it. Colours come from the panel at each paint, and the row's
 * content from the model's roles.
 */
#include "contacts/CLWv2ItemDelegate.h"

#include "app/ServerParameters.h"
#include "common/Helpers.h"
#include "contacts/CLDeclarations.h"
#include "contacts/CLWv2Roles.h"
#include "contacts/ContactListWidgetV2.h"
#include "contacts/PanelRowsModel.h"

#include <QAbstractProxyModel>
#include <QPainter>
#include <QWidget>

namespace {
const int maxRowHeight = 68;

// Numbers every look of every list, so that rows measured under one are never read under another.
int newLookNumber()
{
    // One counter for all delegates, so two lists over the same rows cannot share a number.
    static int last = 0;
    return ++last;
}

QString rowInitials(const QString &title)
{
    // "Anna Berg" gives "AB" and "anna" gives "AN". A title that begins with a space has no first
    // word and takes its first two characters.
    const int space = title.indexOf(QLatin1Char(' '));
    QString initials;
    if (space > 0)
        initials = title.left(1) + title.mid(space + 1, 1);
    else
        initials = title.left(2);
    return initials.toUpper();
}

// Elides the title to the width left and reports the width it then takes.
QString fitTitle(const QString &title, const QFontMetrics &metrics, int available, int *width)
{
    *width = metrics.horizontalAdvance(title);
    // The width goes back to the caller, which places the group arrow right after the title. An
    // elided title reports the full room, even if its text ends slightly short of it.
    if (*width <= available)
        return title;
    *width = available;
    return metrics.elidedText(title, Qt::ElideRight, available);
}
} // namespace

CLWv2ItemDelegate::CLWv2ItemDelegate(ContactListWidgetV2 *panel)
    : QStyledItemDelegate(panel)
    , panel(panel)
    , lookNumber(newLookNumber())
{
}

void CLWv2ItemDelegate::forgetSizes()
{
    // Sizes already kept are not erased; they belong to the old number and are no longer asked
    // for.
    lookNumber = newLookNumber();
}

QSize CLWv2ItemDelegate::sizeHint(const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    // Everything outside the row that can change its measured size. The width counts only when
    // text wraps; otherwise it is fixed at -1, so that resizing the panel does not force every row
    // to be measured again.
    const Look look{option.font, option.widget ? option.widget->style() : nullptr, option.features,
                    option.decorationSize,
                    option.features & QStyleOptionViewItem::WrapText ? option.rect.width() : -1};
    if (!(look == measuredLook)) {
        measuredLook = look;
        lookNumber = newLookNumber();
    }
    // The rows show nothing else the base delegate measures: only their title changes it.
    QModelIndex source = index;
    // Sizes are kept by source row, so the index is mapped back through however many proxies lie
    // in between. Sorting or filtering a page then leaves them usable.
    while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(source.model()))
        source = proxy->mapToSource(source);
    const auto *rows = qobject_cast<const PanelRowsModel *>(source.model());
    QSize size = rows ? rows->measuredSize(source.row(), lookNumber) : QSize();
    // Nothing kept for this row under this look. Rows of any other model are measured at every
    // call.
    if (!size.isValid()) {
        size = QStyledItemDelegate::sizeHint(option, index);
        if (rows)
            rows->keepMeasuredSize(source.row(), lookNumber, size);
    }
    // What is kept is the base size; the scaling is applied to the copy afterwards, so it never
    // builds up. A base height of 15 gives a header of 30 and a row of 60, while 20 gives a row of
    // 68, the cap.
    const int kind = index.data(CLWv2Role::Kind).toInt();
    if (kind == CLWv2RowKind::GroupHeader || kind == CLWv2RowKind::SearchHeader)
        size.setHeight(size.height() * 2);
    else
        size.setHeight(qMin(size.height() * 4, maxRowHeight));
    return size;
}

void CLWv2ItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    const ContactListWidgetV2::RowColours colours = panel->rowColours();
    const int kind = index.data(CLWv2Role::Kind).toInt();
    const QString title = index.data(Qt::DisplayRole).toString();
    const bool favorite = index.data(CLWv2Role::Favorite).toBool();
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;

    const QRect &r = option.rect;
    const int w = r.width();
    const int hgt = r.height();
    const int t = r.top();
    // The last pixel row inside the item, because a QRect built from two points includes both of
    // them.
    const int b = t + hgt - 1;

    // Paired with the restore at the end, so that the pens, fonts and hints set here do not reach
    // the next row. Each case must therefore leave through `break`, not `return`.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    switch (kind) {
    case CLWv2RowKind::Contact:
    case CLWv2RowKind::Chat:
    case CLWv2RowKind::FoundUser: {
        if (selected)
            painter->fillRect(r, colours.bgSelected);
        else if (hovered)
            painter->fillRect(r, colours.bgHover);

        // A square of side hgt - 24. With a height of 68 and t = 0 it spans x 14 to 57 and y 12 to
        // 55, 44 pixels each way. Horizontal positions in this method count from 0, not from
        // r.left().
        const QRect avatar(QPoint(14, t + 12), QPoint(hgt - 11, b - 12));
        const int s = hgt - 24;
        const int q = (hgt - 24) / 4;
        // The status dot, a quarter of the avatar's side, sits in its lower right corner. For a
        // height of 68, q is 11 and the dot spans x 46 to 56 and y 44 to 54.
        const QRect dot(QPoint(hgt - 11 - q, b - 12 - q), QPoint(hgt - 12, b - 13));

        QFont nameFont = option.font;
        nameFont.setPixelSize(s / 3);
        nameFont.setWeight(75);

        // The favourites row shows an icon in place of initials and has no status dot.
        if (favorite) {
            drawTintedIcon(painter,
                           QStringLiteral(":/style/newStyle/pics/contact-list/favorites2.svg"),
                           avatar, selected ? colours.text1Selected : colours.text1);
        } else {
            drawRingedCircle(painter, avatar, 2, Qt::white, colours.bgSelected);
            painter->save();
            painter->setFont(nameFont);
            painter->setPen(Qt::white);
            painter->drawText(avatar, Qt::AlignCenter, rowInitials(title));
            painter->restore();
            // Chats and found users get no dot. It is drawn after the avatar because it lies on
            // top of it.
            if (kind == CLWv2RowKind::Contact) {
                const bool online = index.data(CLWv2Role::Status).toInt() == CLDeclarations::Online;
                drawRingedCircle(painter, dot, 2, Qt::white,
                                 online ? colours.bgSelected : colours.header);
            }
        }

        const QString text = index.data(CLWv2Role::Text).toString();
        painter->save();
        QColor namePen = selected ? colours.text1Selected : colours.text1;
        // Contacts and found users that are not authorised are set apart by the header colour. A
        // selected row keeps its selection colour instead, and chats are exempt.
        if ((kind == CLWv2RowKind::Contact || kind == CLWv2RowKind::FoundUser) &&
            index.data(CLWv2Role::AuthType).toInt() != CLDeclarations::Authed && !selected)
            namePen = colours.header;
        painter->setPen(namePen);
        painter->setFont(nameFont);
        // Without a second line the name is centred over the avatar's full height; with one it
        // takes the upper half. For a height of 68 that is y 12 to 33, and the second line starts
        // at 34.
        const QRect nameRect(QPoint(avatar.right() + 14, avatar.top()),
                             QPoint(w - 15, avatar.top() + (text.isEmpty() ? s : s / 2) - 1));
        painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, title);
        painter->restore();

        if (!text.isEmpty()) {
            painter->save();
            QFont secondFont = nameFont;
            secondFont.setWeight(50);
            painter->setFont(secondFont);
            const QRect secondRect(nameRect.left(), avatar.top() + s / 2, nameRect.width(), s / 2);
            QString second = text;
            // In a chat row the second line is shown with a prefix and in its own colours.
            if (kind == CLWv2RowKind::Chat) {
                second = tr("админ: ") + text;
                painter->setPen(selected ? Qt::white : Qt::red);
            } else {
                painter->setPen(selected ? colours.text2Selected : colours.text2);
            }
            // Hidden logins suppress the second line of contacts and found users, but not of
            // chats. The name stays in the upper half even then, as its rectangle depends on the
            // text alone.
            if (!ServerParameters::instance()->hiddenLogins() || kind == CLWv2RowKind::Chat)
                painter->drawText(secondRect, Qt::AlignLeft | Qt::AlignVCenter, second);
            painter->restore();
        }

        const int unread = index.data(CLWv2Role::Unread).toInt();
        // Found users never carry a badge.
        if ((kind == CLWv2RowKind::Contact || kind == CLWv2RowKind::Chat) && unread > 0) {
            // 99 is still shown in full; 100 and above become "99+", which bounds the badge's
            // width.
            const QString count = unread > 99 ? QStringLiteral("99+") : QString::number(unread);
            QFont badgeFont = option.font;
            badgeFont.setWeight(75);
            badgeFont.setPixelSize(10);
            const QFontMetrics metrics(badgeFont);
            const int textWidth = metrics.horizontalAdvance(count);
            const int textHeight = metrics.height();
            // The right edge stays 14 pixels from the row's end whatever the count, with 5 pixels
            // on each side of the text. For w = 300 and a text 12 wide, the badge starts at 264
            // and is 22 wide. It is painted after the name and so covers the end of a long one.
            const QRect badge(w - textWidth - 24, t + (hgt - textHeight) / 2, textWidth + 10,
                              textHeight);
            painter->fillRect(badge, Qt::red);
            painter->setFont(badgeFont);
            painter->setPen(Qt::white);
            painter->drawText(badge, Qt::AlignCenter, count);
        }
        break;
    }
    case CLWv2RowKind::GroupHeader: {
        if (hovered)
            painter->fillRect(r, colours.headerBgHover);
        // The arrow is a square of four fifths of the row's height: 24 for a row of 30.
        const int arrow = int(hgt * 0.8);
        QFont font = option.font;
        font.setPixelSize(hgt / 2);
        font.setWeight(75);
        const QFontMetrics metrics(font);
        int titleWidth = 0;
        // The room must equal the width of the rectangle drawn into below, w - arrow - 28. For w =
        // 300 and an arrow of 24 that is 248, so the arrow starts at 262 at the latest and ends 14
        // pixels before the edge.
        const QString shown = fitTitle(title, metrics, w - 1 - arrow - 27, &titleWidth);
        painter->setFont(font);
        painter->setPen(colours.header);
        painter->drawText(QRect(QPoint(14, t), QPoint(w - 1 - arrow - 14, b)),
                          Qt::AlignLeft | Qt::AlignVCenter, shown);
        const QString icon =
            index.data(CLWv2Role::Expanded).toBool()
                ? QStringLiteral(":/style/newStyle/pics/contact-list/group_expended2.svg")
                : QStringLiteral(":/style/newStyle/pics/contact-list/group_collapsed2.svg");
        // The arrow follows the title's actual width instead of standing at the right edge.
        drawTintedIcon(painter, icon, QRect(14 + titleWidth, t + (hgt - arrow) / 2, arrow, arrow),
                       colours.header);
        break;
    }
    case CLWv2RowKind::SearchHeader: {
        if (hovered)
            painter->fillRect(r, colours.headerBgHover);
        QFont font = option.font;
        font.setPixelSize(hgt / 2);
        font.setWeight(75);
        const QFontMetrics metrics(font);
        int titleWidth = 0;
        // No arrow here: the title gets the whole width less a margin of 14 on each side.
        const QString shown = fitTitle(title, metrics, w - 28, &titleWidth);
        painter->setFont(font);
        painter->setPen(colours.header);
        painter->drawText(QRect(QPoint(14, t), QPoint(w - 15, b)), Qt::AlignLeft | Qt::AlignVCenter,
                          shown);
        break;
    }
    // A row of an unknown kind stays blank, but still reaches the restore below.
    default:
        break;
    }
    painter->restore();
}

void drawRingedCircle(QPainter *painter, const QRect &rect, int inset, const QColor &outer,
                      const QColor &inner)
{
    // The ring is what remains visible of the outer disc once the smaller inner one is painted
    // over it, so the order matters. A rectangle of 44 with an inset of 2 leaves an inner disc of
    // 40. Without NoPen an outline would widen both discs.
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(outer);
    painter->drawEllipse(QRectF(rect.left(), rect.top(), rect.width(), rect.height()));
    painter->setBrush(inner);
    painter->drawEllipse(QRectF(rect.left() + inset, rect.top() + inset, rect.width() - 2 * inset,
                                rect.height() - 2 * inset));
    painter->restore();
}
