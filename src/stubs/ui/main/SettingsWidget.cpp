/*
 * Shows a title, centred at the top, and counts the calls of updateVersion() without displaying
 * any version.
 */
#include "ui/main/SettingsWidget.h"

#include <QLabel>
#include <QVBoxLayout>

SettingsWidget::SettingsWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Настройки"), this), 0, Qt::AlignTop | Qt::AlignHCenter);
}

void SettingsWidget::updateVersion()
{
    ++updates;
}
