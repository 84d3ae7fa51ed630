/*
 * Stacks the message widgets of one block in a column and paints the sender's avatar beside them.
 * A widget enters through adopt, which parents it and listens for its layout changes, and gets its
 * place from stack, which also records its height in the message. showMessages matches a new list
 * against the items and reuses the widgets that are still current. The horizontal placement is
 * chosen in resizeEvent and read by leftOf, so a new width lays out the whole block again. The
 * size hints come from blockRect, which stack and layOut update.
 */
#include "chat/BlockEditorWidget.h"

#include "chat/EmitsForwarding.h"
#include "common/Fonts.h"

#include <QFontMetrics>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOption>
#include <QTemporaryFile>

#include <algorithm>

namespace {
const int Margin = 6;
const int Gap = 4;
const int AvatarColumn = 62; // the avatar's 6 + 40 px, then 16 px to the bubbles
const int AvatarSize = 40;
const int WideBlock = 780;
} // namespace

BlockEditorWidget::BlockEditorWidget(int chatKind, bool isOwnerMessages, const QString &senderName,
                                     QWidget *parent)
    : QWidget(parent)
    , blockRect(QPoint(6, 6), QPoint(17, 17))
    , chatKind(chatKind)
    , isOwnerMessages(isOwnerMessages)
    , senderName(senderName)
{
}

void BlockEditorWidget::addMessageWidget(QWidget *widget)
{
    if (!widget)
        return;
    items.append(adopt(widget, nullptr));
    stack(items.size() - 1);
}

void BlockEditorWidget::addMessage(BaseMessage *message)
{
    if (!message)
        return;
    if (QWidget *widget = message->createWidget()) {
        items.append(adopt(widget, message));
        stack(items.size() - 1);
    }
}

bool BlockEditorWidget::showMessages(const QVector<BaseMessage *> &messages)
{
    // Usually the old items in order with some added at either end, one taken out or one
    // replaced: walked side by side, and looked up by message only after a mismatch.
    QVector<Item> next;
    next.reserve(messages.size());
    QVector<bool> kept(items.size(), false);
    QHash<const BaseMessage *, int> byMessage;
    bool indexed = false;
    int j = 0;
    // With items A, B, C and the list A, C, D: A matches in step, C misses B and is found through
    // the index, D gets a new widget, and B is removed below.
    for (BaseMessage *message : messages) {
        if (!message)
            continue;
        int found = -1;
        if (j < items.size() && !kept.at(j) && items.at(j).message.holds(message)) {
            found = j;
        } else {
            if (!indexed) {
                // Items before j have already been visited, so the index can leave them out.
                for (int k = j; k < items.size(); ++k) {
                    if (const BaseMessage *held = items.at(k).message.get())
                        byMessage.insert(held, k);
                }
                indexed = true;
            }
            found = byMessage.value(message, -1);
            // A message listed twice gets a second widget, since one widget cannot stand in two
            // places.
            if (found >= 0 && kept.at(found))
                found = -1;
        }
        if (found >= 0)
            j = found + 1;
        // After a revision bump the widget shows an old state: a new one is built, and the old
        // one, not marked as kept, is removed below.
        if (found >= 0 && items.at(found).revision == message->revision) {
            kept[found] = true;
            next.append(items.at(found));
        } else if (QWidget *widget = message->createWidget()) {
            next.append(adopt(widget, message));
        }
    }

    bool changed = next.size() != items.size();
    for (int k = 0; k < items.size(); ++k) {
        // Widgets from addMessageWidget, and those whose message is gone, match nothing and are
        // removed here too.
        if (kept.at(k))
            continue;
        changed = true;
        QWidget *gone = items.at(k).widget;
        // Later: it may be the sender whose signal led here.
        gone->hide();
        disconnect(gone, nullptr, this, nullptr);
        gone->deleteLater();
    }
    // Items before the first difference keep their places. When every widget was kept and none
    // added, this is also what reveals a mere change of order.
    int first = 0;
    while (first < next.size() && first < items.size() &&
           next.at(first).widget == items.at(first).widget)
        ++first;
    changed = changed || first < next.size();
    items = next;
    // When only the last items went, this places nothing but still pulls the bottom up.
    if (changed)
        stack(first);
    return changed;
}

bool BlockEditorWidget::measured(const BaseMessage *message)
{
    return message->measuredHeight >= 0 && message->measuredAt == message->revision;
}

int BlockEditorWidget::heightOf(const QVector<BaseMessage *> &messages)
{
    int count = 0;
    int sum = 0;
    for (const BaseMessage *message : messages) {
        if (!message)
            continue;
        ++count;
        // A message never measured holds -1 and adds no height, though its gap is still counted.
        sum += std::max(message->measuredHeight, 0);
    }
    // Margins of 6 above and below, 4 between messages; 12 for an empty block.
    return count == 0 ? 12 : sum + Gap * (count - 1) + 2 * Margin;
}

QSize BlockEditorWidget::sizeHint() const
{
    return blockRect.size();
}

QSize BlockEditorWidget::minimumSizeHint() const
{
    return blockRect.size();
}

// "anna maria lee" gives AM, "anna" gives AN, and an empty name gives an empty string.
QString BlockEditorWidget::initials(const QString &name)
{
    const QStringList parts = name.simplified().split(QLatin1Char(' '));
    if (parts.size() < 2)
        return parts.value(0).left(2).toUpper();
    return (parts.at(0).left(1) + parts.at(1).left(1)).toUpper();
}

void BlockEditorWidget::paintEvent(QPaintEvent *event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A QWidget subclass with its own paintEvent must draw this itself for a style sheet
    // background to show.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    if (placement != LeftWithAvatar)
        return;

    // The avatar follows the visible part of a block that is partly scrolled out.
    const QRect block(0, 0, width(), height());
    const QRect exposed = event->rect();
    const QRect painted = block & exposed;
    // In a block 200 px high (bottom 199) a full repaint puts the avatar at 154, leaving 6 px
    // below it. With only rows 0 to 99 exposed it sits at 54, and with rows 0 to 39 at 10, too
    // little showing to hang it from the lower edge. A short strip elsewhere uses 154 again.
    int top;
    if (painted == block)
        top = block.bottom() - 45;
    else if (painted.bottom() - painted.top() > 54)
        top = painted.bottom() - 45;
    else if (exposed.top() == block.top())
        top = block.top() + 10;
    else
        top = block.bottom() - 45;
    const QRect circle(block.left() + Margin, top, AvatarSize, AvatarSize);

    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent(QStringLiteral("#3761ab"));
    painter.setBrush(accent);
    painter.setPen(QPen(accent, 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawEllipse(circle);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);

    const QString text = initials(senderName);
    const QFont font = Fonts::instance()->normalFont();
    const QFontMetrics metrics(font);
    const QRect bounds = metrics.boundingRect(text);
    const int cx = (circle.left() + circle.right()) / 2;
    const int cy = (circle.top() + circle.bottom()) / 2;
    painter.setFont(font);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawText(QPointF(cx - bounds.width() / 2, cy + bounds.height() / 2 - metrics.descent()),
                     text);
}

void BlockEditorWidget::resizeEvent(QResizeEvent *)
{
    const int w = width();
    // The first match wins: kind 2 stays left without an avatar at any width, and above 780 px
    // even the owner's messages stand beside one.
    if (chatKind == 2)
        placement = Left;
    else if (w > WideBlock)
        placement = LeftWithAvatar;
    else if (isOwnerMessages)
        placement = RightAligned;
    else
        placement = chatKind == 1 ? LeftWithAvatar : Left;
    // A block grown by a message keeps its width: the new message was placed as it came.
    if (w == laidOutWidth)
        return;
    laidOutWidth = w;
    layOut(w);
}

void BlockEditorWidget::onMessageLayoutChanged()
{
    // Starts from the top, as the slot is not told which widget changed; the signal follows once
    // the size hints are new.
    layOut(width());
    emit updateLayout();
}

int BlockEditorWidget::leftOf(int messageWidth) const
{
    switch (placement) {
    case RightAligned:
        return width() - Margin - messageWidth;
    case LeftWithAvatar:
        return AvatarColumn;
    default:
        return Margin;
    }
}

QSize BlockEditorWidget::messageSize(QWidget *widget)
{
    const int w = std::min(widget->sizeHint().width(), MaxMessageWidth);
    // Asked at the capped width, since wrapped text grows taller as it gets narrower.
    const int h = widget->hasHeightForWidth() ? widget->heightForWidth(w) : widget->sizeHint().height();
    return QSize(w, h);
}

BlockEditorWidget::Item BlockEditorWidget::adopt(QWidget *widget, BaseMessage *message)
{
    forwardKorvainEmits(widget, this, SLOT(onMessageLayoutChanged()));
    widget->setParent(this);
    // Measured under the column's style sheet (fonts) when built there, as it will be shown.
    widget->ensurePolished();
    Item item;
    item.widget = widget;
    item.message = MessageGuard<BaseMessage>(message);
    item.revision = message ? message->revision : 0;
    return item;
}

void BlockEditorWidget::stack(int first)
{
    int top = Margin;
    if (first > 0) {
        const Item &above = items.at(first - 1);
        top = above.top + above.height + Gap;
    }
    for (int k = first; k < items.size(); ++k) {
        Item &item = items[k];
        const QSize size = messageSize(item.widget);
        item.top = top;
        item.height = size.height();
        item.widget->setGeometry(leftOf(size.width()), top, size.width(), size.height());
        // Needed even for a widget that was visible before: setParent in adopt hides it.
        item.widget->show();
        if (BaseMessage *message = item.message.get()) {
            message->measuredHeight = item.height;
            // The revision the widget was built at, not the message's current one, so a bump since
            // then leaves the height marked as out of date.
            message->measuredAt = item.revision;
        }
        top += item.height + Gap;
    }
    // Bottom margin 6: the size hint is as tall as the stack plus both margins.
    const int bottom = items.isEmpty() ? 17 : items.last().top + items.last().height + 11;
    // Messages 30 and 20 px high get tops 6 and 40, so the bottom is 40 + 20 + 11 = 71 and the
    // height 66, the same as heightOf gives.
    blockRect.setBottom(bottom);
}

void BlockEditorWidget::layOut(int width)
{
    stack(0);
    // Comes after stack, whose new bottom it carries over; only the right edge follows the width.
    blockRect = QRect(QPoint(6, 6), QPoint(width - 7, blockRect.bottom()));
}
