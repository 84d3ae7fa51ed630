/*
 * Lays out one translated title, centred at the top; the label is the widget's child.
 */
#include "files/SelectFileTypeWidget.h"

#include <QLabel>
#include <QVBoxLayout>

SelectFileTypeWidget::SelectFileTypeWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Файловое хранилище"), this), 0,
                      Qt::AlignTop | Qt::AlignHCenter);
}
