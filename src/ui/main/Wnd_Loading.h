#pragma once

#include <QQuickWidget>
#include <QTimer>

// The page shown while waiting for the server, with a button that gives the wait up when the
// wait is a connection attempt.
class Wnd_Loading : public QQuickWidget {
    Q_OBJECT
    Q_PROPERTY(bool needShowDisconnectButton READ needShowDisconnectButton CONSTANT)
    Q_PROPERTY(qreal logoOpacity READ logoOpacity NOTIFY logoOpacityChanged)
    Q_PROPERTY(bool pulsing READ isPulsing NOTIFY pulsingChanged)
public:
    // The logo pulses from opaque to PulseLowest and back once a PulsePeriodMs. It steps at a
    // low pace instead of at the frame rate: each step renders the whole window, and with
    // software GL a frame-rate pulse costs more CPU than the wait it decorates.
    static constexpr int PulsePeriodMs = 1200;
    static constexpr int PulseStepMs = 75;
    static constexpr qreal PulseLowest = 0.35;

    explicit Wnd_Loading(bool needShowDisconnectButton, QWidget *parent = nullptr);

    bool needShowDisconnectButton() const { return showDisconnectButton; }
    // The start of the stored session id, for the version's tool tip.
    Q_INVOKABLE QString sessionShort() const;

    qreal logoOpacity() const;
    // The pulse runs only while the page is shown.
    bool isPulsing() const { return pulseTimer.isActive(); }
    // The logo's opacity at a time into the pulse: eased in and out, as the pulse always was.
    static qreal pulseOpacityAt(int ms);

public slots:
    // One step of the pulse; the page's timer calls it.
    void stepPulse();

signals:
    void requestDisconnect();
    void logoOpacityChanged();
    void pulsingChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    const bool showDisconnectButton;
    QTimer pulseTimer;
    int pulseMs = 0;
};
