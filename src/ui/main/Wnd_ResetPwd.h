#pragma once

#include "ui/widgets/QPaintedWidgetClick.h"

class Ui_Wnd_ResetPwd;

// Password reset in two steps on one page: the account's e-mail address, to which the server
// sends a code, then that code with the new password twice.
class Wnd_ResetPwd : public QPaintedWidgetClick {
    Q_OBJECT
public:
    explicit Wnd_ResetPwd(QWidget *parent = nullptr);
    ~Wnd_ResetPwd() override;

signals:
    // The page is left, by the user or after a successful reset.
    void cancel();
    void getCode(QString email);
    // The plain password: the connection hashes it before it leaves the client.
    void saveNewPassword(QString code, QString password);

public slots:
    void onPasswordResetRequestResult(bool result);
    void onPasswordResetResult(bool result);

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void switchPassEchoMode();
    void switchConfirmEchoMode();
    void onCancelButtonClicked();
    void checkEmail();
    void checkCode();

private:
    Ui_Wnd_ResetPwd *ui;
};
