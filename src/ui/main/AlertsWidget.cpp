#include "ui/main/AlertsWidget.h"

#include "common/Helpers.h"
#include "ui/main/AlertWidget.h"

#include <QGridLayout>
#include <QStackedWidget>

AlertsWidget::AlertsWidget(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , layout(new QGridLayout(this))
    , stack(new QStackedWidget)
{
    stack->setContentsMargins(0, 0, 0, 0);
    connect(stack, &QStackedWidget::currentChanged, this, &AlertsWidget::currentIndexChanged);
    layout->addWidget(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    hide();
    // Up to the first zero byte, as every style sheet.
    setStyleSheet(QString::fromUtf8(
        readFile(QStringLiteral(":/style/newStyle/qss/Forms/Alerts/AlertsWidget.qss"))
            .constData()));
}

void AlertsWidget::addAlert(const QString &name, AlertWidget *alert, const QString &text)
{
    // An alert handed over without a parent would outlive the bar if it were never shown.
    if (!alert->parent())
        alert->setParent(this);
    // Off the stack it stays hidden, or it would be painted on the bar beside the stack.
    if (stack->indexOf(alert) < 0)
        alert->hide();
    AlertWidget *replaced = alerts.value(name);
    alerts.insert(name, alert);
    if (!replaced || replaced != stack->currentWidget())
        return;
    alert->activate(text);
    if (replaced == alert)
        return;
    stack->addWidget(alert);
    stack->removeWidget(replaced);
    stack->setCurrentWidget(alert);
}

void AlertsWidget::showAlert(const QString &name, const QString &text)
{
    AlertWidget *alert = alerts.value(name);
    if (!alert)
        return;
    alert->activate(text);
    putOnTop(alert);
    stack->setCurrentWidget(alert);
}

void AlertsWidget::hideAlert(const QString &name)
{
    AlertWidget *alert = alerts.value(name);
    if (alert && stack->indexOf(alert) >= 0)
        stack->removeWidget(alert);
}

void AlertsWidget::removeAlert(const QString &name)
{
    AlertWidget *alert = alerts.take(name);
    if (!alert)
        return;
    stack->removeWidget(alert);
    delete alert;
}

void AlertsWidget::currentIndexChanged(int index)
{
    if (index == -1)
        emit toggleMe(false);
    else if (!isVisible())
        emit toggleMe(true);
}

void AlertsWidget::putOnTop(AlertWidget *alert)
{
    const int index = stack->indexOf(alert);
    if (index >= 0 && index == stack->count() - 1)
        return;
    // Taken off first so that it moves rather than appears twice. The top one is left in place:
    // taking the only alert off would empty the stack and hide the bar for a moment.
    if (index >= 0)
        stack->removeWidget(alert);
    stack->addWidget(alert);
}
