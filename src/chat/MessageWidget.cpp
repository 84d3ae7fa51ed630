#include "chat/MessageWidget.h"

#include <QPainter>
#include <QStyleOption>
#include <QTemporaryFile>

MessageWidget::MessageWidget(QWidget *parent, Qt::WindowFlags f)
    : QWidget(parent, f)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void MessageWidget::paintEvent(QPaintEvent *)
{
    // A plain QWidget subclass ignores its style sheet's background and border otherwise.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
