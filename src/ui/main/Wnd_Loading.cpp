/*
 * Hosts the QML waiting page and runs its logo pulse from a timer. Each tick advances a time
 * within the period and announces a change, and the opacity is computed from that time whenever it
 * is read. Showing and hiding the widget start and stop the timer.
 */
#include "ui/main/Wnd_Loading.h"

#include "app/Settings.h"

#include <QQmlContext>

Wnd_Loading::Wnd_Loading(bool needShowDisconnectButton, QWidget *parent)
    : QQuickWidget(parent)
    , showDisconnectButton(needShowDisconnectButton)
{
    pulseTimer.setInterval(PulseStepMs);
    connect(&pulseTimer, &QTimer::timeout, this, &Wnd_Loading::stepPulse);
    // Set before the source, so that the page's bindings find the controller as it loads.
    rootContext()->setContextProperty(QStringLiteral("loadingController"), this);
    setSource(QUrl(QStringLiteral("qrc:/qml/wnd_loading.qml")));
    setResizeMode(QQuickWidget::SizeRootObjectToView);
}

QString Wnd_Loading::sessionShort() const
{
    const QString session = KorvainSettings::Settings::instance()->sessionId();
    return session.isEmpty() ? tr("Неизвестная сессия") : session.left(5);
}

qreal Wnd_Loading::pulseOpacityAt(int ms)
{
    const qreal half = PulsePeriodMs / 2.0;
    const qreal into = ms % PulsePeriodMs;
    // Down in the first half, back up in the second, each eased in and out.
    const qreal u = into < half ? into / half : (into - half) / half;
    // At 150 ms u is 0.25 and eased 0.125, which gives an opacity of about 0.92.
    const qreal eased = u < 0.5 ? 2 * u * u : 1 - (2 - 2 * u) * (2 - 2 * u) / 2;
    const qreal depth = 1.0 - PulseLowest;
    return into < half ? 1.0 - depth * eased : PulseLowest + depth * eased;
}

qreal Wnd_Loading::logoOpacity() const
{
    return pulseOpacityAt(pulseMs);
}

void Wnd_Loading::stepPulse()
{
    // Sixteen steps make a period: 1125 + 75 wraps to 0.
    pulseMs = (pulseMs + PulseStepMs) % PulsePeriodMs;
    emit logoOpacityChanged();
}

void Wnd_Loading::showEvent(QShowEvent *event)
{
    QQuickWidget::showEvent(event);
    if (!pulseTimer.isActive()) {
        pulseTimer.start();
        emit pulsingChanged();
    }
}

void Wnd_Loading::hideEvent(QHideEvent *event)
{
    QQuickWidget::hideEvent(event);
    if (pulseTimer.isActive()) {
        pulseTimer.stop();
        emit pulsingChanged();
    }
}
