#pragma once

#include "ui/main/AlertWidget.h"

#include <QTimer>

class QLabel;
class QPushButton;
class QVBoxLayout;
class ZDKorvainProgressBar;

// Shown while the connection is lost: counts down to a reconnection, which it asks for once,
// or gives up on the user's word. Whoever owns the connection answers the two signals.
class ConnectionAlertWidget : public AlertWidget {
    Q_OBJECT
public:
    explicit ConnectionAlertWidget(QWidget *parent = nullptr,
                                   Qt::WindowFlags flags = Qt::WindowFlags());

    // Shows the error and starts the countdown afresh.
    void activate(const QString &text) override;

signals:
    void reconnectToServer();
    void disconnectFromServer();

private slots:
    void reconnectTimerTimeout();
    void reconnectButtonClicked();
    void disconnectButtonClicked();
    void toggleReconnectLayoutWidgets(bool reconnecting);

private:
    int countdownLength;
    int tickInterval;
    QLabel *helpErrorLabel;
    QVBoxLayout *leftColumn;
    QPushButton *reconnectButton;
    ZDKorvainProgressBar *progressBar;
    QLabel *captionLabel;
    QLabel *numberLabel;
    QTimer *tickTimer;
    int remaining;
};
