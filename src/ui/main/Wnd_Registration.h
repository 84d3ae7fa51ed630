#pragma once

#include "ui/widgets/QPaintedWidgetClick.h"

#include <QStringList>

class Ui_Wnd_Registration;

// The second step of a registration: name, login and password, checked against the server's
// limits and the password rule, handed on with the invitation code the server accepted.
class Wnd_Registration : public QPaintedWidgetClick {
    Q_OBJECT
public:
    explicit Wnd_Registration(QWidget *parent = nullptr);
    ~Wnd_Registration() override;

    // The login of the last registration handed on, for the log-in page once it went through.
    QString submittedLogin() const { return lastLogin; }

signals:
    // The plain password: the connection hashes it before it leaves the client.
    void registrate(QString name, QString login, QString pass, QString m_code);
    void cancelRegistration();

public slots:
    void doRegistration();
    void clearForm();
    // Only the first refused field is reported; the list comes sorted.
    void onRegistrationFailed(QStringList errors);
    void onRegistrationCodeAccepted(QString code);

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void switchPasswordEchoMode();
    void switchConfirmEchoMode();

private:
    Ui_Wnd_Registration *ui;
    QString m_code; // as the server returned it
    QString lastLogin;
};
