/*
 * Shows a centred title and records calls: init() and hideTimeoutControls() are counted, and each
 * response slot keeps just its latest object.
 */
#include "ui/main/SecurityWidget.h"

#include <QLabel>
#include <QVBoxLayout>

SecurityWidget::SecurityWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Безопасность"), this), 0, Qt::AlignCenter);
}

// Counts the call only; no control is hidden here.
void SecurityWidget::hideTimeoutControls()
{
    ++hideCount;
}

void SecurityWidget::init()
{
    ++initCount;
}

void SecurityWidget::onBlockPass(const QJsonObject &response)
{
    blockPass = response;
}

void SecurityWidget::onSessionList(const QJsonObject &response)
{
    sessionList = response;
}

void SecurityWidget::onTerminateSession(const QJsonObject &response)
{
    terminateSession = response;
}
