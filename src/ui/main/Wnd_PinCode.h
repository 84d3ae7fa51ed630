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
    // Hands the password on; nothing else.
    Q_INVOKABLE void login(QString password);

signals:
    void logout();
    void checkPassword(QString password);
    // The server refused the password.
    void authFailed();
};
