#pragma once

#include <QQuickWidget>

// The lock screen: asks for the account password again and sends it as a re-log-in, or lets the
// user log out. Made anew for every lock.
class Wnd_PinCode : public QQuickWidget {
    Q_OBJECT
public:
    explicit Wnd_PinCode(QWidget *parent = nullptr);

    // The start of the stored session id, for the version's tool tip.
    Q_INVOKABLE QString sessionShort() const;
    // Hands the password on, true, while the server can take it; otherwise says why (notSent).
    Q_INVOKABLE bool login(QString password);
    // Asks for the log-out while the server can take it; otherwise says why (notSent).
    Q_INVOKABLE void askToLogOut();

signals:
    void logout();
    void checkPassword(QString password);
    // The server refused the password.
    void authFailed();
    // Nothing went for want of a connection: the page shows `text` and keeps what was typed.
    void notSent(QString text);
};
