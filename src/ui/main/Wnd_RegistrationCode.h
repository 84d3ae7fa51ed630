#pragma once

#include "ui/widgets/QPaintedWidgetClick.h"

class Ui_Wnd_RegistrationCode;

// The first step of a registration: the invitation code, checked for its length and handed on.
class Wnd_RegistrationCode : public QPaintedWidgetClick {
    Q_OBJECT
public:
    explicit Wnd_RegistrationCode(QWidget *parent = nullptr);
    ~Wnd_RegistrationCode() override;

    static constexpr int minCodeLength = 12;
    static constexpr int maxCodeLength = 64;

signals:
    void checkCode(QString code);
    void cancelRegistration();

public slots:
    // Empties the code, so that a later visit starts blank.
    void onRegistrationCodeAccepted();
    // Keeps the code for correction.
    void onRegistrationCodeRejected();

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void tryCode();

private:
    Ui_Wnd_RegistrationCode *ui;
};
