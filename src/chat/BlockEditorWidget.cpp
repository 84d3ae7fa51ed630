#include "chat/BlockEditorWidget.h"

#include "chat/EmitsForwarding.h"
#include "common/Fonts.h"

#include <QFontMetrics>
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
    forwardKorvainEmits(widget, this, SLOT(onMessageLayoutChanged()));
    const bool first = children().isEmpty();
    widget->setParent(this);
    // Measured under the column's style sheet (fonts) when built there, as it will be shown.
    widget->ensurePolished();
    const QSize size = messageSize(widget);
    const int top = blockRect.bottom() - blockRect.top() - 1 - (first ? Gap : 0);
    widget->setGeometry(leftOf(size.width()), top, size.width(), size.height());
    widget->show();
    blockRect.setBottom(top + size.height() + blockRect.top() + 5);
}

QSize BlockEditorWidget::sizeHint() const
{
    return blockRect.size();
}

QSize BlockEditorWidget::minimumSizeHint() const
{
    return blockRect.size();
}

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
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    if (placement != LeftWithAvatar)
        return;

    // The avatar follows the visible part of a block that is partly scrolled out.
    const QRect block(0, 0, width(), height());
    const QRect exposed = event->rect();
    const QRect painted = block & exposed;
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
    if (chatKind == 2)
        placement = Left;
    else if (w > WideBlock)
        placement = LeftWithAvatar;
    else if (isOwnerMessages)
        placement = RightAligned;
    else
        placement = chatKind == 1 ? LeftWithAvatar : Left;
    layOut(w);
}

void BlockEditorWidget::onMessageLayoutChanged()
{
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
    const int h = widget->hasHeightForWidth() ? widget->heightForWidth(w) : widget->sizeHint().height();
    return QSize(w, h);
}

void BlockEditorWidget::layOut(int width)
{
    int top = Margin;
    int bottom = -1; // last top + last height, -1 while no widget was placed
    bool firstChild = true;
    for (QObject *child : children()) {
        if (!firstChild && bottom >= 0)
            top = bottom + Gap;
        firstChild = false;
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget || widget->isWindow())
            continue;
        const QSize size = messageSize(widget);
        widget->setGeometry(leftOf(size.width()), top, size.width(), size.height());
        bottom = top + size.height();
    }
    blockRect = QRect(QPoint(6, 6), QPoint(width - 7, bottom < 0 ? 17 : bottom + 11));
}
