#include "ui/widgets/BaseDialog.h"

#include "common/Helpers.h"

#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QStyleOption>

BaseDialog::BaseDialog(QWidget *parent)
    : QDialog(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::FramelessWindowHint);
    // Fixed to the hint of the dialog as it stands now, before any subclass has built its
    // children: without a layout that hint is empty, which Qt takes as 0 by 0.
    setFixedSize(QDialog::sizeHint().expandedTo(QSize(0, 0)));
}

void BaseDialog::showEvent(QShowEvent *event)
{
    // The size fixed at construction came before the form existed: "at most 0 by 0", which a
    // window manager holds the window to, squeezing the form. Now that the form is laid out the
    // dialog is fixed to the least its form takes, before it is placed over its parent.
    if (layout()) {
        layout()->activate();
        setFixedSize(minimumSize().expandedTo(minimumSizeHint()));
    }
    QDialog::showEvent(event);
}

void BaseDialog::loadStyleSheet(const QString &path)
{
    const QByteArray bytes = readFile(path);
    const int end = bytes.indexOf('\0');
    setStyleSheet(QString::fromLatin1(end < 0 ? bytes : bytes.left(end)));
}

void BaseDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    QLinearGradient gradient(0, 0, w, h);
    gradient.setColorAt(0, QColor(0xff, 0xff, 0xff));
    gradient.setColorAt(1, QColor(0xf8, 0xf9, 0xfc));
    painter.setBrush(gradient);
    QPen pen = painter.pen();
    pen.setWidth(2);
    pen.setColor(QColor(0xcd, 0xcd, 0xcd));
    painter.setPen(pen);
    painter.drawRoundedRect(QRect(0, 0, w, h), 10, 10, Qt::AbsoluteSize);

    // The style sheet's background and border go over the frame.
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
