#pragma once

#include <QQuickWidget>

// The page shown while waiting for the server, with a button that gives the wait up when the
// wait is a connection attempt.
class Wnd_Loading : public QQuickWidget {
    Q_OBJECT
    Q_PROPERTY(bool needShowDisconnectButton READ needShowDisconnectButton CONSTANT)
public:
    explicit Wnd_Loading(bool needShowDisconnectButton, QWidget *parent = nullptr);

    bool needShowDisconnectButton() const { return showDisconnectButton; }
    // The start of the stored session id, for the version's tool tip.
    Q_INVOKABLE QString sessionShort() const;

signals:
    void requestDisconnect();

private:
    const bool showDisconnectButton;
};
