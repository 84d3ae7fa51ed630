#pragma once

#include "ui/widgets/QPaintedWidgetClick.h"

class Ui_Wnd_Auth;

// The log-in page: checks that a login and a password were typed and hands them on; shows the
// errors that come back and offers the ways to password reset, registration and server choice.
class Wnd_Auth : public QPaintedWidgetClick {
    Q_OBJECT
public:
    explicit Wnd_Auth(QWidget *parent = nullptr);
    ~Wnd_Auth() override;

signals:
    // The plain password: the connection hashes it before it leaves the client.
    void loginData(QString login, QString password);
    void sgForgotPassword();
    void regButtonClicked();
    void changeServerButtonClicked();

public slots:
    void showError(QString error);
    void clearLogin();
    void switchPassEchoMode();
    void entrance();
    // The password and the error; the login stays.
    void clearFields();
    // A registration went through: its login is filled in and the page says so.
    void showRegistered(QString login);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // An error in red, or a notice that is no error.
    void setMessage(const QString &text, bool notice = false);

    Ui_Wnd_Auth *ui;
};
