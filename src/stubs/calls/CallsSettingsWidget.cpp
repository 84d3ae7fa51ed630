/*
 * Shows a centred title and counts the calls of loadSettings() without reading any settings;
 * loads() reports the count.
 */
#include "calls/CallsSettingsWidget.h"

#include <QLabel>
#include <QVBoxLayout>

CallsSettingsWidget::CallsSettingsWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Звонки"), this), 0, Qt::AlignCenter);
}

void CallsSettingsWidget::loadSettings()
{
    ++loadCount;
}
