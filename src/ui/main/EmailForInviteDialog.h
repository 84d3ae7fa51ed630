#pragma once

#include "ui/widgets/BaseDialog.h"

#include <QString>

class Ui_EmailForInviteDialog;

// Asks for the e-mail address and the letter language of an invitation to create a new team.
// Run with exec(): accepted by "send" (only possible with a valid address), rejected by "cancel";
// the caller then reads email() and languageCode().
class EmailForInviteDialog : public BaseDialog {
    Q_OBJECT
public:
    explicit EmailForInviteDialog(QWidget *parent = nullptr);
    ~EmailForInviteDialog() override;

    // The address exactly as typed, letter case included.
    QString email() const;
    // 1 Russian, 0 English.
    int languageCode() const;

    // The form carries the dialog's style sheet.
    void applyStyle() override;

private slots:
    void checkEmail(QString email);

private:
    Q_DISABLE_COPY(EmailForInviteDialog)

    Ui_EmailForInviteDialog *form;
};
